#pragma once
#include <QtCore/QProcessEnvironment>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QStringList>

#include <memory>
#include <optional>
#include <string>

class QProcess;

namespace bm::test {

// How long a test waits at most for the window system (a window framed,
// moved, a menu shown): generous, for a loaded machine.
constexpr int kDisplayWaitMs = 60000;

// A display of its own with a window manager on it, for what the offscreen
// platform cannot show: frames the window manager adds after a window is
// shown, a pop-up menu that takes the pointer, input from the window system
// itself. Xvfb runs on a display number it picks itself (-displayfd), openbox
// manages its windows; both are children of the test program (killed with it
// should it crash) and are stopped when the session ends. Programs run on it
// with environment(); xdotool gives it real pointer and keyboard input.
//
// Start it on the main thread, before a QApplication that is to show its
// windows there (see the window tests' main), or from a test of a program it
// starts.
class X11Session {
public:
    // `dpi`: the resolution the server tells its clients (Xvfb -dpi), which
    // the window manager draws its frames' titles at; 0 for Xvfb's own.
    explicit X11Session(QSize screen = QSize(1024, 768), int dpi = 0);
    ~X11Session();
    X11Session(const X11Session&) = delete;
    X11Session& operator=(const X11Session&) = delete;

    // Whether the display and its window manager run; else why not.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // ":N".
    const QString& display() const { return display_; }
    QSize screen() const { return screen_; }
    // `base` with DISPLAY set to this display and the xcb platform.
    QProcessEnvironment environment(QProcessEnvironment base) const;

    // Runs xdotool with `args` on this display and returns what it printed;
    // nothing when it failed (its message goes to the test's log).
    std::optional<std::string> xdotool(const QStringList& args) const;
    // A window as the window system has it, in screen coordinates: its own
    // area (for a Qt window, its client area: menu bar and content), and its
    // frame, with the window manager's frame around it where it has one;
    // nothing when the window is not mapped.
    std::optional<QRect> clientOf(unsigned long window) const;
    std::optional<QRect> frameOf(unsigned long window) const;
    // The visible top-level windows of process `pid` named `name` (xdotool's
    // search, a regular expression), in the order the window system lists them.
    std::vector<unsigned long> windowsOf(qint64 pid, const std::string& name = ".*") const;

    // Stops the window manager where it stands (SIGSTOP) until Resume():
    // what programs ask of it meanwhile waits, unanswered.
    void HoldManager() const;
    void ResumeManager() const;
    // Touches a property of our own on the root window, which openbox
    // watches: a window it left unframed while it was busy is then framed.
    void WakeManager() const;

    // The session the window tests' main started for this test program when
    // it was asked to (BM_X11_SESSION set; BM_X11_SCREEN "1600x1000" and
    // BM_X11_DPI "192" where the entry asks for another screen than 1024 x
    // 768 at Xvfb's resolution), else nullptr; WhyNone() then says why, for
    // the tests to skip with.
    static X11Session* Current();
    static const std::string& WhyNone();
    // Called by the window tests' main before it makes its QApplication.
    static void StartForThisProgram();

private:
    std::optional<std::string> run(const QString& program, const QStringList& args) const;
    // Whether openbox frames a window mapped now (see the .cpp).
    bool framesAWindow() const;

    QSize screen_;
    QString display_;
    std::string error_;
    std::unique_ptr<QProcess> server_;
    std::unique_ptr<QProcess> manager_;
};

} // namespace bm::test
