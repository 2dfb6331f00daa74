#pragma once
#include <string>

// The URL extractor window (MainWindow) as the list-up reaches it: its list
// of URLs (ListBox1, one column), the item-count label and the two actions
// that end a run. The window implements it; a test implements it over a
// vector of rows. Rows count from 0.
class ExtractorList {
public:
    virtual ~ExtractorList() = default;

    // ListBox1: append a row holding url in column 0, and the other list
    // operations the list-up uses.
    virtual void AddRow(const std::string& url) = 0;
    virtual int ListCount() const = 0;
    virtual std::string List(int row) const = 0;
    virtual void DeleteAllRows() = 0;
    // -1: no column shows a sort mark.
    virtual void SetHeadingIndex(int column) = 0;
    // Bulk changes hide the list and show it once at their end.
    virtual void SetListVisible(bool visible) = 0;

    // StaticText2, the item-count label (see CountLabel).
    virtual void SetCountLabel(const std::string& text) = 0;
    // The count label's text for `rows`: "項目数：" and the number, with the
    // full-width colon whoever writes it (an emptied list shows 0).
    static std::string CountLabel(int rows) { return "項目数：" + std::to_string(rows); }

    // MP_ListSave: writes "URLlist.txt" when Pref.URLListSave is 1.
    virtual void MP_ListSave() = 0;
    // MP_Download: registers the selected rows, or all rows when none is
    // selected, into a download window.
    virtual void MP_Download() = 0;
};
