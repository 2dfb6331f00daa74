// Windows on a display with a window manager, whose frame (title bar and
// border) comes only once a window is shown: where a window opens at a place
// set in code, and where a shown window goes as code makes it grow.
#include "runtime/ui/Window.h"
#include "support/Spin.h"
#include "support/ui/X11Input.h"

#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QMainWindow>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using bm::test::kDisplayWaitMs;
using bm::test::spinUntil;

std::string text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

struct FrameCase {
    const char* name;
    int frame;
};

const FrameCase kFrames[] = {
    {"DocumentWindow", rt::Window::FrameDocument},
    {"Palette", rt::Window::FrameGlobalFloating},
    {"Dialog", rt::Window::FrameModelessDialog},
};

class WindowOnADisplay : public bm::test::X11WindowTest,
                         public ::testing::WithParamInterface<FrameCase> {
protected:
    static QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    std::unique_ptr<rt::Window> make(QSize size) const {
        auto w = std::make_unique<rt::Window>(size.width(), size.height(), GetParam().frame);
        w->SetResizable(false);
        return w;
    }
};

// A place set in code (saved bounds from a larger screen) that does not fit
// is moved onto the screen, frame and all, as far as it must and no further.
TEST_P(WindowOnADisplay, APlaceThatDoesNotFitIsMovedWhollyOntoTheScreen) {
    const QRect screen = area();
    auto w = make({300, 180});
    w->SetBounds(screen.right() - 100, screen.bottom() - 50, 300, 180);
    w->Show();
    ASSERT_NO_FATAL_FAILURE(WaitSettled(*w));
    const std::optional<QRect> frame = frameOnScreen(*w);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(screen.contains(*frame)) << text(*frame);
    EXPECT_EQ(frame->right(), screen.right()) << text(*frame);
    EXPECT_EQ(frame->bottom(), screen.bottom()) << text(*frame);
}

// A place that fits is kept exactly, opening after opening, when each
// opening takes the place the last one left.
TEST_P(WindowOnADisplay, APlaceThatFitsIsKeptOpeningAfterOpening) {
    const QRect screen = area();
    QPoint place(screen.right() - 360, screen.bottom() - 260);
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        auto w = make({300, 180});
        w->SetBounds(place.x(), place.y(), 300, 180);
        w->Show();
        ASSERT_NO_FATAL_FAILURE(WaitSettled(*w));
        EXPECT_EQ(contentOnScreen(*w)->topLeft(),
                  QPoint(screen.right() - 360, screen.bottom() - 260));
        place = QPoint(w->Left(), w->Top());
        w->Close();
    }
}

// A window manager may place a window by its own rule as it frames it
// (openbox does for a window whose size hints carry no position, whatever
// the window asked for), and tells the window so before it is framed: no
// user has moved it then. The window set at a place in code ends there all
// the same. The manager is held while the window is shown, and the position
// taken out of the hints before it sees them, so that it always places the
// window itself.
TEST_P(WindowOnADisplay, APlaceSetInCodeIsKeptWhereTheWindowManagerPlacesItItself) {
    const QRect screen = area();
    const QPoint place(screen.right() - 360, screen.bottom() - 260);
    auto w = make({300, 180});
    w->SetBounds(place.x(), place.y(), 300, 180);
    x11().HoldManager();
    struct Resume {
        const bm::test::X11Session& x;
        ~Resume() { x.ResumeManager(); }
    } resume{x11()};
    w->Show();
    auto* x = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_TRUE(x);
    xcb_connection_t* c = x->connection();
    const auto window = static_cast<xcb_window_t>(w->qtWindow()->windowHandle()->winId());
    xcb_get_property_reply_t* hints = xcb_get_property_reply(
        c,
        xcb_get_property(c, 0, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18),
        nullptr);
    ASSERT_TRUE(hints && xcb_get_property_value_length(hints) >= 4);
    std::vector<std::uint32_t> values(
        static_cast<const std::uint32_t*>(xcb_get_property_value(hints)),
        static_cast<const std::uint32_t*>(xcb_get_property_value(hints)) +
            xcb_get_property_value_length(hints) / 4);
    std::free(hints);
    // USPosition and PPosition.
    values[0] &= ~std::uint32_t{1 | 4};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, static_cast<std::uint32_t>(values.size()),
                        values.data());
    // The X server has the hints before the manager goes on.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    x11().ResumeManager();
    ASSERT_NO_FATAL_FAILURE(WaitSettled(*w));
    EXPECT_EQ(text(contentOnScreen(*w).value_or(QRect())), text(QRect(place, QSize(300, 180))));
    EXPECT_EQ(text(QRect(w->Left(), w->Top(), w->Width(), w->Height())),
              text(QRect(place, QSize(300, 180))));
}

struct GrowthCase {
    const char* name;
    // Where the content stands before, from the screen's right and bottom
    // edges: the room left beside it.
    QPoint roomRightBottom;
    QSize grownBy;
    // Whether the grown window still fits where it stands.
    bool staysPut;
};

// A shown window that code makes grow keeps its top-left corner while it
// fits the screen; where it would run past the right or bottom edge it moves
// left or up as far as it must, no further, and back as it shrinks again.
class WindowGrowingOnADisplay : public WindowOnADisplay {};

TEST_P(WindowGrowingOnADisplay, MovesOnlyAsFarAsItMust) {
    static const GrowthCase cases[] = {
        {"WithRoomToGrow", {300, 300}, {100, 150}, true},
        {"PastTheBottom", {200, 40}, {0, 200}, false},
        {"PastTheRight", {30, 200}, {160, 0}, false},
        {"PastTheCorner", {30, 40}, {160, 200}, false},
    };
    const QRect screen = area();
    for (const GrowthCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = make({200, 120});
        w->Show();
        ASSERT_NO_FATAL_FAILURE(WaitSettled(*w));
        const QRect frame = w->qtWindow()->frameGeometry();
        const QPoint border(frame.right() - (w->Left() + w->Width() - 1),
                            frame.bottom() - (w->Top() + w->Height() - 1));
        w->SetLeft(screen.right() - border.x() - c.roomRightBottom.x() - w->Width() + 1);
        w->SetTop(screen.bottom() - border.y() - c.roomRightBottom.y() - w->Height() + 1);
        ASSERT_NO_FATAL_FAILURE(WaitSettled(*w));
        const QPoint before(w->Left(), w->Top());
        w->SetWidth(w->Width() + c.grownBy.width());
        w->SetHeight(w->Height() + c.grownBy.height());
        ASSERT_NO_FATAL_FAILURE(WaitSettled(*w));
        const QRect grown = *frameOnScreen(*w);
        EXPECT_TRUE(screen.contains(grown)) << text(grown);
        if (c.staysPut) {
            EXPECT_EQ(QPoint(w->Left(), w->Top()), before);
        } else {
            // Moved as far as it must: flush with each edge it would have
            // run past, its place kept along the others.
            const bool pastRight = c.grownBy.width() > c.roomRightBottom.x();
            const bool pastBottom = c.grownBy.height() > c.roomRightBottom.y();
            EXPECT_EQ(pastRight ? grown.right() : w->Left(),
                      pastRight ? screen.right() : before.x());
            EXPECT_EQ(pastBottom ? grown.bottom() : w->Top(),
                      pastBottom ? screen.bottom() : before.y());
        }
        // Shrinking back, it returns to where it stood.
        w->SetWidth(200);
        w->SetHeight(120);
        ASSERT_NO_FATAL_FAILURE(WaitSettled(*w));
        EXPECT_EQ(QPoint(w->Left(), w->Top()), before);
        w->Close();
    }
}

struct Change {
    QPoint by;
    QSize grownBy;
};

struct ThreeChangesCase {
    const char* name;
    Change changes[3];
};

// Code changes a shown window, the window system carries the change out and
// says so, and code changes the window again before its program has read
// that answer: the late answer is for a place or size the window has left
// already. The window must not take it for a change of the window system's
// own, nor act on it: a third change goes on from where code put it, and the
// window ends where code put it last, in the window system as in the
// program. The program is held at the point where it takes the answer to the
// first change from the window system: the second change is made there,
// before the answer is read, so that it always comes late, whenever the
// window system sends it.
class WindowChangedAgainOnADisplay : public WindowOnADisplay {
protected:
    static void apply(rt::Window& w, const Change& c) {
        if (!c.by.isNull()) {
            w.SetLeft(w.Left() + c.by.x());
            w.SetTop(w.Top() + c.by.y());
        }
        if (!c.grownBy.isNull()) {
            w.SetWidth(w.Width() + c.grownBy.width());
            w.SetHeight(w.Height() + c.grownBy.height());
        }
    }
    static QRect changed(const QRect& r, const Change& c) {
        return r.translated(c.by).adjusted(0, 0, c.grownBy.width(), c.grownBy.height());
    }
    static QRect bounds(const rt::Window& w) {
        return QRect(w.Left(), w.Top(), w.Width(), w.Height());
    }
    // Holds the program where it takes, from the window system, the answer
    // that says its window now has `geometry` (its platform window's), and
    // runs `meanwhile` there, before the answer is read. The X server tells
    // a size and a place relative to the window's parent (the window
    // manager's frame), the window manager the place on the screen: a
    // change that moves the window only is answered by the window manager.
    class AnswerHold : public QAbstractNativeEventFilter {
    public:
        AnswerHold(const QWindow& window, QRect geometry, std::function<void()> meanwhile)
            : window_(window.winId()), geometry_(geometry), meanwhile_(std::move(meanwhile)) {
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
        ~AnswerHold() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
        bool Held() const { return held_; }

        bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
            if (held_ || type != "xcb_generic_event_t")
                return false;
            const auto* e = static_cast<const xcb_generic_event_t*>(message);
            if ((e->response_type & ~0x80) != XCB_CONFIGURE_NOTIFY)
                return false;
            const auto* c = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
            const bool fromTheManager = (e->response_type & 0x80) != 0;
            if (c->window != window_ || QSize(c->width, c->height) != geometry_.size() ||
                (fromTheManager && QPoint(c->x, c->y) != geometry_.topLeft()) ||
                (!fromTheManager && geometry_.size() == before_))
                return false;
            held_ = true;
            meanwhile_();
            return false;
        }
        void SizeBefore(QSize s) { before_ = s; }

    private:
        WId window_;
        QRect geometry_;
        std::function<void()> meanwhile_;
        QSize before_;
        bool held_ = false;
    };
};

TEST_P(WindowChangedAgainOnADisplay, GoesOnFromWhereCodePutIt) {
    static const ThreeChangesCase cases[] = {
        {"Grown", {{{}, {0, 60}}, {{}, {40, 60}}, {{}, {20, 30}}}},
        {"Moved", {{{40, 0}, {}}, {{0, 40}, {}}, {{25, 25}, {}}}},
        {"GrownThenMoved", {{{}, {50, 50}}, {{-30, -30}, {}}, {{}, {10, 10}}}},
        {"MovedThenShrunk", {{{30, 30}, {}}, {{}, {-40, -40}}, {{-10, 0}, {}}}},
    };
    const QRect screen = area();
    for (const ThreeChangesCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = make({200, 160});
        // Room on every side for each change.
        w->SetBounds(screen.left() + 200, screen.top() + 150, 200, 160);
        w->Show();
        ASSERT_NO_FATAL_FAILURE(WaitSettled(*w));
        EXPECT_EQ(text(bounds(*w)), text(QRect(screen.left() + 200, screen.top() + 150, 200, 160)));
        QWindow& platform = *w->qtWindow()->windowHandle();
        const QPoint offset = w->content()->mapTo(w->qtWindow(), QPoint(0, 0));
        QRect wanted = changed(bounds(*w), c.changes[0]);
        AnswerHold hold(platform, wanted.translated(-offset), [&] {
            wanted = changed(wanted, c.changes[1]);
            apply(*w, c.changes[1]);
        });
        hold.SizeBefore(platform.geometry().size());
        apply(*w, c.changes[0]);
        ASSERT_TRUE(spinUntil([&] { return hold.Held(); }, kDisplayWaitMs))
            << "the window system's answer " << text(wanted.translated(-offset)) << " never came";
        // The late answer is read by now, the second change unanswered or not.
        wanted = changed(wanted, c.changes[2]);
        apply(*w, c.changes[2]);
        EXPECT_EQ(text(bounds(*w)), text(wanted));
        ASSERT_NO_FATAL_FAILURE(WaitSettled(*w));
        EXPECT_EQ(text(bounds(*w)), text(wanted));
        EXPECT_EQ(text(contentOnScreen(*w).value_or(QRect())), text(wanted));
        w->Close();
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, WindowOnADisplay, ::testing::ValuesIn(kFrames),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Frames, WindowGrowingOnADisplay, ::testing::ValuesIn(kFrames),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Frames, WindowChangedAgainOnADisplay, ::testing::ValuesIn(kFrames),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
