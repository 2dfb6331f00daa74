#pragma once
#include <array>

// The row of five segment bars under the whole-file bar of the
// single-download window, laid out again on every change of the window's
// width. A pass works on the change since the pass before: bar 0 grows or
// shrinks by a fifth of the change (rounded to the nearest pixel), bars 1 to 3
// copy its width with 7 pixels between bars, and the last bar takes up what
// is left so that the row ends exactly where the whole-file bar ends. The
// shares are added pass by pass, so their rounding drifts into the last bar
// over many passes; that is the window's long-standing look and is kept.
class SegmentBarLayout {
public:
    static constexpr int kBars = 5;
    static constexpr int kGap = 7;

    struct Row {
        std::array<int, kBars> left{};
        std::array<int, kBars> width{};
        bool operator==(const Row&) const = default;
    };

    // The row of a new window: lefts 12, 99, 186, 273, 360, each 80 wide.
    static Row Initial();
    // Pixels bar 0 changes by for a width change: |change| / 5 to the
    // nearest whole number (2 -> 0, 3 -> 1, 12 -> 2, 23 -> 5).
    static int Share(int change);
    // One width pass: `change` is the new window width minus the width at the
    // last pass, `fullBarWidth` the whole-file bar's width for the new window
    // width (its left is that of bar 0). A change of 0 leaves the row alone.
    // No bar becomes narrower than one pixel.
    static Row WidthPass(const Row& row, int change, int fullBarWidth);
};
