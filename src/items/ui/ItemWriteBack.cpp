/*
 * Adapts a queue list to the write-back's target, checking a row against the current count before
 * use, because rows can go while BetweenItems lets the event loop run between two written items.
 */
#include "items/ui/ItemWriteBack.h"

#include "runtime/Thread.h"
#include "runtime/ui/Listbox.h"

namespace items {

int ListTarget::ListCount() const {
    return list_.ListCount();
}

bool ListTarget::Selected(int row) const {
    return row >= 0 && row < list_.ListCount() && list_.Selected(row);
}

std::string ListTarget::Cell(int row, int column) const {
    return row >= 0 && row < list_.ListCount() ? list_.Cell(row, column) : std::string();
}

void ListTarget::SetCell(int row, int column, const std::string& text) {
    if (row >= 0 && row < list_.ListCount())
        list_.SetCell(row, column, text);
}

void ListTarget::BetweenItems() {
    rt::yieldToLoop();
}

} // namespace items
