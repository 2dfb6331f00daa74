#include "single/SegmentBarLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Row = SegmentBarLayout::Row;

// The whole-file bar's width for a window width: it is locked left and right,
// 428 wide in the 455-pixel layout.
int fullBar(int windowWidth) {
    return windowWidth - 27;
}

struct PassCase {
    const char* name;
    int windowWidth;
    int share;
    int barWidth;           // bars 0 to 3
    std::vector<int> lefts; // bars 0 to 4
    int lastWidth;
};

const PassCase kPasses[] = {
    {"Wider23", 478, 5, 85, {12, 104, 196, 288, 380}, 83},
    {"Narrower3", 452, 1, 79, {12, 98, 184, 270, 356}, 81},
    {"Wider2", 457, 0, 80, {12, 99, 186, 273, 360}, 82},
    {"Wider100", 555, 20, 100, {12, 119, 226, 333, 440}, 100},
};

class WidthPassFromLayout : public ::testing::TestWithParam<PassCase> {};

TEST_P(WidthPassFromLayout, MatchesTheWorkedExample) {
    const PassCase& c = GetParam();
    const int change = c.windowWidth - 455;
    EXPECT_EQ(SegmentBarLayout::Share(change), c.share);
    const Row r =
        SegmentBarLayout::WidthPass(SegmentBarLayout::Initial(), change, fullBar(c.windowWidth));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.width[i], c.barWidth) << "bar " << i;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(r.left[i], c.lefts[static_cast<std::size_t>(i)]) << "bar " << i;
    EXPECT_EQ(r.width[4], c.lastWidth);
    // The row ends where the whole-file bar ends.
    EXPECT_EQ(r.left[4] + r.width[4], 12 + fullBar(c.windowWidth));
}

INSTANTIATE_TEST_SUITE_P(SegmentBarLayout, WidthPassFromLayout, ::testing::ValuesIn(kPasses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SegmentBarLayout, ShareRoundsToTheNearestFifth) {
    const std::pair<int, int> cases[] = {{0, 0},  {2, 0},  {-2, 0}, {3, 1},   {-3, 1},
                                         {12, 2}, {13, 3}, {23, 5}, {-23, 5}, {100, 20}};
    for (auto [change, share] : cases)
        EXPECT_EQ(SegmentBarLayout::Share(change), share) << "change " << change;
}

TEST(SegmentBarLayout, SharesDriftIntoTheLastBarOverManyPasses) {
    Row r = SegmentBarLayout::Initial();
    int width = 455;
    for (int pass = 0; pass < 5; ++pass) {
        width += 3;
        r = SegmentBarLayout::WidthPass(r, 3, fullBar(width));
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.width[i], 85);
    EXPECT_EQ(r.width[4], 75);

    const Row once = SegmentBarLayout::WidthPass(SegmentBarLayout::Initial(), 15, fullBar(470));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(once.width[i], 83) << "bar " << i;
}

TEST(SegmentBarLayout, AHeightChangeAloneLeavesTheRow) {
    const Row start = SegmentBarLayout::Initial();
    EXPECT_EQ(SegmentBarLayout::WidthPass(start, 0, 9999), start);
}

TEST(SegmentBarLayout, NoBarBecomesNarrowerThanOnePixel) {
    // Passes of +4 add a share of 1 each while the window grows by 4: the
    // last bar pays the difference until nothing is left of it.
    Row r = SegmentBarLayout::Initial();
    int width = 455;
    for (int pass = 0; pass < 200; ++pass) {
        width += 4;
        r = SegmentBarLayout::WidthPass(r, 4, fullBar(width));
        for (int i = 0; i < 5; ++i)
            ASSERT_GE(r.width[i], 1) << "pass " << pass << " bar " << i;
    }
    // Shrinking far below the layout keeps bar 0 at one pixel.
    const Row small = SegmentBarLayout::WidthPass(SegmentBarLayout::Initial(), -1000, 1);
    EXPECT_EQ(small.width[0], 1);
    EXPECT_GE(small.width[4], 1);
}

} // namespace
