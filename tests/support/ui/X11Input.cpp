/*
 * Gives the program's windows pointer and key input through xdotool on an X11 display, and waits
 * until a window stands where it says it does. Input goes to places on the screen, so a test first
 * waits for WaitSettled(), which compares the X server's geometry with the window's own; clicks on
 * a widget are then repeated until the widget has seen one. InputScript runs named steps from a
 * timer, so that input can go on while an earlier step is held inside an open menu. The menu
 * helpers at the end find the shown menu and its rows for such steps.
 */
#include "support/ui/X11Input.h"

#include "runtime/ui/Control.h"
#include "runtime/ui/Window.h"
#include "support/Spin.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtGui/QCursor>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace bm::test {

namespace {

QString number(int n) {
    return QString::number(n);
}

// Whether a widget has had a button release since this was made.
class ReleaseSeen : public QObject {
public:
    // The widget is held in a QPointer because a click may destroy it, a closing dialog's button
    // for one; the destructor then finds null and leaves it alone.
    explicit ReleaseSeen(QWidget* w) : w_(w) { w_->installEventFilter(this); }
    ~ReleaseSeen() override {
        if (w_)
            w_->removeEventFilter(this);
    }
    bool seen = false;

protected:
    // Returns false so that the widget still gets the event. `seen` is never set back: one release
    // counts for the rest of this object's life.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease)
            seen = true;
        return false;
    }

private:
    QPointer<QWidget> w_;
};

} // namespace

// The position is the X server's, moved by the content's offset inside the top-level widget: a
// client area at 100,50 with the content 20 pixels down gives 100,70. The size is the widget's own
// and not the server's. Empty when the server gives no client area.
std::optional<QRect> X11WindowTest::contentOnScreen(const rt::Window& w) const {
    std::optional<QRect> client = x11().clientOf(w.qtWindow()->winId());
    if (!client)
        return client;
    return QRect(client->topLeft() + w.content()->mapTo(w.qtWindow(), QPoint(0, 0)),
                 w.content()->size());
}

std::optional<QRect> X11WindowTest::frameOnScreen(const rt::Window& w) const {
    return x11().frameOf(w.qtWindow()->winId());
}

namespace {

// A window openbox has not framed or placed yet, asked after again and
// again by a test's wait: openbox is woken now and then (a loaded machine
// has seen it leave a window unframed until another event reached it).
void wakeTheManagerNowAndThen() {
    // Static, so all windows and tests share the one limit of a wake per 500 ms, however often a
    // wait asks. The first call wakes at once, as the timer is not yet valid.
    static QElapsedTimer sinceWake;
    if (sinceWake.isValid() && sinceWake.elapsed() < 500)
        return;
    sinceWake.start();
    if (const X11Session* session = X11Session::Current())
        session->WakeManager();
}

} // namespace

// Qt gives the same rectangle for frame and content until it knows of a frame, so a difference
// shows that the window has one. A false answer may also wake the window manager, which makes this
// a question to ask repeatedly.
bool X11WindowTest::Framed(const rt::Window& w) {
    const QWindow* handle = w.qtWindow()->windowHandle();
    if (handle && handle->isExposed() && w.qtWindow()->frameGeometry() != w.qtWindow()->geometry())
        return true;
    wakeTheManagerNowAndThen();
    return false;
}

// Three things have to agree: the content's place with Left and Top, its size with Width and
// Height, and the server's frame with Qt's. An empty optional equals no rectangle, so a window
// without a known frame is not settled.
bool X11WindowTest::Settled(const rt::Window& w) const {
    const QWindow* handle = w.qtWindow()->windowHandle();
    if (!handle || !handle->isExposed()) {
        wakeTheManagerNowAndThen();
        return false;
    }
    const std::optional<QRect> content = contentOnScreen(w);
    return content && content->topLeft() == QPoint(w.Left(), w.Top()) &&
           content->size() == QSize(w.Width(), w.Height()) &&
           frameOnScreen(w) == w.qtWindow()->frameGeometry();
}

void X11WindowTest::WaitSettled(const rt::Window& w) const {
    const auto text = [](const std::optional<QRect>& r) {
        return r ? QString("%1,%2 %3x%4")
                       .arg(r->x())
                       .arg(r->y())
                       .arg(r->width())
                       .arg(r->height())
                       .toStdString()
                 : std::string("not on the screen");
    };
    // The message is put together only after the wait has failed, so it shows where things stood
    // at the end.
    ASSERT_TRUE(spinUntil([&] { return Settled(w); }, kDisplayWaitMs))
        << "content " << text(contentOnScreen(w)) << " frame " << text(frameOnScreen(w))
        << ", the window says " << w.Left() << "," << w.Top() << " frame "
        << text(w.qtWindow()->frameGeometry());
}

void X11WindowTest::pointerTo(QPoint global) const {
    EXPECT_TRUE(x11().xdotool({"mousemove", "--sync", number(global.x()), number(global.y())}));
}

// Buttons have X11's numbers: 1 left, 2 middle, 3 right. Press and release are separate so that a
// test can move the pointer between them, as in a drag.
void X11WindowTest::press(int button) const {
    EXPECT_TRUE(x11().xdotool({"mousedown", number(button)}));
}

void X11WindowTest::release(int button) const {
    EXPECT_TRUE(x11().xdotool({"mouseup", number(button)}));
}

void X11WindowTest::click(int button) const {
    EXPECT_TRUE(x11().xdotool({"click", number(button)}));
}

void X11WindowTest::key(const char* name) const {
    EXPECT_TRUE(x11().xdotool({"key", QString::fromLatin1(name)}));
}

// Sends nothing when the pointer is already there, so repeated clicks on one place need no further
// move.
void X11WindowTest::moveTo(QPoint global) const {
    if (QCursor::pos() != global)
        pointerTo(global);
}

void X11WindowTest::waitShown(const rt::Control& field) const {
    ASSERT_TRUE(spinUntil([&] { return field.widget()->isVisible(); }, kDisplayWaitMs))
        << "the field is not shown";
    // A fatal failure inside WaitSettled() leaves only that method; this check makes it end this
    // one too.
    ASSERT_NO_FATAL_FAILURE(WaitSettled(*field.Window()));
}

// Each attempt works out the widget's centre anew, as the window may have moved, clicks, and gives
// the release 2 seconds to arrive. A release later than that means a second click, so the widget
// should bear being clicked twice.
bool X11WindowTest::clickOn(QWidget* w) const {
    ReleaseSeen released(w);
    return spinUntil(
        [&] {
            moveTo(w->mapToGlobal(w->rect().center()));
            click();
            return spinUntil([&] { return released.seen; }, 2000);
        },
        kDisplayWaitMs);
}

void X11WindowTest::focusByClick(const rt::Control& field) const {
    QWidget* w = field.widget();
    ReleaseSeen released(w);
    // A release alone does not show that the keyboard followed, and the focus may have been there
    // before the click. All three have to hold, the active window included, before keys can be
    // expected to reach the field.
    const auto given = [&] {
        return released.seen && field.HasFocus() && w->window()->isActiveWindow();
    };
    ASSERT_TRUE(spinUntil(
        [&] {
            moveTo(w->mapToGlobal(w->rect().center()));
            click();
            return spinUntil(given, 2000);
        },
        kDisplayWaitMs))
        << "the field never had the keyboard";
}

namespace {

// The 0 asks the server to create the atom if it does not exist yet. The reply belongs to the
// caller and is freed here; without one the result is XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return a;
}

} // namespace

// Asks for the selection as a separate X client would, over a connection of its own. Empty when
// the connection fails, when no answer comes in time, or when the owner gives no text.
std::optional<std::string> X11WindowTest::primarySelection() const {
    const QByteArray display = x11().display().toLocal8Bit();
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    // xcb_connect() returns an object even on failure, and that too has to be given back with
    // xcb_disconnect().
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        ADD_FAILURE() << "no second connection to " << display.constData();
        return std::nullopt;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    // Never shown: it exists so that the answer has a window to be sent to and a property to be
    // stored in.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    const xcb_atom_t property = atom(c, "BM_PRIMARY_READ");
    xcb_convert_selection(c, window, XCB_ATOM_PRIMARY, utf8, property, XCB_CURRENT_TIME);
    // Without the flush the request could stay in xcb's buffer while the loop below waits for its
    // answer.
    xcb_flush(c);

    // The owner may be this very program: its loop runs while the answer
    // is awaited.
    std::optional<std::string> text;
    bool answered = false;
    spinUntil(
        [&] {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
                // The top bit marks an event sent by another client, as this answer is: 159 (31 +
                // 128) becomes 31, SelectionNotify.
                if ((e->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
                    answered = true;
                    const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(e);
                    // No property means that the request was refused or that nobody owns the
                    // selection. It still counts as an answer, so the wait ends and `text` stays
                    // empty.
                    if (notify->property != XCB_ATOM_NONE) {
                        // The 1 deletes the property once it is read. The length counts units of 4
                        // bytes, so at most 4 MiB are fetched and longer text is cut there.
                        xcb_get_property_reply_t* reply = xcb_get_property_reply(
                            c, xcb_get_property(c, 1, window, property, XCB_ATOM_ANY, 0, 1 << 20),
                            nullptr);
                        if (reply)
                            text = std::string(
                                static_cast<const char*>(xcb_get_property_value(reply)),
                                static_cast<std::size_t>(xcb_get_property_value_length(reply)));
                        std::free(reply);
                    }
                }
                std::free(e);
            }
            return answered;
        },
        kDisplayWaitMs);
    xcb_destroy_window(c, window);
    xcb_disconnect(c);
    return text;
}

InputScript::InputScript() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
}

InputScript::~InputScript() = default;

// An empty `ready` lets the step run as soon as its turn comes, and an empty `act` makes it a mere
// wait. Returning the script allows calls to be chained.
InputScript& InputScript::Then(std::string name, std::function<bool()> ready,
                               std::function<void()> act) {
    steps_.push_back({std::move(name), std::move(ready), std::move(act)});
    return *this;
}

void InputScript::Start() {
    timer_.start();
}

// Names the step still to be taken, for a failure message. While an action is running this is
// already the step after it.
std::string InputScript::Waiting() const {
    return Done() ? "nothing" : steps_[next_].name;
}

void InputScript::poll() {
    // A step's action may run a loop of its own (a menu opened by the input
    // it gives), inside which this timer goes on firing: the step is taken
    // before it acts.
    while (!Done() && (!steps_[next_].ready || steps_[next_].ready())) {
        // With step 0 ready, next_ becomes 1 before its action runs, so a tick inside that action
        // tests step 1 and does not start step 0 again. Steps that are ready one after another are
        // all taken in the same tick.
        const Step& step = steps_[next_++];
        if (step.act)
            step.act();
    }
    if (Done())
        timer_.stop();
}

// Null when no popup is open, and also when the open one is not a menu, such as a combo box's
// list.
QMenu* ShownMenu() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu && menu->isVisible() ? menu : nullptr;
}

// The text has to match whole, a mnemonic's "&" included, and the first match wins. The result is
// in screen coordinates, ready for the pointer. Without a match the test is marked as failed and
// the point 0,0 is returned, so the caller goes on.
QPoint RowCentre(QMenu& menu, const std::string& text) {
    for (QAction* a : menu.actions())
        if (a->text().toStdString() == text)
            return menu.mapToGlobal(menu.actionGeometry(a).center());
    ADD_FAILURE() << "no row " << text << " in the menu";
    return {};
}

// Separators are left out, so a position in this list can differ from the one in menu.actions().
std::vector<std::string> RowTexts(QMenu& menu) {
    std::vector<std::string> texts;
    for (QAction* a : menu.actions())
        if (!a->isSeparator())
            texts.push_back(a->text().toStdString());
    return texts;
}

} // namespace bm::test
