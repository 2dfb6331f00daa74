#pragma once
#include "runtime/Dictionary.h"

#include <string>

namespace items {

// The download window that the item settings write-back writes into, as the
// write-back sees it. The two download windows implement it over their queue
// list and item records; a test over plain vectors.
//
// Rows count from 0; reading a row that does not exist gives "" (or false),
// writing to one does nothing.
class WriteBackTarget {
public:
    virtual ~WriteBackTarget() = default;

    // The item records, keyed item key + "#" + field number.
    virtual rt::Dictionary& ListInfo() = 0;

    // The queue list (the rows modes).
    virtual int ListCount() const = 0;
    virtual bool Selected(int row) const = 0;
    virtual std::string Cell(int row, int column) const = 0;
    virtual void SetCell(int row, int column, const std::string& text) = 0;

    // The current item (the current item mode): its key, "" while the
    // current-URL field shows no item; and that field.
    virtual std::string CurrentKey() const { return {}; }
    virtual void SetCurrentURL(const std::string&) {}

    // Called between two written items. A window lets its event loop run
    // here, so the list and the records may have changed when it returns.
    virtual void BetweenItems() {}
};

} // namespace items
