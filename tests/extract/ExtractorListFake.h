#pragma once
#include "extract/ExtractorList.h"

#include <string>
#include <vector>

namespace extract_test {

// The extractor window's list as a vector of rows, recording what the
// list-up did to the window.
class ExtractorListFake : public ExtractorList {
public:
    void AddRow(const std::string& url) override { rows.push_back(url); }
    int ListCount() const override { return static_cast<int>(rows.size()); }
    std::string List(int row) const override { return rows.at(static_cast<std::size_t>(row)); }
    void DeleteAllRows() override { rows.clear(); }
    void SetHeadingIndex(int column) override { heading = column; }
    void SetListVisible(bool v) override {
        visible = v;
        visibility.push_back(v);
    }
    void SetCountLabel(const std::string& text) override { label = text; }
    void MP_ListSave() override { ++saves; }
    void MP_Download() override { ++downloads; }

    std::vector<std::string> rows;
    bool visible = true;
    std::vector<bool> visibility; // every change, in order
    int heading = 0;
    std::string label;
    int saves = 0;
    int downloads = 0;
};

} // namespace extract_test
