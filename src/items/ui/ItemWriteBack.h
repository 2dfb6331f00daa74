#pragma once
#include "items/WriteBackTarget.h"

namespace rt {
class Listbox;
}

namespace items {

// A download window's queue list and item records as the write-back sees
// them; the single-download window adds its current item.
class ListTarget : public WriteBackTarget {
public:
    ListTarget(rt::Dictionary& records, rt::Listbox& list) : records_(records), list_(list) {}

    rt::Dictionary& ListInfo() override { return records_; }
    int ListCount() const override;
    bool Selected(int row) const override;
    std::string Cell(int row, int column) const override;
    void SetCell(int row, int column, const std::string& text) override;
    // Lets the event loop run.
    void BetweenItems() override;

private:
    rt::Dictionary& records_;
    rt::Listbox& list_;
};

} // namespace items
