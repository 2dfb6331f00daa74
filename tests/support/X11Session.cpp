#include "support/X11Session.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

namespace bm::test {

namespace {

constexpr int kStartLimitMs = 20000;

// Children that die with the test program, as the test servers do.
void dieWithParent(QProcess& p) {
    const pid_t parent = ::getpid();
    p.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
    });
}

void stop(std::unique_ptr<QProcess>& p) {
    if (!p)
        return;
    if (p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    p.reset();
}

// Reads `p`'s output until `done` holds for what came so far, within
// `limitMs`; blocking, so that it serves before any event loop exists.
template <typename P>
bool readUntil(QProcess& p, QByteArray& seen, P done, qint64 limitMs = kStartLimitMs) {
    QElapsedTimer t;
    t.start();
    while (!done(seen) && t.elapsed() < limitMs) {
        if (p.state() == QProcess::NotRunning && p.bytesAvailable() == 0)
            break;
        p.waitForReadyRead(static_cast<int>(limitMs - t.elapsed()));
        seen += p.readAllStandardOutput();
    }
    return done(seen);
}

X11Session*& current() {
    static X11Session* session = nullptr;
    return session;
}

std::string& whyNone() {
    static std::string why = "this test program was not asked for a display of its own "
                             "(BM_X11_SESSION unset)";
    return why;
}

} // namespace

X11Session::X11Session(QSize screen, int dpi) : screen_(screen) {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()) {
        error_ = "Xvfb is not installed (scripts/install-deps.sh installs it)";
        return;
    }
    for (const char* tool : {"openbox", "xdotool", "xprop", "xwininfo", "xev"})
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            error_ = std::string(tool) + " is not installed (scripts/install-deps.sh installs it)";
            return;
        }
    server_ = std::make_unique<QProcess>();
    dieWithParent(*server_);
    server_->setProcessChannelMode(QProcess::SeparateChannels);
    server_->setStandardErrorFile(QProcess::nullDevice());
    // -displayfd: the server takes the first free display number and writes
    // it, once it accepts connections, to its standard output.
    QStringList arguments{"-displayfd",
                          "1",
                          "-screen",
                          "0",
                          QString("%1x%2x24").arg(screen.width()).arg(screen.height()),
                          "-nolisten",
                          "tcp",
                          "-noreset"};
    if (dpi > 0)
        arguments << "-dpi" << QString::number(dpi);
    server_->start("Xvfb", arguments);
    QByteArray out;
    if (!server_->waitForStarted(10000) ||
        !readUntil(*server_, out, [](const QByteArray& s) { return s.contains('\n'); })) {
        error_ =
            "Xvfb did not start: " + server_->errorString().toStdString() + " " + out.toStdString();
        stop(server_);
        return;
    }
    display_ = ":" + QString::fromLatin1(out.trimmed());

    manager_ = std::make_unique<QProcess>();
    dieWithParent(*manager_);
    manager_->setProcessEnvironment(environment(QProcessEnvironment::systemEnvironment()));
    manager_->setStandardOutputFile(QProcess::nullDevice());
    manager_->setStandardErrorFile(QProcess::nullDevice());
    manager_->start("openbox", {"--sm-disable"});
    if (!manager_->waitForStarted(10000)) {
        error_ = "openbox did not start: " + manager_->errorString().toStdString();
        stop(manager_);
        stop(server_);
        return;
    }
    // The manager announces itself on the root window once it manages
    // windows; xprop -spy prints the root's properties as they are, then
    // each change (the property is not named: its name may not exist yet).
    QProcess spy;
    spy.setProcessEnvironment(environment(QProcessEnvironment::systemEnvironment()));
    // Line-buffered: to a pipe, xprop would otherwise keep its lines.
    spy.start("stdbuf", {"-oL", "xprop", "-root", "-spy", "-notype"});
    QByteArray announced;
    const bool managed =
        spy.waitForStarted(10000) && readUntil(spy, announced, [](const QByteArray& s) {
            return s.contains("_NET_SUPPORTING_WM_CHECK: window id");
        });
    spy.kill();
    spy.waitForFinished(5000);
    if (!managed || !framesAWindow()) {
        error_ = "openbox did not take over the display " + display_.toStdString();
        stop(manager_);
        stop(server_);
    }
}

bool X11Session::framesAWindow() const {
    // openbox announces itself before its event loop runs; a window mapped
    // meanwhile may wait, unframed and unshown, until some later event
    // reaches openbox (seen on a loaded machine: a test's first window never
    // shown). A probe window is mapped and waited for until openbox has put
    // it in its frame (reparented it); while it waits, a property of our own
    // on the root window, which openbox watches, is touched to wake it.
    QProcess probe;
    probe.setProcessEnvironment(environment(QProcessEnvironment::systemEnvironment()));
    probe.start("stdbuf", {"-oL", "xev", "-event", "structure", "-name", "bm-x11-probe"});
    if (!probe.waitForStarted(10000))
        return false;
    QByteArray events;
    const auto framed = [](const QByteArray& s) {
        return s.contains("ReparentNotify");
    };
    QElapsedTimer t;
    t.start();
    while (!readUntil(probe, events, framed, 500) && t.elapsed() < kStartLimitMs &&
           probe.state() == QProcess::Running)
        WakeManager();
    probe.kill();
    probe.waitForFinished(5000);
    return framed(events);
}

X11Session::~X11Session() {
    stop(manager_);
    stop(server_);
}

QProcessEnvironment X11Session::environment(QProcessEnvironment base) const {
    base.insert("DISPLAY", display_);
    base.insert("QT_QPA_PLATFORM", "xcb");
    base.remove("WAYLAND_DISPLAY");
    return base;
}

std::optional<std::string> X11Session::run(const QString& program, const QStringList& args) const {
    QProcess p;
    p.setProcessEnvironment(environment(QProcessEnvironment::systemEnvironment()));
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s %s: %s\n", qPrintable(program), qPrintable(args.join(' ')),
                     p.readAllStandardError().constData());
        return std::nullopt;
    }
    return p.readAllStandardOutput().toStdString();
}

std::optional<std::string> X11Session::xdotool(const QStringList& args) const {
    return run("xdotool", args);
}

std::optional<QRect> X11Session::clientOf(unsigned long window) const {
    const std::optional<std::string> info = run("xwininfo", {"-id", QString::number(window)});
    if (!info || info->find("IsViewable") == std::string::npos)
        return std::nullopt;
    auto field = [&](const char* name) {
        const QRegularExpression re(QString::fromLatin1(name) + ":\\s*(-?\\d+)");
        return re.match(QString::fromStdString(*info)).captured(1).toInt();
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                 field("Height"));
}

std::optional<QRect> X11Session::frameOf(unsigned long window) const {
    std::optional<QRect> r = clientOf(window);
    if (!r)
        return r;
    // left, right, top, bottom.
    const std::optional<std::string> extents =
        run("xprop", {"-id", QString::number(window), "-notype", "_NET_FRAME_EXTENTS"});
    const QRegularExpression numbers("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)");
    const QRegularExpressionMatch m = numbers.match(QString::fromStdString(extents.value_or("")));
    if (m.hasMatch())
        r->adjust(-m.captured(1).toInt(), -m.captured(3).toInt(), m.captured(2).toInt(),
                  m.captured(4).toInt());
    return r;
}

std::vector<unsigned long> X11Session::windowsOf(qint64 pid, const std::string& name) const {
    std::vector<unsigned long> ids;
    QProcess p;
    p.setProcessEnvironment(environment(QProcessEnvironment::systemEnvironment()));
    // --all: windows that meet every condition (xdotool's default is any).
    // No match is an exit code of 1 with nothing printed.
    p.start("xdotool", {"search", "--all", "--onlyvisible", "--pid", QString::number(pid), "--name",
                        QString::fromStdString(name)});
    if (!p.waitForFinished(30000))
        return ids;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            ids.push_back(line.trimmed().toULong());
    return ids;
}

void X11Session::WakeManager() const {
    run("xprop", {"-root", "-f", "_BM_TEST_WAKE", "8s", "-set", "_BM_TEST_WAKE", "1"});
}

void X11Session::HoldManager() const {
    if (manager_)
        ::kill(static_cast<pid_t>(manager_->processId()), SIGSTOP);
}

void X11Session::ResumeManager() const {
    if (manager_)
        ::kill(static_cast<pid_t>(manager_->processId()), SIGCONT);
}

X11Session* X11Session::Current() {
    return current();
}

const std::string& X11Session::WhyNone() {
    return whyNone();
}

void X11Session::StartForThisProgram() {
    if (qEnvironmentVariableIsEmpty("BM_X11_SESSION") || current())
        return;
    // Lives as long as the program: the QApplication made after it keeps
    // its connection to the display until the end.
    QSize screen(1024, 768);
    if (const QStringList size = qEnvironmentVariable("BM_X11_SCREEN").split('x');
        size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0)
        screen = QSize(size[0].toInt(), size[1].toInt());
    static X11Session session(screen, qEnvironmentVariableIntValue("BM_X11_DPI"));
    if (!session.ok()) {
        whyNone() = "no display of its own: " + session.error();
        return;
    }
    current() = &session;
    qputenv("DISPLAY", session.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
}

} // namespace bm::test
