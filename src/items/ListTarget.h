#pragma once
#include "items/WriteBackTarget.h"
#include "runtime/Dictionary.h"
#include "runtime/Thread.h"

#include <string>

namespace items {

// A download window's queue list and item records as the write-back sees
// them; the single-download window adds its current item. List is the
// window's queue list (ListCount, Selected, Cell, SetCell, rows from 0).
template <typename List> class ListTarget : public WriteBackTarget {
public:
    ListTarget(rt::Dictionary& records, List& list) : records_(records), list_(list) {}

    rt::Dictionary& ListInfo() override { return records_; }
    int ListCount() const override { return list_.ListCount(); }
    bool Selected(int row) const override {
        return row >= 0 && row < list_.ListCount() && list_.Selected(row);
    }
    std::string Cell(int row, int column) const override {
        return row >= 0 && row < list_.ListCount() ? list_.Cell(row, column) : std::string();
    }
    void SetCell(int row, int column, const std::string& text) override {
        if (row >= 0 && row < list_.ListCount())
            list_.SetCell(row, column, text);
    }
    // Lets the event loop run.
    void BetweenItems() override { rt::yieldToLoop(); }

private:
    rt::Dictionary& records_;
    List& list_;
};

} // namespace items
