#pragma once
#include "support/X11Session.h"

#include <QtCore/QPoint>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace rt {
class Control;
class Window;
} // namespace rt

namespace bm::test {

// Window tests on the display of their own that the tests' main started
// (files named *X11Test.cpp); they skip, saying why, where it could not
// start.
class X11WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!X11Session::Current())
            GTEST_SKIP() << X11Session::WhyNone();
    }
    X11Session& x11() const { return *X11Session::Current(); }

    // The window's content area and whole frame as the window system has
    // them, in screen coordinates; nothing while it is not mapped.
    std::optional<QRect> contentOnScreen(const rt::Window& w) const;
    std::optional<QRect> frameOnScreen(const rt::Window& w) const;
    // Whether the window system has the window framed by the window manager
    // (its frame around it) and the window knows its frame.
    static bool Framed(const rt::Window& w);
    // The window shown and standing where it says it stands: the window
    // system has the content where Left and Top say, at its size, and the
    // frame the window knows (the window manager's around it, if any). Waited for, failing the test
    // after kDisplayWaitMs with what each side has.
    bool Settled(const rt::Window& w) const;
    void WaitSettled(const rt::Window& w) const;

    // Real input through the window system, as a person gives it: the
    // pointer moved to a point of the screen, button 1 (or `button`) pressed,
    // released, clicked, a key typed. Each returns once the X server has it;
    // the program sees it when its event loop runs.
    void pointerTo(QPoint global) const;
    void press(int button = 1) const;
    void release(int button = 1) const;
    void click(int button = 1) const;
    void key(const char* name) const;

    // The pointer moved to `global`, unless it stands there already (a move
    // that moves nothing is never seen done).
    void moveTo(QPoint global) const;
    // A click on the widget, taken whole by it (its release seen): the
    // window manager may still move a window it has just framed, so a click
    // the widget never saw is made again where the widget is now. False
    // when none reached it within the display wait.
    bool clickOn(QWidget* w) const;
    // The field given the keyboard as a user gives it: a click on it, taken
    // whole (the release seen) before the test goes on. The window manager
    // may still move a window it has just framed (or give the keyboard
    // late): a click that missed is made again where the field is now.
    void focusByClick(const rt::Control& field) const;
    // The field shown and its window settled where it says it stands.
    void waitShown(const rt::Control& field) const;

    // What another program on the display gets when it asks for the primary
    // selection (what a middle click pastes) as UTF-8 text, asked through a
    // connection of its own while this program's event loop runs to answer;
    // nothing when no one holds it or no answer came.
    std::optional<std::string> primarySelection() const;
};

// Steps of input that go on while the code under test runs an event loop
// of its own (a pop-up menu's): each step waits for its condition, checked
// from whichever event loop runs, then acts. Start() and spin until Done().
class InputScript {
public:
    InputScript();
    ~InputScript();
    InputScript(const InputScript&) = delete;
    InputScript& operator=(const InputScript&) = delete;

    InputScript& Then(std::string name, std::function<bool()> ready, std::function<void()> act);
    void Start();
    bool Done() const { return next_ >= steps_.size(); }
    // The step waited for, for a failure message.
    std::string Waiting() const;

private:
    struct Step {
        std::string name;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    void poll();

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    QTimer timer_;
};

// The last place the pointer was seen moving over a pop-up menu, while one
// is alive.
class MenuMoves : public QObject {
public:
    MenuMoves() { qApp->installEventFilter(this); }
    ~MenuMoves() override { qApp->removeEventFilter(this); }
    std::optional<QPoint> last;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::MouseMove && qobject_cast<QMenu*>(o))
            last = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
        return false;
    }
};

// The pop-up menu on the screen now (Qt's active pop-up), or nullptr.
QMenu* ShownMenu();
// The screen centre of the row of `menu` whose text is `text`.
QPoint RowCentre(QMenu& menu, const std::string& text);
// The texts of `menu`'s rows, separators left out.
std::vector<std::string> RowTexts(QMenu& menu);

} // namespace bm::test
