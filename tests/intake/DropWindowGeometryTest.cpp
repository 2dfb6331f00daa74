// The drop palette's geometry by form, the button a drag position falls on,
// and the routing decisions of a drop.
#include "intake/DropWindowGeometry.h"

#include <gtest/gtest.h>

namespace {

using intake::DropWindowGeometry;
using intake::DropWindowRouting;
using Rect = DropWindowGeometry::Rect;

TEST(DropWindowGeometry, ButtonsAndSizesByForm) {
    // Form 0 lays the three buttons out in a row, form 1 in a column. Each is a 40 by 40 square,
    // so the expanded length is 3 * 40 = 120, while the collapsed window shows one square in
    // either form.
    const DropWindowGeometry h(0), v(1);
    EXPECT_EQ(h.Button(1), (Rect{40, 0, 40, 40}));
    EXPECT_EQ(h.Button(2), (Rect{80, 0, 40, 40}));
    EXPECT_EQ(v.Button(1), (Rect{0, 40, 40, 40}));
    EXPECT_EQ(v.Button(2), (Rect{0, 80, 40, 40}));
    EXPECT_EQ(h.ExpandedWidth(), 120);
    EXPECT_EQ(h.ExpandedHeight(), 40);
    EXPECT_EQ(v.ExpandedWidth(), 40);
    EXPECT_EQ(v.ExpandedHeight(), 120);
    EXPECT_EQ(DropWindowGeometry::CollapsedWidth(), 40);
    EXPECT_EQ(DropWindowGeometry::CollapsedHeight(), 40);
    // A form number other than 0 and 1 is accepted too; 7 counts as vertical.
    EXPECT_TRUE(DropWindowGeometry(7).Vertical());
    // Grown from the far edge: button 0 there, the others running back.
    const DropWindowGeometry hFar(0, true), vFar(1, true);
    // Button i now starts at 80 - 40 * i, so 0 and 2 change places and the middle one stays at 40.
    EXPECT_EQ(hFar.Button(0), (Rect{80, 0, 40, 40}));
    EXPECT_EQ(hFar.Button(1), (Rect{40, 0, 40, 40}));
    EXPECT_EQ(hFar.Button(2), (Rect{0, 0, 40, 40}));
    EXPECT_EQ(vFar.Button(0), (Rect{0, 80, 40, 40}));
    EXPECT_EQ(vFar.Button(2), (Rect{0, 0, 40, 40}));
}

// Width and height are the window's size at the moment of the drag, and button is the expected
// index, -1 for none. The default on the last field lets the near-edge rows leave it out.
struct AtCase {
    const char* name;
    int form, x, y, width, height, button;
    bool fromFarEdge = false;
};

// Each button holds its first pixel but not the one past its end: 39 is still button 0, 40 is
// button 1, 119 is button 2 and 120 is outside. A position must also lie within the current size,
// so x = 50 finds nothing while the window is only 40 wide. From the far edge, x = 100 lies in 80
// to 119 and so gives button 0.
const AtCase kAt[] = {
    {"Button0", 0, 5, 5, 120, 40, 0},
    {"Button1", 0, 40, 39, 120, 40, 1},
    {"Button2LastPixel", 0, 119, 0, 120, 40, 2},
    {"PastTheRight", 0, 120, 0, 120, 40, -1},
    {"CollapsedHidesButton1", 0, 50, 10, 40, 40, -1},
    {"Negative", 0, -1, 10, 120, 40, -1},
    {"VerticalButton1", 1, 10, 40, 40, 120, 1},
    {"VerticalButton2", 1, 39, 119, 40, 120, 2},
    {"VerticalCollapsed", 1, 10, 70, 40, 40, -1},
    {"VerticalRightOfColumn", 1, 40, 10, 40, 120, -1},
    {"FromTheRightButton0", 0, 100, 20, 120, 40, 0, true},
    {"FromTheRightButton2", 0, 5, 20, 120, 40, 2, true},
    {"FromTheBottomButton0", 1, 20, 119, 40, 120, 0, true},
    {"FromTheBottomButton1", 1, 20, 40, 40, 120, 1, true},
};

class DropWindowButtonAt : public ::testing::TestWithParam<AtCase> {};

TEST_P(DropWindowButtonAt, Position) {
    const AtCase& c = GetParam();
    EXPECT_EQ(DropWindowGeometry(c.form, c.fromFarEdge).ButtonAt(c.x, c.y, c.width, c.height),
              c.button);
}

INSTANTIATE_TEST_SUITE_P(Points, DropWindowButtonAt, ::testing::ValuesIn(kAt),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DropWindowRouting, FirstMarkedButtonWins) {
    EXPECT_EQ(DropWindowRouting::TargetButton({false, false, false}), -1);
    // With two marks set the lower index is taken; no mark at all gives -1.
    EXPECT_EQ(DropWindowRouting::TargetButton({false, true, true}), 1);
    EXPECT_EQ(DropWindowRouting::TargetButton({true, false, true}), 0);
}

TEST(DropWindowRouting, ExtractorButtonTakesOneLineAsAnAddress) {
    using W = DropWindowRouting::ExtractorWay;
    // Blanks around a single address do not matter, but a CR or LF between two addresses makes the
    // text more than one line and sends it to the extractor. Without text the last argument
    // decides between Extractor and Nothing.
    EXPECT_EQ(DropWindowRouting::ForExtractor(true, " http://a/ ", false), W::WebImport);
    EXPECT_EQ(DropWindowRouting::ForExtractor(true, "http://a/\rhttp://b/", false), W::Extractor);
    // The lines of a drag from another program here end in LF.
    EXPECT_EQ(DropWindowRouting::ForExtractor(true, "http://a/\nhttp://b/", false), W::Extractor);
    EXPECT_EQ(DropWindowRouting::ForExtractor(false, "", true), W::Extractor);
    EXPECT_EQ(DropWindowRouting::ForExtractor(false, "", false), W::Nothing);
}

} // namespace
