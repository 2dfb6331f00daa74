#pragma once
#include "multi/ListInfoRecord.h"
#include "runtime/Dictionary.h"

#include <string>

namespace bm::test {

// The walks over a multi-download queue that its dispatcher and queue-end
// watch make, written plainly: every row from the top, its status (#4) and
// retry mark (#6) read from the item records. What the queue answers without
// walking the finished rows again must equal these. `Rows` is anything with
// ListCount() and Cell(row, column) (the window's list, a test's rows).
template <typename Rows> class PlainQueueWalks {
public:
    PlainQueueWalks(const Rows& rows, const rt::Dictionary& records)
        : rows_(rows), records_(records) {}

    // The dispatcher's first pass: the first row waiting ("0"), or the first
    // waiting for a retry ("2") when a retry holds back the rows below it.
    int FirstToStart(bool retryHoldsBack) const {
        for (int r = 0; r < rows_.ListCount(); ++r) {
            const std::string code = codeAt(r);
            if (code == "0" || (retryHoldsBack && code == "2"))
                return r;
        }
        return -1;
    }
    // Its second: the first row waiting for a retry whose mark is absent or
    // "0".
    int FirstToArm() const {
        for (int r = 0; r < rows_.ListCount(); ++r)
            if (codeAt(r) == "2" && (!markedAt(r) || markAt(r) == "0"))
                return r;
        return -1;
    }
    // Its third: a row downloading or converting, or with a retry armed.
    bool WorkPending() const {
        for (int r = 0; r < rows_.ListCount(); ++r) {
            const std::string code = codeAt(r);
            if (markAt(r) == "1" || code == "1" || code == "6")
                return true;
        }
        return false;
    }
    // The queue-end watch: a row with a status that is not over, or with a
    // status and a retry mark.
    bool AnyLeft() const {
        for (int r = 0; r < rows_.ListCount(); ++r)
            if (hasCodeAt(r) && (working(codeAt(r)) || markedAt(r)))
                return true;
        return false;
    }
    // The search for an end after a failure: a row waiting, downloading,
    // retrying or converting.
    bool AnyUnfinished() const {
        for (int r = 0; r < rows_.ListCount(); ++r)
            if (working(codeAt(r)))
                return true;
        return false;
    }
    // The first row holding the INDEX text.
    int RowOf(const std::string& index) const {
        for (int r = 0; r < rows_.ListCount(); ++r)
            if (rows_.Cell(r, 3) == index)
                return r;
        return -1;
    }

private:
    static bool working(const std::string& code) {
        return code == "0" || code == "1" || code == "2" || code == "6";
    }
    std::string key(int r, int field) const { return ListInfoRecord::Key(rows_.Cell(r, 3), field); }
    bool hasCodeAt(int r) const { return records_.HasKey(key(r, ListInfoRecord::Status)); }
    std::string codeAt(int r) const { return records_.Value(key(r, ListInfoRecord::Status)); }
    bool markedAt(int r) const { return records_.HasKey(key(r, ListInfoRecord::RetryTimerMark)); }
    std::string markAt(int r) const {
        return records_.Value(key(r, ListInfoRecord::RetryTimerMark));
    }

    const Rows& rows_;
    const rt::Dictionary& records_;
};

} // namespace bm::test
