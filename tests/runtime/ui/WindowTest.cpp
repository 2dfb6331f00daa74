/*
 * Exercises real windows through Qt and checks their life cycle, activation order, limits,
 * placement, attachment, modality, drops, input, menus and screenshots. Tests put handlers in a
 * window's event slots, act through the runtime's own calls or, to play the user, through the Qt
 * window, and compare what was recorded and where the window stands. Changes that arrive through
 * the event loop are awaited with spinUntil or flushed with sendPostedEvents before they are
 * compared. Three tables drive the placement tests, each with one test body that works through its
 * rows; two of them count places from the screen's edges.
 */
#include "runtime/ui/Window.h"
#include "runtime/Thread.h"
#include "runtime/ui/DragItem.h"
#include "runtime/ui/MenuItem.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/Screenshot.h"
#include "runtime/ui/TestDialogs.h"
#include "runtime/ui/TextField.h"
#include "support/Spin.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>
#include <gtest/gtest.h>

#include <optional>

#include <memory>
#include <string>
#include <vector>

namespace {

using bm::test::spinUntil;

// Gives a rectangle as text such as "10,20 40x40", so that a failed comparison prints bounds a
// reader can follow.
std::string boundsText(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

// What the Qt window measures beyond its content, such as a menu bar. The limits count the
// content, so a test adds this to a content size before it resizes the Qt window.
QSize chromeOf(const rt::Window& w) {
    return w.qtWindow()->size() - w.content()->size();
}

TEST(WindowLife, OpenRunsOnceBeforeTheFirstShowingControlsFirst) {
    rt::Window w;
    rt::PushButton a(w, 0, 0, 10, 10), b(w, 0, 20, 10, 10);
    std::vector<std::string> order;
    // Starts as true so that the check at the end also fails if the window's Open never runs.
    bool visibleAtOpen = true;
    a.Open = [&] {
        order.push_back("a");
    };
    b.Open = [&] {
        order.push_back("b");
    };
    w.Open = [&] {
        order.push_back("window");
        visibleAtOpen = w.qtWindow()->isVisible();
    };
    EXPECT_TRUE(order.empty()) << "nothing opens at construction";
    w.Show();
    w.Hide();
    w.Show();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "window"}));
    EXPECT_FALSE(visibleAtOpen);
    EXPECT_TRUE(w.Visible());
}

TEST(WindowLife, EnsureOpenOpensAHiddenWindow) {
    rt::Window w;
    int opened = 0;
    w.Open = [&] {
        ++opened;
    };
    // The first call raises Open without showing the window; the second finds it opened and does
    // nothing.
    w.EnsureOpen();
    w.EnsureOpen();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(w.Visible());
}

TEST(WindowLife, CancelCloseTrueKeepsTheWindowAndCloseIsRaisedOnce) {
    rt::Window w;
    std::vector<bool> asked;
    bool keep = true;
    int closed = 0;
    // Answering true keeps the window: Close then returns false and OnClose is not raised.
    w.CancelClose = [&](bool quitting) {
        asked.push_back(quitting);
        return keep;
    };
    w.OnClose = [&] {
        ++closed;
    };
    w.Show();
    EXPECT_FALSE(w.Close());
    EXPECT_TRUE(w.Visible());
    // Takes the same path as Close(): CancelClose is asked, with quitting false, and its refusal
    // leaves the window on the screen.
    w.qtWindow()->close(); // the close box
    EXPECT_TRUE(w.Visible());
    EXPECT_EQ(closed, 0);
    keep = false;
    EXPECT_TRUE(w.Close(true));
    EXPECT_FALSE(w.Visible());
    EXPECT_TRUE(w.IsClosed());
    // On a closed window neither this nor Show does anything. The record stays at two refusals and
    // the one question with quitting true, and OnClose stays at one.
    w.Close();
    w.Show();
    EXPECT_FALSE(w.Visible()) << "a closed window stays closed";
    EXPECT_EQ(asked, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(closed, 1);
}

TEST(WindowLife, TheCloseBoxClosesAndTheOwnerMayReleaseTheWindowAfterwards) {
    // Reports its destruction through a flag kept outside the object, which can still be read once
    // the window is gone.
    struct Probe : rt::Window {
        bool* gone;
        explicit Probe(bool* g) : gone(g) {}
        ~Probe() override { *gone = true; }
    };
    bool gone = false;
    auto owned = std::make_unique<Probe>(&gone);
    Probe* w = owned.get();
    w->OnClose = [&owned] {
        // The window is still in the middle of its own close here, so destroying it now would pull
        // it from under the code that is closing it. DisposeLater takes the ownership and leaves
        // the destruction to the event loop.
        rt::Window::DisposeLater(std::move(owned));
    };
    w->Show();
    // A closed window leaves the count at once, although the object lives on until the loop has
    // run.
    const int before = rt::WindowCount();
    w->qtWindow()->close();
    EXPECT_EQ(rt::WindowCount(), before - 1);
    EXPECT_FALSE(gone);
    EXPECT_TRUE(spinUntil([&] { return gone; }));
}

TEST(WindowActivation, ActivateAndDeactivateFollowTheActiveWindowAndTheOrder) {
    rt::Window a, b;
    bool aActive = false, bActive = false;
    int aDeactivated = 0, bActivated = 0;
    a.Activate = [&] {
        aActive = true;
    };
    a.Deactivate = [&] {
        aActive = false;
        ++aDeactivated;
    };
    b.Activate = [&] {
        bActive = true;
        ++bActivated;
    };
    b.Deactivate = [&] {
        bActive = false;
    };
    a.Show();
    b.Show();
    a.qtWindow()->activateWindow();
    ASSERT_TRUE(spinUntil([&] { return aActive && !bActive; }));
    EXPECT_EQ(rt::WindowAt(0), &a);
    // Showing two windows and activating the first may have raised events of their own. From zero,
    // the counters hold just the change from a to b.
    aDeactivated = bActivated = 0;
    b.qtWindow()->activateWindow();
    ASSERT_TRUE(spinUntil([&] { return bActive && !aActive; }));
    EXPECT_EQ(aDeactivated, 1);
    EXPECT_EQ(bActivated, 1);
    EXPECT_EQ(rt::WindowAt(0), &b);
    EXPECT_EQ(rt::WindowAt(1), &a);
    EXPECT_EQ(rt::WindowCount(), 2);
    // With two windows, index 2 is past the end and gives null.
    EXPECT_EQ(rt::WindowAt(2), nullptr);
    b.Hide();
    EXPECT_EQ(rt::WindowAt(0), &a) << "a hidden window goes to the back";
    a.Close();
    // b still counts although it is hidden; only the closed window has left the count.
    EXPECT_EQ(rt::WindowCount(), 1);
}

TEST(WindowSize, ASizeSetInCodeIgnoresTheLimitsAndRaisesResizedInTheCall) {
    rt::Window w(300, 200);
    w.SetMinWidth(250);
    w.SetMinHeight(150);
    w.SetMaxWidth(400);
    w.SetMaxHeight(300);
    int resized = 0;
    w.Resized = [&] {
        ++resized;
    };
    // 100 is under the minimum height of 150, and the width of 500 set next is over the maximum of
    // 400; both stand, because the limits bind the user and not the code. The count is compared
    // without spinning the event loop, so Resized must be raised inside the call.
    w.SetHeight(100);
    EXPECT_EQ(resized, 1);
    EXPECT_EQ(w.Height(), 100);
    w.SetWidth(500);
    EXPECT_EQ(resized, 2);
    w.SetWidth(500);
    EXPECT_EQ(resized, 2) << "the same size";
    // Showing the window must not pull its content back within the limits either.
    w.Show();
    EXPECT_EQ(w.content()->size(), QSize(500, 100));
}

TEST(WindowSize, TheUserResizesOnlyWithinTheLimits) {
    rt::Window w(300, 200);
    w.SetMinWidth(250);
    w.SetMinHeight(150);
    w.SetMaxWidth(400);
    w.SetMaxHeight(300);
    w.Show();
    int resized = 0;
    w.Resized = [&] {
        ++resized;
    };
    const QSize chrome = chromeOf(w);
    // Resizing the Qt window plays a user dragging its edge. 100 x 100 is under both minimums and
    // ends as 250 x 150; 1000 x 1000 ends as 400 x 300.
    w.qtWindow()->resize(QSize(100, 100) + chrome);
    ASSERT_TRUE(spinUntil([&] { return w.Width() == 250 && w.Height() == 150; }));
    EXPECT_GE(resized, 1);
    w.qtWindow()->resize(QSize(1000, 1000) + chrome);
    ASSERT_TRUE(spinUntil([&] { return w.Width() == 400 && w.Height() == 300; }));

    // Below the minimum by code, the user may grow the window but not shrink it.
    w.SetHeight(100);
    // While the height stands at 100 by code, 100 is the lower bound in place of 150, so a wish
    // for 50 leaves 100.
    w.qtWindow()->resize(QSize(400, 50) + chrome);
    EXPECT_TRUE(spinUntil([&] { return w.content()->height() == 100; }));
    EXPECT_EQ(w.Height(), 100);
    w.qtWindow()->resize(QSize(400, 200) + chrome);
    ASSERT_TRUE(spinUntil([&] { return w.Height() == 200; }));
    // Having reached 200, the window is within its limits again and the minimum counts as set: 120
    // becomes 150.
    w.qtWindow()->resize(QSize(400, 120) + chrome);
    EXPECT_TRUE(spinUntil([&] { return w.Height() == 150; })) << "past the minimum again";
}

TEST(WindowSize, ANonResizableWindowKeepsItsSizeForTheUserOnly) {
    rt::Window w(300, 200);
    w.SetResizable(false);
    w.Show();
    w.qtWindow()->resize(QSize(500, 400) + chromeOf(w));
    // Waits a limited time for a change that must not come. Running out of time is the good
    // outcome, so the result is not used and the width is compared afterwards.
    spinUntil([&] { return w.Width() != 300; }, 200);
    EXPECT_EQ(w.Width(), 300);
    w.SetWidth(320);
    EXPECT_TRUE(spinUntil([&] { return w.content()->width() == 320; }));
}

TEST(WindowGeometry, ContentGeometryLiesBelowTheMenuBar) {
    rt::Window w(320, 240);
    auto* bar = new QMenuBar;
    bar->addMenu(QStringLiteral("ファイル"));
    w.qtWindow()->setMenuBar(bar);
    w.SetLeft(120);
    w.SetTop(90);
    w.Show();
    ASSERT_TRUE(spinUntil([&] { return w.qtWindow()->isVisible(); }));
    EXPECT_EQ(w.content()->size(), QSize(320, 240));
    EXPECT_GT(w.content()->y(), 0) << "the menu bar is above the content";
    // Left and Top give the screen place of the content, not of the frame or the menu bar, so it
    // is the content's own corner that must stand at 120,90.
    EXPECT_TRUE(
        spinUntil([&] { return w.content()->mapToGlobal(QPoint(0, 0)) == QPoint(120, 90); }));
    EXPECT_EQ(w.Left(), 120);
    EXPECT_EQ(w.Top(), 90);
    int moved = 0;
    w.Moved = [&] {
        ++moved;
    };
    w.SetLeft(150);
    EXPECT_TRUE(spinUntil([&] { return moved >= 1 && w.Left() == 150; }));
}

TEST(WindowGeometry, MainScreenPlacementCentresTheWindow) {
    rt::Window w(200, 100);
    w.SetPlacement(rt::Window::PlacementMainScreen);
    w.Show();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint centre = w.qtWindow()->frameGeometry().center();
    // A few pixels of difference pass, since halving whole sizes can already shift a centre.
    EXPECT_LE(std::abs(centre.x() - screen.center().x()), 3);
    EXPECT_LE(std::abs(centre.y() - screen.center().y()), 3);
}

// One attachment edge and the rule for where the drawer must then stand. The rule is a plain
// function pointer, so the table's lambdas cannot capture anything.
struct DrawerCase {
    const char* name;
    int edge;
    // Whether the drawer sits where it belongs, given both outer frames and
    // the parent's content rectangle.
    bool (*placed)(const QRect& drawer, const QRect& parent, const QRect& content);
};

const DrawerCase kDrawers[] = {
    {"Right", rt::Window::EdgeRight,
     [](const QRect& d, const QRect& p, const QRect& c) {
         // QRect's right() is the last column inside the rectangle, so left() equal to right() + 1
         // means that the frames touch without gap or overlap: a frame at 250 with a width of 300
         // has right() 549, and the drawer starts at 550. Its top follows the parent's content,
         // not the frame.
         return d.left() == p.right() + 1 && d.top() == c.top();
     }},
    {"Default", rt::Window::EdgeDefault,
     [](const QRect& d, const QRect& p, const QRect& c) {
         // The default edge is held to the same rule as the right one.
         return d.left() == p.right() + 1 && d.top() == c.top();
     }},
    {"Left", rt::Window::EdgeLeft,
     [](const QRect& d, const QRect& p, const QRect& c) {
         return d.right() + 1 == p.left() && d.top() == c.top();
     }},
    {"Bottom", rt::Window::EdgeBottom,
     [](const QRect& d, const QRect& p, const QRect& c) {
         // Above and below, it is the left sides that line up, again with the parent's content.
         return d.top() == p.bottom() + 1 && d.left() == c.left();
     }},
    {"Top", rt::Window::EdgeTop,
     [](const QRect& d, const QRect& p, const QRect& c) {
         return d.bottom() + 1 == p.top() && d.left() == c.left();
     }},
};

class Drawer : public ::testing::TestWithParam<DrawerCase> {};

TEST_P(Drawer, SitsAgainstItsParentsEdgeAndMovesWithIt) {
    rt::Window parent(300, 200);
    // Leaves room for a 120 x 150 drawer on each side, with 250 free to the left and 200 above.
    // Without room the drawer would open on the opposite side and the row's rule would fail.
    parent.SetLeft(250);
    parent.SetTop(200);
    parent.Show();
    rt::Window drawer(120, 150, rt::Window::FrameDrawer);
    drawer.ShowWithin(parent, GetParam().edge);
    EXPECT_EQ(drawer.AttachedTo(), &parent);
    // Reads both frames anew at each call, because they change while the event loop spins.
    auto placed = [&] {
        return drawer.Visible() &&
               GetParam().placed(
                   drawer.qtWindow()->frameGeometry(), parent.qtWindow()->frameGeometry(),
                   QRect(parent.Left(), parent.Top(), parent.Width(), parent.Height()));
    };
    EXPECT_TRUE(spinUntil(placed));
    parent.SetLeft(180);
    parent.SetTop(260);
    // The parent's new place is awaited as well: before the move takes effect, the old pair of
    // frames could satisfy the rule by itself.
    EXPECT_TRUE(spinUntil([&] { return parent.Left() == 180 && parent.Top() == 260 && placed(); }));
    parent.SetHeight(260);
    EXPECT_TRUE(spinUntil(placed)) << "and follows a resize";
    parent.Hide();
    EXPECT_FALSE(drawer.Visible()) << "a drawer closes with its parent";
}

INSTANTIATE_TEST_SUITE_P(WindowAttach, Drawer, ::testing::ValuesIn(kDrawers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowAttach, ASheetIsAWindowModalDialogOverItsParentsContent) {
    rt::Window parent(400, 300);
    parent.SetLeft(100);
    parent.SetTop(100);
    parent.Show();
    rt::Window sheet(200, 120, rt::Window::FrameSheet);
    sheet.ShowWithin(parent);
    EXPECT_TRUE(sheet.Visible());
    EXPECT_EQ(sheet.qtWindow()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet.qtWindow()->parentWidget(), parent.qtWindow());
    const QRect frame = sheet.qtWindow()->frameGeometry();
    // The sheet's frame starts where the parent's content starts, at 100, and its middle lies
    // within 2 pixels of the content's middle, 100 + 400 / 2 = 300.
    EXPECT_EQ(frame.top(), parent.Top());
    EXPECT_LE(std::abs(frame.center().x() - (parent.Left() + parent.Width() / 2)), 2);
    EXPECT_TRUE(sheet.Close());
    EXPECT_TRUE(parent.Visible());
}

// A window or drawer opens wholly on the screen that holds its owner: a
// drawer without room on its side opens on the other side, a sheet or a
// window whose place does not fit is moved onto the screen, and a place
// that fits is kept.
struct OnScreenCase {
    // Becomes the name of the generated test, so it has to be unique and made of letters, digits
    // or underscores.
    const char* name;
    // The owner's content place, from the screen's right and bottom edges
    // when negative; 0 x 0 for no owner.
    QPoint owner;
    // An empty size means that no owner is made and the window opens with Show instead of
    // ShowWithin.
    QSize ownerSize;
    int frame;
    // Read only when there is an owner, as the edge handed to ShowWithin.
    int edge;
    QSize size;
    // The place code gives the window itself (saved bounds), as above.
    std::optional<QPoint> place;
    // Where it must stand against its owner, or kept at its place.
    enum { Right, Left, Bottom, Top, OverContent, Kept, Anywhere } expected;
    // The place is given once the window is shown, as to a window that
    // shows itself when it is made.
    bool placedWhenShown = false;
};

// Turns a place counted from the screen's edges into a real one, each axis by itself. right() is
// the last column, hence the + 1: on a screen from 0 to 799, x = -330 gives 799 + 1 - 330 = 470,
// while x = 100 stays 100. Zero counts from the left or the top.
QPoint fromScreen(QPoint p, const QRect& screen) {
    return {p.x() < 0 ? screen.right() + 1 + p.x() : screen.left() + p.x(),
            p.y() < 0 ? screen.bottom() + 1 + p.y() : screen.top() + p.y()};
}

// Take a screen 800 wide. In the row that flips left, the owner spans 470 to 769 and leaves 30
// columns for a drawer of 120, while 470 are free on its other side. In the row that moves its
// owner left, 100 are free on one side and 140 on the other, both too few for 150, yet 560 + 150 =
// 710 fits once the owner moves. Rows marked Anywhere ask only that the frame is on the screen.
const OnScreenCase kOnScreen[] = {
    {"DrawerWithRoomOnItsSide",
     {100, 100},
     {300, 200},
     rt::Window::FrameDrawer,
     rt::Window::EdgeRight,
     {120, 150},
     std::nullopt,
     OnScreenCase::Right},
    {"DrawerAtTheRightEdgeFlipsLeft",
     {-330, 100},
     {300, 200},
     rt::Window::FrameDrawer,
     rt::Window::EdgeRight,
     {120, 150},
     std::nullopt,
     OnScreenCase::Left},
    {"DrawerAtTheLeftEdgeFlipsRight",
     {10, 100},
     {300, 200},
     rt::Window::FrameDrawer,
     rt::Window::EdgeLeft,
     {120, 150},
     std::nullopt,
     OnScreenCase::Right},
    {"DrawerAtTheBottomFlipsUp",
     {100, -230},
     {300, 200},
     rt::Window::FrameDrawer,
     rt::Window::EdgeBottom,
     {200, 120},
     std::nullopt,
     OnScreenCase::Top},
    // No room on either side on the 800 x 800 screen, but room for both
    // side by side: the owner moves across, the drawer stands beside it.
    {"DrawerWithRoomOnNeitherSideMovesItsOwnerLeft",
     {100, 100},
     {560, 200},
     rt::Window::FrameDrawer,
     rt::Window::EdgeRight,
     {150, 150},
     std::nullopt,
     OnScreenCase::Right},
    {"DrawerWithRoomOnNeitherSideMovesItsOwnerUp",
     {100, 100},
     {300, 560},
     rt::Window::FrameDrawer,
     rt::Window::EdgeBottom,
     {200, 150},
     std::nullopt,
     OnScreenCase::Bottom},
    {"TallDrawerNearTheBottomMovesUp",
     {100, -250},
     {300, 200},
     rt::Window::FrameDrawer,
     rt::Window::EdgeRight,
     {120, 400},
     std::nullopt,
     OnScreenCase::Anywhere},
    {"SheetNearTheBottomMovesUp",
     {100, -100},
     {300, 80},
     rt::Window::FrameSheet,
     rt::Window::EdgeDefault,
     {260, 300},
     std::nullopt,
     OnScreenCase::Anywhere},
    {"SheetWithRoomStaysOverTheContent",
     {100, 100},
     {300, 200},
     rt::Window::FrameSheet,
     rt::Window::EdgeDefault,
     {200, 120},
     std::nullopt,
     OnScreenCase::OverContent},
    {"SavedPlacePastTheBottomMovesUp",
     {},
     {},
     rt::Window::FrameDocument,
     rt::Window::EdgeDefault,
     {300, 180},
     QPoint(200, -60),
     OnScreenCase::Anywhere},
    {"SavedPlacePastTheRightMovesLeft",
     {},
     {},
     rt::Window::FrameDocument,
     rt::Window::EdgeDefault,
     {300, 180},
     QPoint(-100, 100),
     OnScreenCase::Anywhere},
    {"SavedPlaceThatFitsIsKept",
     {},
     {},
     rt::Window::FrameDocument,
     rt::Window::EdgeDefault,
     {300, 180},
     QPoint(150, 120),
     OnScreenCase::Kept},
    {"SavedPlaceGivenToAShownWindowMovesUp",
     {},
     {},
     rt::Window::FrameDocument,
     rt::Window::EdgeDefault,
     {300, 180},
     QPoint(200, -60),
     OnScreenCase::Anywhere,
     true},
    {"SavedPlaceThatFitsGivenToAShownWindowIsKept",
     {},
     {},
     rt::Window::FrameDocument,
     rt::Window::EdgeDefault,
     {300, 180},
     QPoint(150, 120),
     OnScreenCase::Kept,
     true},
    // Larger than the screen (a layout on a small or scaled screen): cut to
    // the screen rather than left hanging past it.
    {"WindowTallerThanTheScreenIsCutToIt",
     {0, 0},
     {0, 0},
     rt::Window::FrameDocument,
     rt::Window::EdgeDefault,
     {300, 2000},
     QPoint(100, 100),
     OnScreenCase::Anywhere},
    {"DrawerTallerThanTheScreenIsCutToIt",
     {100, 100},
     {300, 200},
     rt::Window::FrameDrawer,
     rt::Window::EdgeRight,
     {120, 2000},
     std::nullopt,
     OnScreenCase::Right},
    {"FloatingWindowOfAnOwnerKeepsOnScreen",
     {100, 100},
     {300, 200},
     rt::Window::FrameFloating,
     rt::Window::EdgeBottom,
     {200, 300},
     QPoint(-50, -100),
     OnScreenCase::Anywhere},
};

class WindowOnScreen : public ::testing::TestWithParam<OnScreenCase> {};

// Makes the owner if the row has one, places the window before or after it is shown, and then
// compares outer frames, not contents, with the part of the screen that is free for windows.
TEST_P(WindowOnScreen, OpensWhollyOnTheScreenOfItsOwner) {
    const OnScreenCase& c = GetParam();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    std::unique_ptr<rt::Window> owner;
    if (!c.ownerSize.isEmpty()) {
        owner = std::make_unique<rt::Window>(c.ownerSize.width(), c.ownerSize.height());
        const QPoint at = fromScreen(c.owner, screen);
        owner->SetLeft(at.x());
        owner->SetTop(at.y());
        owner->Show();
        ASSERT_TRUE(spinUntil([&] { return owner->Visible(); }));
    }
    rt::Window w(c.size.width(), c.size.height(), c.frame);
    QPoint saved;
    // Keeps the requested place in saved for the comparison at the end. A row without a place
    // leaves the window to its own placement.
    auto place = [&] {
        if (!c.place)
            return;
        saved = fromScreen(*c.place, screen);
        // A shown window gets place and size in one call, as with saved bounds; a hidden one gets
        // its two coordinates singly, before it is shown.
        if (c.placedWhenShown) {
            w.SetBounds(saved.x(), saved.y(), c.size.width(), c.size.height());
        } else {
            w.SetLeft(saved.x());
            w.SetTop(saved.y());
        }
    };
    if (!c.placedWhenShown)
        place();
    if (owner)
        w.ShowWithin(*owner, c.edge);
    else
        w.Show();
    ASSERT_TRUE(spinUntil([&] { return w.Visible(); }));
    if (c.placedWhenShown)
        place();
    // Delivers what the placement has posted, so that the frame read next is the settled one.
    QCoreApplication::sendPostedEvents();
    const QRect frame = w.qtWindow()->frameGeometry();
    EXPECT_TRUE(screen.contains(frame)) << "frame (" << frame.x() << "," << frame.y() << " "
                                        << frame.width() << "x" << frame.height() << ")";
    if (owner) {
        const QRect o = owner->qtWindow()->frameGeometry();
        // The owner may have been moved to make room for the drawer. Its frame is therefore read
        // now, not worked out from the row, and it has to be on the screen too.
        EXPECT_TRUE(screen.contains(o))
            << "owner (" << o.x() << "," << o.y() << " " << o.width() << "x" << o.height() << ")";
        if (c.frame == rt::Window::FrameDrawer && c.expected != OnScreenCase::Anywhere)
            EXPECT_FALSE(o.intersects(frame)) << "the drawer over its owner";
        // The sides ask for exact contact between the two frames. Anywhere asks for nothing beyond
        // the screen checks above, and Kept is compared after this block because its rows have no
        // owner.
        switch (c.expected) {
        case OnScreenCase::Right:
            EXPECT_EQ(frame.left(), o.right() + 1);
            break;
        case OnScreenCase::Left:
            EXPECT_EQ(frame.right() + 1, o.left());
            break;
        case OnScreenCase::Top:
            EXPECT_EQ(frame.bottom() + 1, o.top());
            break;
        case OnScreenCase::Bottom:
            EXPECT_EQ(frame.top(), o.bottom() + 1);
            break;
        case OnScreenCase::OverContent:
            EXPECT_EQ(frame.top(), owner->Top());
            break;
        default:
            break;
        }
    }
    // The place was given in content coordinates and is read back in the same ones, so the width
    // of the frame plays no part.
    if (c.expected == OnScreenCase::Kept) {
        EXPECT_EQ(w.Left(), saved.x());
        EXPECT_EQ(w.Top(), saved.y());
    }
}

INSTANTIATE_TEST_SUITE_P(Places, WindowOnScreen, ::testing::ValuesIn(kOnScreen),
                         [](const auto& info) { return std::string(info.param.name); });

// What code does to a shown window: a window the user placed keeps its place
// when code resizes it while it fits the screen; growing past the screen's
// edge it moves back as far as it must, or, where it keeps what lies at its
// near edge under the pointer (a palette), grows away from the edge.
struct ShownChangeCase {
    const char* name;
    QSize size;
    // The window's place before the change, from the screen's right and
    // bottom edges when negative (see fromScreen).
    QPoint place;
    // Runs on the shown window. Where a row makes several calls they follow each other directly,
    // with no posted event delivered in between.
    void (*change)(rt::Window& w, const QRect& screen);
    // The content bounds expected afterwards; empty for "wholly on the
    // screen, at the size the change gave".
    QRect (*expected)(const QRect& before, const QRect& screen);
};

const ShownChangeCase kShownChanges[] = {
    // Its frame's border is past the edge already: the growth takes it no
    // further past.
    {"GrowingPastTheRightEdgeMovesLeftAsFarAsItMust",
     {40, 40},
     {-40, 150},
     [](rt::Window& w, const QRect&) { w.SetWidth(120); },
     [](const QRect& before, const QRect&) {
         // On a screen 800 wide the content starts at 760 and ends exactly at the edge. At a width
         // of 120 it has to start at 680, so it moves left by what it grew, 120 - 40 = 80.
         return QRect(before.topLeft() - QPoint(80, 0), QSize(120, 40));
     }},
    {"GrowingPastTheBottomMovesUpAsFarAsItMust",
     {40, 40},
     {200, -40},
     [](rt::Window& w, const QRect&) { w.SetHeight(120); },
     [](const QRect& before, const QRect&) {
         // The same upwards: 80 more in height at the bottom edge moves the top up by 80.
         return QRect(before.topLeft() - QPoint(0, 80), QSize(40, 120));
     }},
    {"ShrinkingBackReturnsToWhereItStood",
     {40, 40},
     {-40, 150},
     [](rt::Window& w, const QRect&) {
         // The window keeps in mind where it stood before it was pushed. At 120 it is 80 to the
         // left, but at 60 only 60 - 40 = 20 are needed, so it goes back to the right instead of
         // staying at 80.
         w.SetWidth(120);
         w.SetWidth(60);
     },
     [](const QRect& before, const QRect&) {
         return QRect(before.topLeft() - QPoint(20, 0), QSize(60, 40));
     }},
    {"ShrinkingAfterAMoveKeepsTheNewPlace",
     {40, 40},
     {-40, 150},
     [](rt::Window& w, const QRect&) {
         w.SetWidth(120);
         // A move made in between gives up the remembered place. The growth takes the window 80 to
         // the left and this takes it 10 more, so it stays at 90 when it shrinks.
         w.SetLeft(w.Left() - 10);
         w.SetWidth(40);
     },
     [](const QRect& before, const QRect&) {
         return QRect(before.topLeft() - QPoint(90, 0), QSize(40, 40));
     }},
    {"GrowingWithRoomKeepsItsPlace",
     {40, 40},
     {200, 150},
     [](rt::Window& w, const QRect&) {
         w.SetWidth(120);
         w.SetHeight(120);
     },
     [](const QRect& before, const QRect&) {
         return QRect(before.topLeft(), QSize(120, 120));
     }},
    {"GrowingAwayFromTheRightEdgeKeepsItsRightEdge",
     {40, 40},
     {-60, 150},
     [](rt::Window& w, const QRect&) {
         // At -60 a content 40 wide spans 740 to 779 on a screen 800 wide. Fitting a width of 120
         // would need a shift of just 60; growing away from the edge holds the right side at 779
         // and so shifts by the full 80.
         w.SetGrowth(rt::Window::Growth::AwayFromTheEdge);
         w.SetWidth(120);
     },
     [](const QRect& before, const QRect&) {
         return QRect(before.topLeft() - QPoint(80, 0), QSize(120, 40));
     }},
    {"ShrinkingBackTowardsTheRightEdgeItGrewFrom",
     {40, 40},
     {-60, 150},
     [](rt::Window& w, const QRect&) {
         w.SetGrowth(rt::Window::Growth::AwayFromTheEdge);
         w.SetWidth(120);
         // The right side holds while shrinking too. The left side, moved from 740 to 660 by the
         // growth, comes back by the same 80, and the window ends with the bounds it had.
         w.SetWidth(40);
     },
     [](const QRect& before, const QRect&) {
         return before;
     }},
    {"GrowingAwayFromTheBottomEdgeKeepsItsBottomEdge",
     {40, 40},
     {200, -60},
     [](rt::Window& w, const QRect&) {
         // The bottom edge holds through both steps: growing to 120 lifts the top by 80, shrinking
         // to 80 lowers it by 40, and 40 remain.
         w.SetGrowth(rt::Window::Growth::AwayFromTheEdge);
         w.SetHeight(120);
         w.SetHeight(80);
     },
     [](const QRect& before, const QRect&) {
         return QRect(before.topLeft() - QPoint(0, 40), QSize(40, 80));
     }},
    {"GrowingAwayFromTheEdgeWithRoomKeepsItsPlace",
     {40, 40},
     {200, 150},
     [](rt::Window& w, const QRect&) {
         // With enough room to the right this way of growing changes nothing: the left side stays
         // and the window widens to the right.
         w.SetGrowth(rt::Window::Growth::AwayFromTheEdge);
         w.SetWidth(120);
     },
     [](const QRect& before, const QRect&) {
         return QRect(before.topLeft(), QSize(120, 40));
     }},
    // A window shown as it is made, then put at saved bounds smaller than
    // its layout near the screen's edge (its frame's border still inside).
    {"SavedBoundsNarrowerThanItsLayoutAtTheRightEdgeAreKept",
     {519, 300},
     {100, 100},
     [](rt::Window& w, const QRect& screen) { w.SetBounds(screen.right() - 490, 200, 480, 0); },
     [](const QRect&, const QRect& screen) {
         // The height stays 300 although SetBounds was given 0 for it. The place has to be judged
         // with the new width: 480 columns from right() - 490 end 11 short of the last one,
         // whereas the old 519 would pass it by 28 and push the window to the left.
         return QRect(screen.right() - 490, 200, 480, 300);
     }},
    {"SavedBoundsShorterThanItsLayoutAtTheBottomAreKept",
     {300, 400},
     {100, 100},
     [](rt::Window& w, const QRect& screen) { w.SetBounds(150, screen.bottom() - 360, 320, 350); },
     [](const QRect&, const QRect& screen) {
         // The same for the height: 350 rows end 11 short of the last one, while the old 400 would
         // pass it by 39.
         return QRect(150, screen.bottom() - 360, 320, 350);
     }},
    {"SavedBoundsPastTheCornerAreMovedOnto",
     {300, 200},
     {100, 100},
     [](rt::Window& w, const QRect& screen) {
         // 250 columns from here would pass the last one by 149. The row gives no exact bounds, so
         // only the size and the place on the screen are checked.
         w.SetBounds(screen.right() - 100, screen.bottom() - 50, 250, 150);
     },
     nullptr},
};

class WindowShownChange : public ::testing::TestWithParam<ShownChangeCase> {};

TEST_P(WindowShownChange, TakesEffectAsGiven) {
    const ShownChangeCase& c = GetParam();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    rt::Window w(c.size.width(), c.size.height(), rt::Window::FrameGlobalFloating);
    const QPoint at = fromScreen(c.place, screen);
    w.SetLeft(at.x());
    w.SetTop(at.y());
    w.Show();
    ASSERT_TRUE(spinUntil([&] { return w.Visible(); }));
    // Showing can leave moves waiting; they are delivered first so that they are not taken for a
    // result of the change.
    QCoreApplication::sendPostedEvents();
    // Read back from the window and not taken from the row, because showing it may already have
    // moved it.
    const QRect before(w.Left(), w.Top(), w.Width(), w.Height());
    c.change(w, screen);
    QCoreApplication::sendPostedEvents();
    const QRect after(w.Left(), w.Top(), w.Width(), w.Height());
    const QRect expected = c.expected ? c.expected(before, screen) : QRect();
    // A row without an expected function arrives here with an empty rectangle. The size compared
    // is the one that the single such row sets; another row of this kind would need the same size
    // or a size of its own in the table.
    if (expected.isEmpty()) {
        EXPECT_EQ(after.size(), QSize(250, 150));
        const QRect frame = w.qtWindow()->frameGeometry();
        EXPECT_TRUE(screen.contains(frame)) << "frame (" << frame.x() << "," << frame.y() << " "
                                            << frame.width() << "x" << frame.height() << ")";
    } else {
        EXPECT_EQ(boundsText(after), boundsText(expected));
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, WindowShownChange, ::testing::ValuesIn(kShownChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// Showing a window places it; that placement is reported as a move of a
// visible window, so a drawer that takes a move while hidden for "slid shut"
// is not shut by its own opening, the first time or a later one.
// A shown window grown by code past the screen's height (a drawer's opening
// asks its window for a height a scaled screen lacks) grows as far as the
// screen holds its frame, and no further.
TEST(WindowSize, GrowingPastTheScreensHeightStopsWithTheFrameOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    rt::Window w(300, 200);
    w.SetLeft(screen.left() + 100);
    w.SetTop(screen.top() + 150);
    w.Show();
    ASSERT_TRUE(spinUntil([&] { return w.Visible(); }));
    // The minimum is raised to the same height, 200 more than the screen has, and must not keep
    // the window from being cut to the screen.
    w.SetMinHeight(screen.height() + 200);
    w.SetHeight(screen.height() + 200);
    QCoreApplication::sendPostedEvents();
    const QRect frame = w.qtWindow()->frameGeometry();
    // The window stood 150 below the top. It first has to use up that room, so its frame ends up
    // touching both the top and the bottom of the screen.
    EXPECT_EQ(frame.top(), screen.top());
    EXPECT_EQ(frame.bottom(), screen.bottom());
    EXPECT_EQ(w.Width(), 300);
}

TEST(WindowAttach, TheMoveOfBeingShownComesWhenTheWindowIsVisible) {
    rt::Window parent(300, 200);
    parent.Show();
    rt::Window drawer(120, 150, rt::Window::FrameDrawer);
    std::vector<bool> visibleWhenMoved;
    // Notes the visibility at the moment of each move, since asking afterwards would give true in
    // any case.
    drawer.Moved = [&] {
        visibleWhenMoved.push_back(drawer.Visible());
    };
    drawer.ShowWithin(parent, rt::Window::EdgeRight);
    ASSERT_TRUE(spinUntil([&] { return drawer.Visible(); }));
    EXPECT_FALSE(visibleWhenMoved.empty()) << "placed beside its parent";

    drawer.Hide();
    // The parent moves while the drawer is hidden, so the second opening has to place the drawer
    // anew.
    parent.SetLeft(parent.Left() + 40);
    drawer.ShowWithin(parent, rt::Window::EdgeRight);
    ASSERT_TRUE(spinUntil([&] { return drawer.Visible(); }));
    QCoreApplication::sendPostedEvents();
    // Covers the moves of both openings; the index in the message tells which one came too early.
    for (std::size_t i = 0; i < visibleWhenMoved.size(); ++i)
        EXPECT_TRUE(visibleWhenMoved[i]) << "move " << i;
}

TEST(WindowAttach, AWindowOutlivesTheParentItWasAttachedTo) {
    rt::Window drawer(100, 100, rt::Window::FrameDrawer);
    {
        // The inner scope destroys the parent while the drawer is still attached to it.
        rt::Window parent;
        parent.Show();
        drawer.ShowWithin(parent);
    }
    // The attachment must be cleared and not left pointing at the destroyed parent. Qt deletes
    // child widgets together with their parent, so the drawer's Qt window also has to survive in
    // order to be shown again below.
    EXPECT_EQ(drawer.AttachedTo(), nullptr);
    EXPECT_NE(drawer.qtWindow(), nullptr);
    drawer.Show();
    EXPECT_TRUE(drawer.Visible());
}

TEST(WindowModal, ShowModalReturnsWhenTheWindowCloses) {
    rt::Window w(200, 100, rt::Window::FrameMovableModal);
    bool modalWhileShown = false;
    QTimer closer;
    closer.setInterval(5);
    // ShowModal holds the test until the window closes, so the closing has to come from a timer
    // that fires while it waits. Ticks before the window is visible do nothing.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!w.Visible())
            return;
        // Read before Close, while the window is still shown as modal.
        modalWhileShown = w.qtWindow()->windowModality() == Qt::ApplicationModal;
        w.Close();
    });
    closer.start();
    w.ShowModal();
    EXPECT_TRUE(w.IsClosed());
    EXPECT_TRUE(modalWhileShown);
}

TEST(WindowModal, ShowModalFromAThreadRunsOnTheMainStackWhileTheThreadWaits) {
    rt::Window w(200, 100);
    // Starts as true, so the last check also fails if Open is never raised.
    bool openedOnFiber = true;
    w.Open = [&] {
        openedOnFiber = rt::onFiber();
    };
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (w.Visible())
            w.Close();
    });
    closer.start();
    rt::Thread t;
    bool returned = false;
    t.OnRun = [&] {
        // Called from inside the thread's own run. The line after it is reached only once the
        // timer has closed the window, so returned becomes true only for a closed window.
        w.ShowModal();
        returned = w.IsClosed();
    };
    t.Run();
    ASSERT_TRUE(spinUntil([&] { return returned; }));
    EXPECT_FALSE(openedOnFiber);
}

TEST(WindowDrop, AcceptedKindsAreDroppedAsDragItemsAndOthersRefused) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("リスト.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    rt::Window w;
    // Opens the window to files of this type only; plain text and links are refused until the two
    // calls further down.
    w.AcceptFileDrop("text/plain");
    w.Show();
    std::vector<std::string> got;
    int action = -1;
    w.DropObject = [&](rt::DragItem& item, int a) {
        action = a;
        // The first item is current from the start, so it is read before NextItem moves on. The
        // kinds are tried in a fixed order and an item is recorded once, under the first kind it
        // offers. For a file, Text gives its path.
        do {
            if (item.FolderItemAvailable())
                got.push_back("file " + item.Text());
            else if (item.URLAvailable())
                got.push_back("url " + item.URL());
            else if (item.TextAvailable())
                got.push_back("text " + item.Text());
        } while (item.NextItem());
    };
    // Plays a drag as Qt delivers it: the enter event asks, and the drop is sent only if the enter
    // was accepted. The result tells whether the drop itself was taken.
    auto drop = [&](QMimeData& mime) {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.qtWindow(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.qtWindow(), &dropped);
        return dropped.isAccepted();
    };

    QMimeData text;
    text.setText(QStringLiteral("http://example.jp/a.zip"));
    EXPECT_FALSE(drop(text)) << "text is not accepted yet";
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(path)});
    EXPECT_TRUE(drop(files));
    EXPECT_EQ(action, 1);

    w.AcceptTextDrop();
    w.AcceptURLDrop();
    EXPECT_TRUE(drop(text));
    QMimeData link;
    link.setUrls({QUrl(QStringLiteral("https://example.jp/b.zip"))});
    EXPECT_TRUE(drop(link));
    // Three entries for four tries: the text refused at first has left none.
    EXPECT_EQ(
        got, (std::vector<std::string>{"file " + path.toStdString(), "text http://example.jp/a.zip",
                                       "url https://example.jp/b.zip"}));
}

TEST(WindowInput, KeysNoControlTookAndClicksOnTheBackgroundReachTheWindow) {
    rt::Window w;
    rt::TextField field(w, 10, 10, 100, 20);
    std::vector<std::string> keys;
    w.KeyDown = [&](const std::string& k) {
        keys.push_back(k);
        return true;
    };
    std::vector<QPoint> clicks;
    w.MouseDown = [&](int x, int y) {
        clicks.emplace_back(x, y);
        return false;
    };
    w.Show();
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(field.widget(), &typed);
    // A single-line field has no use for Return, so the key goes on to the window, which gets it
    // as "\r".
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(field.widget(), &ret);
    EXPECT_EQ(keys, std::vector<std::string>{"\r"}) << "the field took the letter";
    EXPECT_EQ(field.Text(), "a");
    // 150,60 lies clear of the field, which covers 10 to 109 across and 10 to 29 down. The handler
    // is given the content's coordinates.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(150, 60),
                      w.content()->mapToGlobal(QPointF(150, 60)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w.content(), &press);
    EXPECT_EQ(clicks, std::vector<QPoint>{QPoint(150, 60)});
}

TEST(WindowMenus, WindowsAndControlsAnswerAsMenuTargets) {
    rt::Window w;
    rt::TextField field(w, 0, 0, 100, 20);
    int windowEnabled = 0, fieldEnabled = 0;
    w.EnableMenuItems = [&] {
        ++windowEnabled;
    };
    field.EnableMenuItems = [&] {
        ++fieldEnabled;
    };
    w.MenuHandler = [](const std::string& name) {
        return name == "menu_del";
    };
    field.MenuHandler = [](const std::string& name) {
        return name == "menu_All";
    };
    // On the window and the field, EnableMenuItems names the handler slot. The base reference
    // reaches the method of the interface instead, which runs whatever is in the slot.
    rt::MenuTarget& wt = w;
    rt::MenuTarget& ft = field;
    wt.EnableMenuItems();
    ft.EnableMenuItems();
    EXPECT_EQ(windowEnabled, 1);
    EXPECT_EQ(fieldEnabled, 1);
    EXPECT_TRUE(wt.HandleMenu("menu_del"));
    // The handler's false comes back as the answer, which is how a caller knows to try the next
    // target.
    EXPECT_FALSE(wt.HandleMenu("menu_All"));
    EXPECT_TRUE(ft.HandleMenu("menu_All"));

    w.Show();
    w.qtWindow()->activateWindow();
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == w.qtWindow(); }));
    // The window is active by now; a focus set in an inactive window would not yet be the
    // application's.
    field.SetFocus();
    EXPECT_TRUE(spinUntil([&] { return w.FocusedControl() == &field; }));
    EXPECT_EQ(rt::Window::ForWidget(field.widget()), &w);
}

TEST(WindowTitle, TitleRoundTripsJapanese) {
    rt::Window w;
    w.SetTitle("マルチダウンロード 1");
    EXPECT_EQ(w.Title(), "マルチダウンロード 1");
}

TEST(Screenshot, WritesAPngOnlyWhenTheFolderIsNamed) {
    // The variable belongs to the whole process and may be set for this very run, so it is put
    // back at the end. wasSet is needed because qgetenv returns an empty array both for an unset
    // variable and for an empty one.
    const QByteArray saved = qgetenv("BM_SCREENSHOT_DIR");
    const bool wasSet = qEnvironmentVariableIsSet("BM_SCREENSHOT_DIR");
    rt::Window w(120, 80);
    w.Show();
    qunsetenv("BM_SCREENSHOT_DIR");
    EXPECT_FALSE(rt::SaveScreenshot(w, "unused"));
    QTemporaryDir dir;
    // The shots folder does not exist yet, so saving has to create it.
    qputenv("BM_SCREENSHOT_DIR", QDir(dir.path()).filePath(QStringLiteral("shots")).toUtf8());
    EXPECT_TRUE(rt::SaveScreenshot(w, "small"));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("shots/small.png"))));
    if (wasSet)
        qputenv("BM_SCREENSHOT_DIR", saved);
    else
        qunsetenv("BM_SCREENSHOT_DIR");
}

// A context click on the window's content (outside any control that has a
// menu of its own) builds the window's contextual menu and hands the item
// picked back; a menu left empty, or a handler that declines, shows nothing.
TEST(WindowContextualMenu, IsBuiltAtTheClickAndItsChoiceHandedBack) {
    // Answers the pop-up menu in place of a user and keeps a record of each menu shown, with its
    // choices.
    rt::TestDialogs dialogs;
    rt::Window w(300, 200);
    rt::PushButton button(w, 200, 150, 80, 20, "OK");
    w.Show();
    std::vector<std::string> log;
    bool offer = true;
    // With offer off the handler still returns true but adds no row, which is the case of the
    // empty menu. The coordinates go into the log so that the place passed in can be compared.
    w.ConstructContextualMenu = [&](rt::MenuItem& base, int x, int y) {
        log.push_back("construct " + std::to_string(x) + "," + std::to_string(y));
        if (offer) {
            base.Append(std::make_unique<rt::MenuItem>("paste", "Paste"));
            base.Append(std::make_unique<rt::MenuItem>("pasteT", "Paste & URLTranslation"));
        }
        return true;
    };
    w.ContextualMenuAction = [&](rt::MenuItem& hit) {
        log.push_back("action " + hit.Text());
        return true;
    };
    // Sends the event straight to the widget, with the place in that widget's own coordinates.
    const auto click = [&](QWidget* on, QPoint at) {
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, on->mapToGlobal(at));
        QApplication::sendEvent(on, &e);
    };
    // The answer is set before the click, because the menu opens and is answered within it. The
    // text contains an ampersand, which Qt menus treat as a shortcut mark, and it has to come back
    // whole.
    dialogs.AnswerPopupMenu(std::string("Paste & URLTranslation"));
    click(w.content(), QPoint(20, 30));
    EXPECT_EQ(log, (std::vector<std::string>{"construct 20,30", "action Paste & URLTranslation"}));
    ASSERT_EQ(dialogs.Questions().size(), 1u);
    EXPECT_EQ(dialogs.Questions()[0].choices,
              (std::vector<std::string>{"Paste", "Paste & URLTranslation"}));

    // A click on a control without a menu of its own reaches the window, in
    // the window's coordinates.
    log.clear();
    dialogs.AnswerPopupMenu(std::string("Paste"));
    click(button.widget(), QPoint(5, 5));
    // The button lies at 200,150, so 5,5 on it is 205,155 in the window.
    EXPECT_EQ(log, (std::vector<std::string>{"construct 205,155", "action Paste"}));

    log.clear();
    offer = false;
    click(w.content(), QPoint(20, 30));
    EXPECT_EQ(log, std::vector<std::string>{"construct 20,30"});
    // Still the two menus of the clicks before; the handler ran, but no third menu was put up.
    EXPECT_EQ(dialogs.Questions().size(), 2u) << "an empty menu is not shown";
    EXPECT_TRUE(dialogs.Errors().empty());
}

} // namespace
