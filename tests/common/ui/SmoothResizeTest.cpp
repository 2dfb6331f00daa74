/*
 * Checks how a size change is spread around a fixed corner, edge middle or side, first as plain
 * arithmetic on a frame and its content position, then on a real window on screen. The arithmetic
 * tests run a table through Anchor and compare the outcome field by field. The window tests share
 * a fixture that opens a window at known bounds, ask SmoothResizeSteps for the planned path, and
 * then compare it with what the Resized callback saw while SmoothResize ran. They need a running
 * Qt event loop, because the animation goes on inside the call.
 */
#include "common/ui/myDeclares.h"
#include "runtime/ui/Window.h"
#include "support/Spin.h"

#include <QtCore/QTimer>
#include <QtWidgets/QMainWindow>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using bm::test::spinUntil;
using myDeclares::Bounds;
using myDeclares::FrameRect;

// A frame from left 100 to right 300 and top 50 to bottom 250, whose content
// starts 4 pixels right and 22 pixels below its corner.
constexpr FrameRect kFrame{50, 100, 250, 300};
constexpr int kTop = 72, kLeft = 104;

// One call of Anchor with its expected outcome. dW and dH are changes of size, not new sizes. A
// FrameRect lists top, left, bottom, right, while the content position is given as top and then
// left.
struct AnchorCase {
    const char* name;
    FrameRect frame;
    int top, left;
    int dW, dH, anchor;
    FrameRect newFrame;
    int newTop, newLeft;
    bool animated;
};

// Where half a change is due, it is the resulting position that loses its fraction, not the
// change. A width change of 5 around the middle puts left at 97.5 and right at 302.5, kept as 97
// and 302. Below zero the cut goes up: -3 less 2.5 is -5.5, kept as -5 and not -6.
const AnchorCase kAnchorCases[] = {
    {"TopLeftGrowsDownwards", kFrame, kTop, kLeft, 0, 40, 0, {50, 100, 290, 300}, 72, 104, true},
    {"TopRight", kFrame, kTop, kLeft, 10, 10, 1, {50, 90, 260, 300}, 72, 94, true},
    {"BottomLeft", kFrame, kTop, kLeft, 10, 10, 2, {40, 100, 250, 310}, 62, 104, true},
    {"BottomRightShrinksTowardsItsCorner",
     kFrame,
     kTop,
     kLeft,
     -40,
     -20,
     3,
     {70, 140, 250, 300},
     92,
     144,
     true},
    {"MiddleOfTopSharesAnOddChange",
     kFrame,
     kTop,
     kLeft,
     5,
     0,
     4,
     {50, 97, 250, 302},
     72,
     101,
     true},
    {"MiddleOfLeft", kFrame, kTop, kLeft, 10, 5, 5, {47, 100, 252, 310}, 69, 104, true},
    {"MiddleOfBottomShrinkingWidth",
     kFrame,
     kTop,
     kLeft,
     -5,
     10,
     6,
     {40, 102, 250, 297},
     62,
     106,
     true},
    {"MiddleOfRight", kFrame, kTop, kLeft, 10, -3, 7, {51, 90, 248, 300}, 73, 94, true},
    {"HalvesAreTruncatedTowardsZero",
     {0, -3, 100, 97},
     20,
     -1,
     5,
     0,
     4,
     {0, -5, 100, 99},
     20,
     -3,
     true},
    {"AnUnknownCodeMovesNothing", kFrame, kTop, kLeft, 40, 40, 8, kFrame, kTop, kLeft, false},
    {"ANegativeCodeMovesNothing", kFrame, kTop, kLeft, 40, 40, -1, kFrame, kTop, kLeft, false},
};

TEST(SmoothResizeAnchor, TheAnchorTableMovesFrameAndContent) {
    for (const AnchorCase& c : kAnchorCases) {
        SCOPED_TRACE(c.name);
        const auto r = myDeclares::Anchor(c.frame, c.top, c.left, c.dW, c.dH, c.anchor);
        EXPECT_EQ(r.frame, c.newFrame);
        EXPECT_EQ(r.top, c.newTop);
        EXPECT_EQ(r.left, c.newLeft);
        EXPECT_EQ(r.animated, c.animated);
    }
}

// Runs from -1 to 9, so codes outside 0 to 7 are covered on both sides as well.
TEST(SmoothResizeAnchor, TheSameSizeChangesNothingForAnyAnchor) {
    for (int anchor = -1; anchor <= 9; ++anchor) {
        SCOPED_TRACE(anchor);
        const auto r = myDeclares::Anchor(kFrame, kTop, kLeft, 0, 0, anchor);
        EXPECT_EQ(r.frame, kFrame);
        EXPECT_EQ(r.top, kTop);
        EXPECT_EQ(r.left, kLeft);
    }
}

// The point of the content that the anchor keeps in place.
std::pair<int, int> anchorPoint(const Bounds& b, int anchor) {
    // Anchor 0 falls through each test below and keeps the top left corner. For a 300 x 200
    // content at (200, 150), anchor 6 gives (350, 350); after growing to 340 x 260 at (180, 90) it
    // is still (350, 350).
    int x = b.left, y = b.top;
    if (anchor == 1 || anchor == 3 || anchor == 7)
        x = b.left + b.width;
    if (anchor == 4 || anchor == 6)
        x = b.left + b.width / 2;
    if (anchor == 2 || anchor == 3 || anchor == 6)
        y = b.top + b.height;
    if (anchor == 5 || anchor == 7)
        y = b.top + b.height / 2;
    return {x, y};
}

Bounds boundsOf(const rt::Window& w) {
    return {w.Left(), w.Top(), w.Width(), w.Height()};
}

std::string show(const Bounds& b) {
    return std::to_string(b.left) + "," + std::to_string(b.top) + " " + std::to_string(b.width) +
           "x" + std::to_string(b.height);
}

// An open window with its content at (200, 150), 300 x 200.
class SmoothResizeWindow : public ::testing::Test {
protected:
    void SetUp() override {
        win = std::make_unique<rt::Window>(300, 200, rt::Window::FrameDocument);
        win->SetLeft(200);
        win->SetTop(150);
        win->Show();
        // The window system may apply position and size only after some turns of the event loop,
        // so a test must not start from bounds that are still settling.
        ASSERT_TRUE(spinUntil([&] {
            return win->qtWindow()->isVisible() && boundsOf(*win) == Bounds{200, 150, 300, 200};
        }));
    }

    std::unique_ptr<rt::Window> win;
};

// Unlike AnchorCase, width and height are the new size itself; left and top are where the content
// must end up.
struct ResizeCase {
    const char* name;
    int width, height, anchor;
    int left, top;
};

// Each row starts from 300 x 200 at (200, 150). With anchor 3 the right edge 500 and the bottom
// edge 350 stay, so 340 x 260 lands at 500 - 340 = 160 and 350 - 260 = 90.
const ResizeCase kResizeCases[] = {
    {"KeepTheWidthAndOpenDownwards", 300, 280, 0, 200, 150},
    {"TopRight", 340, 260, 1, 160, 150},
    {"BottomLeft", 340, 260, 2, 200, 90},
    {"BottomRight", 340, 260, 3, 160, 90},
    {"ShrinkTowardsTheBottomRight", 260, 160, 3, 240, 190},
    {"MiddleOfTop", 340, 260, 4, 180, 150},
    {"MiddleOfLeft", 340, 260, 5, 200, 120},
    {"MiddleOfBottom", 340, 260, 6, 180, 90},
    {"MiddleOfRight", 340, 260, 7, 160, 120},
    {"UnknownCodeResizesAtOnceFromTheTopLeft", 340, 260, 12, 200, 150},
};

TEST_F(SmoothResizeWindow, TheWindowPassesThroughItsStepsToTheAnchoredBounds) {
    for (const ResizeCase& c : kResizeCases) {
        SCOPED_TRACE(c.name);
        win->SetTop(150);
        win->SetLeft(200);
        win->SetWidth(300);
        win->SetHeight(200);
        ASSERT_EQ(boundsOf(*win), (Bounds{200, 150, 300, 200}));
        const Bounds start = boundsOf(*win);
        const Bounds target{c.left, c.top, c.width, c.height};

        // The steps are asked for before the resize, since they depend on the window's present
        // bounds; once the target size is reached the list would be empty.
        const std::vector<Bounds> steps =
            myDeclares::SmoothResizeSteps(*win, c.width, c.height, c.anchor);
        std::vector<Bounds> seen;
        win->Resized = [&] {
            seen.push_back(boundsOf(*win));
        };
        myDeclares::SmoothResize(*win, c.width, c.height, c.anchor);
        // The callback refers to this row's seen, so it has to go before the next row sets the
        // bounds again.
        win->Resized = nullptr;

        EXPECT_EQ(boundsOf(*win), target);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), target);
        // A code outside 0 to 7 still reaches its target, but without steps, so the checks on the
        // path do not apply.
        if (c.anchor < 0 || c.anchor > 7) {
            EXPECT_TRUE(steps.empty());
            continue;
        }
        ASSERT_EQ(steps.size(), 8u);
        EXPECT_EQ(steps.back(), target);
        // Every step keeps the anchor in place and moves the size one way.
        Bounds previous = start;
        for (const Bounds& s : steps) {
            SCOPED_TRACE(show(s));
            EXPECT_EQ(anchorPoint(s, c.anchor), anchorPoint(start, c.anchor));
            // Both factors carry the same sign when a step goes towards the target: growing gives
            // plus times plus, shrinking minus times minus. A step that leaves the size alone
            // gives 0 and passes.
            EXPECT_EQ((s.width - previous.width) * (c.width - start.width) >= 0, true);
            EXPECT_EQ((s.height - previous.height) * (c.height - start.height) >= 0, true);
            previous = s;
        }
        // The window went through each step, in order.
        std::size_t next = 0;
        // seen may hold bounds between two steps, for instance with the width already changed and
        // the height not yet. The index advances only on a match, so the steps must appear in
        // order but need not be neighbours.
        for (const Bounds& b : seen)
            if (next < steps.size() && b == steps[next])
                ++next;
        EXPECT_EQ(next, steps.size());
    }
}

TEST_F(SmoothResizeWindow, TheSameSizeLeavesTheWindowWhereItIs) {
    for (int anchor = 0; anchor <= 8; ++anchor) {
        SCOPED_TRACE(anchor);
        EXPECT_TRUE(myDeclares::SmoothResizeSteps(*win, 300, 200, anchor).empty());
        int resized = 0;
        win->Resized = [&] {
            ++resized;
        };
        myDeclares::SmoothResize(*win, 300, 200, anchor);
        EXPECT_EQ(boundsOf(*win), (Bounds{200, 150, 300, 200}));
        EXPECT_EQ(resized, 0);
    }
}

TEST_F(SmoothResizeWindow, AHiddenWindowTakesItsNewBoundsAtOnce) {
    win->Hide();
    int resized = 0;
    win->Resized = [&] {
        ++resized;
    };
    myDeclares::SmoothResize(*win, 340, 260, 3);
    // The anchor counts for a hidden window too: the bottom right corner stays at (500, 350).
    EXPECT_EQ(boundsOf(*win), (Bounds{160, 90, 340, 260}));
    EXPECT_EQ(resized, 2); // the width, then the height
}

TEST_F(SmoothResizeWindow, AWindowReleasedWhileItsAnimationRunsIsLeftAlone) {
    rt::Window* w = win.get();
    // The timer fires once the event loop turns inside SmoothResize, so the window is destroyed in
    // the middle of the call. Afterwards w points to nothing, and only win may be looked at.
    QTimer::singleShot(0, [&] { win.reset(); });
    myDeclares::SmoothResize(*w, 340, 260, 0);
    EXPECT_EQ(win, nullptr);
}

} // namespace
