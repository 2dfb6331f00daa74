#include "single/SegmentBarLayout.h"

#include <algorithm>
#include <cstdlib>

SegmentBarLayout::Row SegmentBarLayout::Initial() {
    Row r;
    for (int i = 0; i < kBars; ++i) {
        r.left[i] = 12 + i * (80 + kGap);
        r.width[i] = 80;
    }
    return r;
}

int SegmentBarLayout::Share(int change) {
    return (std::abs(change) + 2) / 5;
}

SegmentBarLayout::Row SegmentBarLayout::WidthPass(const Row& row, int change, int fullBarWidth) {
    if (change == 0)
        return row;
    Row r = row;
    const int s = Share(change);
    // A narrow bar below one pixel would vanish from Qt's layout and stop
    // the row from adding up; one pixel is the least a bar keeps.
    r.width[0] = std::max(1, change > 0 ? r.width[0] + s : r.width[0] - s);
    for (int i = 1; i < kBars; ++i) {
        r.left[i] = r.left[i - 1] + r.width[i - 1] + kGap;
        r.width[i] = r.width[0];
    }
    int total = (kBars - 1) * kGap;
    for (int w : r.width)
        total += w;
    r.width[kBars - 1] = std::max(1, r.width[kBars - 1] + fullBarWidth - total);
    return r;
}
