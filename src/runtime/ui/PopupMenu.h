#pragma once
#include "runtime/ui/Control.h"

#include <vector>

class QComboBox;

namespace rt {

// A popup menu (rows 0-based, ListIndex -1 = no row chosen). Change is raised
// when ListIndex changes: by the user, and by SetListIndex inside the setting
// call (once); setting the index it already has raises nothing. Adding rows
// chooses none; removing rows and DeleteAllRows raise no Change (removing the
// chosen row leaves none chosen).
class PopupMenu : public Control {
public:
    PopupMenu(Container& parent, int left, int top, int width, int height);

    void AddRow(const std::string& text);
    void AddRows(const std::vector<std::string>& rows);
    void RemoveRow(int row);
    void DeleteAllRows();
    int ListCount() const;
    // The text of a row; empty for a row that does not exist.
    std::string List(int row) const;
    int ListIndex() const;
    // An index outside the rows chooses none.
    void SetListIndex(int row);
    // The text of the chosen row, empty when none is chosen.
    std::string Text() const;
    std::string RowTag(int row) const;
    void SetRowTag(int row, const std::string& tag);
    // True while Change is raised for SetListIndex, false for the user's choice.
    bool ChangeFromCode() const { return fromCode_; }

    Event<void()> Change;

private:
    QComboBox* combo() const;
    int quiet_ = 0;
    bool fromCode_ = false;
};

} // namespace rt
