/*
 * Checks how controls move and stretch when their window changes size, according to which of their
 * edges are locked. A parameterised suite runs one table of lock combinations against both ways of
 * resizing, first for a control placed directly on the window, then for one on a page that is not
 * showing. Single tests cover shrinking to nothing, event order, geometry set in code, containers
 * and tab pages. Nested controls report positions in the window's content coordinates, and mapTo
 * confirms that the Qt widget sits there.
 */
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/GroupBox.h"
#include "runtime/ui/PagePanel.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/StaticText.h"
#include "runtime/ui/TabPanel.h"
#include "runtime/ui/Window.h"
#include "support/Spin.h"

#include <QtWidgets/QMainWindow>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <tuple>

namespace {

using bm::test::spinUntil;

QRect geometryOf(const rt::Control& c) {
    return QRect(c.Left(), c.Top(), c.Width(), c.Height());
}

// How the window gets its new size: set in code on a hidden window, or by
// the user dragging a shown one.
enum class ResizeBy { Code, User };

void resizeWindow(rt::Window& w, ResizeBy by, int width, int height) {
    if (by == ResizeBy::Code) {
        w.SetWidth(width);
        w.SetHeight(height);
        return;
    }
    // The second resize in a test finds the window already shown, so Show runs just once.
    if (!w.Visible())
        w.Show();
    // Width and Height speak of the content area while resize() takes the whole QMainWindow, so
    // the difference between the two is added to the wanted size.
    const QSize chrome = w.qtWindow()->size() - w.content()->size();
    w.qtWindow()->resize(QSize(width, height) + chrome);
    // The new size may arrive through the event loop, hence the wait. A failed ASSERT returns from
    // this helper alone; the calling test carries on to its own checks.
    ASSERT_TRUE(spinUntil([&] { return w.Width() == width && w.Height() == height; }));
}

// A control at (50, 60, 100, 40) in a 400 x 300 window; the window grows to
// 500 x 350 (100 wider, 50 higher).
struct LockCase {
    const char* name;
    bool left, top, right, bottom;
    QRect after;
};

// A lone right or bottom lock moves the control by the growth (50 + 100 = 150, 60 + 50 = 110).
// Locks on both sides of an axis hold the near edge and stretch the size (100 + 100 = 200, 40 + 50
// = 90). No lock on an axis gives the same result as left or top alone.
const LockCase kLocks[] = {
    {"None", false, false, false, false, QRect(50, 60, 100, 40)},
    {"LeftTop", true, true, false, false, QRect(50, 60, 100, 40)},
    {"RightOnly", false, false, true, false, QRect(150, 60, 100, 40)},
    {"LeftRight", true, false, true, false, QRect(50, 60, 200, 40)},
    {"BottomOnly", false, false, false, true, QRect(50, 110, 100, 40)},
    {"TopBottom", false, true, false, true, QRect(50, 60, 100, 90)},
    {"RightBottom", false, false, true, true, QRect(150, 110, 100, 40)},
    {"AllFour", true, true, true, true, QRect(50, 60, 200, 90)},
};

class Locks : public ::testing::TestWithParam<std::tuple<LockCase, ResizeBy>> {};

TEST_P(Locks, MoveAndStretchTheControlWithTheWindow) {
    const auto& [row, by] = GetParam();
    rt::Window w(400, 300);
    rt::PushButton b(w, 50, 60, 100, 40, "ボタン");
    b.SetLocks(row.left, row.top, row.right, row.bottom);
    resizeWindow(w, by, 500, 350);
    EXPECT_EQ(geometryOf(b), row.after);
    resizeWindow(w, by, 400, 300);
    EXPECT_EQ(geometryOf(b), QRect(50, 60, 100, 40)) << "back to the start, no drift";
}

TEST_P(Locks, ApplyAlsoToAControlOnAHiddenPage) {
    const auto& [row, by] = GetParam();
    rt::Window w(400, 300);
    rt::PagePanel panel(w, 0, 40, 400, 260, 2);
    // Locked on all sides, the panel grows by the full 100 x 50 (260 + 50 = 310), so the control
    // on its page meets the same growth as one on the window and can share the table.
    panel.SetLocks(true, true, true, true);
    rt::StaticText onPage(panel.Page(1), 50, 60, 100, 40, "ページ");
    onPage.SetLocks(row.left, row.top, row.right, row.bottom);
    resizeWindow(w, by, 500, 350);
    EXPECT_EQ(geometryOf(panel), QRect(0, 40, 500, 310));
    EXPECT_EQ(geometryOf(onPage), row.after);
    panel.SetValue(1);
    EXPECT_EQ(onPage.widget()->mapTo(w.content(), QPoint(0, 0)), row.after.topLeft());
}

// Eight rows times two ways give sixteen runs of each test, with names such as RightOnly_ByUser,
// which must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Controls, Locks,
                         ::testing::Combine(::testing::ValuesIn(kLocks),
                                            ::testing::Values(ResizeBy::Code, ResizeBy::User)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == ResizeBy::Code ? "_ByCode"
                                                                               : "_ByUser");
                         });

TEST(LocksMore, AStretchedControlNeverGetsANegativeSize) {
    rt::Window w(400, 300);
    rt::PushButton b(w, 50, 60, 100, 40);
    b.SetLocks(true, true, true, true);
    // Arithmetic alone would give 100 - 200 = -100 and 40 - 100 = -60, reported as 0. Growing back
    // must start from the unclamped figures: from a width of 0 it would end at 200, not 100.
    w.SetWidth(200);
    w.SetHeight(200);
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
    w.SetWidth(400);
    w.SetHeight(300);
    EXPECT_EQ(geometryOf(b), QRect(50, 60, 100, 40));
}

TEST(LocksMore, ResizedComesAfterTheControlsMoved) {
    rt::Window w(400, 300);
    rt::PushButton b(w, 10, 10, 100, 20);
    b.SetLocks(true, true, true, false);
    int seen = -1;
    // A result of 100 would mean the handler ran before the control was stretched, and -1 that it
    // did not run at all.
    w.Resized = [&] {
        seen = b.Width();
    };
    w.SetWidth(450);
    EXPECT_EQ(seen, 150);
}

TEST(LocksMore, GeometrySetInCodeIsTheNewStartingPoint) {
    rt::Window w(400, 300);
    rt::PushButton b(w, 300, 10, 80, 20);
    b.SetLocks(false, true, true, false);
    w.SetWidth(500);
    EXPECT_EQ(b.Left(), 400);
    b.SetLeft(10);
    // Moved to 10 at width 500, the control loses 50 with the window: 10 - 50 = -40. Positions,
    // unlike sizes, may go negative.
    w.SetWidth(450);
    EXPECT_EQ(b.Left(), -40) << "still moves with the right edge, from where code put it";
    b.SetLockLeft(true);
    w.SetWidth(500);
    EXPECT_EQ(geometryOf(b), QRect(-40, 10, 130, 20)) << "a lock counts from when it is set";
}

TEST(LocksMore, MovingAContainerInCodeCarriesWhatItHolds) {
    rt::Window w(400, 300);
    rt::GroupBox g(w, 10, 10, 200, 100, "グループ");
    rt::CheckBox c(g, 20, 40, 100, 20, "チェック");
    // The group moves by 100, so the child goes from 20 to 120 although its own geometry was not
    // touched.
    g.SetLeft(110);
    EXPECT_EQ(c.Left(), 120);
    w.SetWidth(600);
    EXPECT_EQ(c.Left(), 120) << "the child keeps its new place";
    c.SetTop(50);
    EXPECT_EQ(c.widget()->mapTo(w.content(), QPoint(0, 0)), QPoint(120, 50));
}

TEST(LocksMore, ControlsOnATabPanelPageFollowTheirLocks) {
    rt::Window w(400, 300);
    rt::TabPanel tabs(w, 10, 10, 380, 280, {"一般", "詳細"});
    tabs.SetLocks(true, true, true, true);
    rt::PushButton ok(tabs.Page(1), 300, 250, 70, 24, "OK");
    ok.SetLocks(false, false, true, true);
    EXPECT_EQ(geometryOf(ok), QRect(300, 250, 70, 24));
    // The window grows by 60 and 30 while page 1 is not the chosen one; 300 + 60 = 360 and 250 +
    // 30 = 280.
    w.SetWidth(460);
    w.SetHeight(330);
    EXPECT_EQ(geometryOf(ok), QRect(360, 280, 70, 24));
    // isVisible() is true only when the window and every parent in between are shown too, so both
    // Show and the page change are needed.
    w.Show();
    tabs.SetValue(1);
    EXPECT_TRUE(ok.widget()->isVisible());
    EXPECT_EQ(ok.widget()->mapTo(w.content(), QPoint(0, 0)), QPoint(360, 280));
}

} // namespace
