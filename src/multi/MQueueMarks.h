#pragma once
#include <algorithm>
#include <array>
#include <cstddef>

// How far down the rows of a multi-download window's queue the walks of its
// dispatcher and its queue-end watch may begin: for each kind of row those
// walks look for, a row above which there is none of that kind. The walks
// find the first row of a kind from the top as before, without walking again
// and again the finished rows that gather at the top of a long queue.
//
// A mark only ever says "none above": a walk that passes the row at a mark
// and finds it not of the mark's kind moves the mark one row down; whatever
// may put a row of a kind above its mark moves the mark up to that row (a
// status written, rows inserted), and rows reordered put every mark back at
// the top. Marks set too high would hide rows; marks set too low only cost a
// longer walk, so where a row is not known the mark goes to the top.
class MQueueMarks {
public:
    enum Kind {
        // #4 "0": a row the dispatcher may start.
        Waiting,
        // #4 "0" or "2": rows the dispatcher starts, or that hold back the
        // waiting rows below them.
        WaitingOrRetry,
        // #4 "0", "1", "2" or "6", or a retry mark (#6) present: work not yet
        // over, which the dispatcher's last pass and the queue-end watch ask
        // for.
        Unfinished,
    };
    static constexpr std::size_t kKinds = 3;

    // The first row that may be of the kind: none above it is.
    int From(Kind kind) const { return top_[kind]; }
    // A walk found `row` not of the kind.
    void Passed(Kind kind, int row) {
        if (top_[kind] == row)
            top_[kind] = row + 1;
    }
    // `row` may be of the kind now; -1 for a row not known.
    void Lower(Kind kind, int row) { top_[kind] = std::min(top_[kind], std::max(row, 0)); }

    // `count` rows were put in before `row`: what they are is not known.
    void Inserted(int row, int count) {
        if (count > 0)
            for (int& top : top_)
                top = std::min(top, row);
    }
    // `count` rows were taken out from `row` on: those above stay as they were.
    void Removed(int row, int count) {
        if (count <= 0)
            return;
        for (int& top : top_) {
            if (row + count <= top)
                top -= count;
            else if (row < top)
                top = row;
        }
    }
    void Reordered() { top_.fill(0); }

private:
    std::array<int, kKinds> top_{};
};
