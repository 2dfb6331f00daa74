#include "app/AppMain.h"

#include "app/App.h"
#include "app/CommandLine.h"
#include "app/ProgramHooks.h"
#include "app/QtTranslation.h"
#include "app/QuitSignals.h"
#include "app/SecondStart.h"
#include "app/SecondStartCodec.h"
#include "app/StartLock.h"
#include "app/ui/AppMenuBar.h"
#include "app/ui/AppWindowFactory.h"
#include "app/ui/QuitOnLastWindow.h"
#include "extract/Renban.h"
#include "runtime/Thread.h"
#include "runtime/ui/Keyboard.h"
#include "runtime/ui/Window.h"
#include "transfer/FileJointThread.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QtDebug>
#include <QtGui/QSessionManager>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <memory>
#include <optional>

namespace app {

namespace {

void nameTheApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("Brackenmoore"));
    QCoreApplication::setOrganizationName(QStringLiteral("Brackenmoore"));
}

// With BRACKENMOORE_SECOND_START_TRACE naming a file, the running copy
// appends to it one line for each message it takes on ("verb TAB argument")
// and one for each time a second start brought it forward ("forward" and the
// number of windows shown): the only way to watch the hand-over from outside
// while no window of the program takes the URLs.
void trace(const std::string& line) {
    static const QString path = qEnvironmentVariable("BRACKENMOORE_SECOND_START_TRACE");
    if (path.isEmpty())
        return;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(QByteArray::fromStdString(line + "\n"));
}

// With BRACKENMOORE_JOIN_HOLD set to "<n> <file>", a split download's join
// stops once it has appended its n-th segment: the running copy makes the
// file and waits there, its event loop turning on (a quit, a stop go on
// meanwhile), until the file is removed. The program's tests end the program
// there, by its quit or outright, to see what the next copy makes of what
// the join left.
void holdJoinsWhereAsked() {
    const QString value = qEnvironmentVariable("BRACKENMOORE_JOIN_HOLD");
    const qsizetype space = value.indexOf(' ');
    if (space <= 0)
        return;
    bool number = false;
    const int nth = value.left(space).toInt(&number);
    const QString path = value.mid(space + 1);
    if (!number || nth < 1 || path.isEmpty())
        return;
    FileJointThread::SetPointHook([nth, path, appended = 0](FileJointThread::Point point) mutable {
        if (point != FileJointThread::Point::SegmentAppended || ++appended != nth)
            return;
        QFile held(path);
        if (!held.open(QIODevice::WriteOnly))
            return;
        held.close();
        while (QFile::exists(path))
            rt::sleepCurrent(10);
    });
}

int shownWindows() {
    int shown = 0;
    for (int i = 0; i < rt::WindowCount(); ++i)
        shown += rt::WindowAt(i)->Visible() ? 1 : 0;
    return shown;
}

enum class Decision { HandedOver, RunHere, Failed };

// The half of the start that needs no display: understands the arguments
// and, when a copy runs, hands them over. On RunHere the start lock is held
// (when it could be had), so that no other start can become the running copy
// before this one listens.
Decision decide(int argc, char** argv, StartLock& lock, CommandLine::Result& command,
                int& exitCode) {
    int coreArgc = argc;
    QCoreApplication core(coreArgc, argv);
    nameTheApplication();
    std::vector<std::string> args;
    const QStringList qargs = QCoreApplication::arguments();
    for (qsizetype i = 1; i < qargs.size(); ++i)
        args.push_back(qargs[i].toStdString());
    command =
        CommandLine::Parse(CommandLine::WithoutQtOptions(args), QDir::currentPath().toStdString());
    if (!command.error.empty()) {
        std::fprintf(stderr, "brackenmoore: %s\n%s\n", command.error.c_str(), CommandLine::Usage());
        exitCode = 2;
        return Decision::Failed;
    }
    // What the running copy would refuse, this start refuses as well.
    for (const SecondStartMessage& m : command.messages) {
        const std::string reason = SecondStartCodec::Check(m);
        if (!reason.empty()) {
            std::fprintf(stderr, "brackenmoore: %s: %s\n", m.verb.c_str(), reason.c_str());
            exitCode = 1;
            return Decision::Failed;
        }
    }
    if (const std::string reason = SecondStartCodec::CheckBatch(command.messages);
        !reason.empty()) {
        std::fprintf(stderr, "brackenmoore: %s\n", reason.c_str());
        exitCode = 1;
        return Decision::Failed;
    }
    if (!lock.Acquire())
        qWarning("brackenmoore: cannot hold %s; starting without it",
                 StartLock::LockPath().c_str());
    std::string reason;
    // Generous: a copy that has just become the running one answers only once
    // its start-up is over, which a busy machine can draw out.
    switch (SecondStart::SendToRunning(command.messages, 20000, &reason)) {
    case SecondStart::Handoff::Delivered:
        exitCode = 0;
        return Decision::HandedOver;
    case SecondStart::Handoff::Refused:
        std::fprintf(stderr, "brackenmoore: %s\n", reason.c_str());
        exitCode = 1;
        return Decision::Failed;
    case SecondStart::Handoff::NoRunningCopy:
        break;
    }
    return Decision::RunHere;
}

} // namespace

int AppMain(int argc, char** argv) {
    StartLock lock;
    CommandLine::Result command;
    int exitCode = 0;
    if (decide(argc, argv, lock, command, exitCode) != Decision::RunHere)
        return exitCode;

    QApplication qapp(argc, argv);
    nameTheApplication();
    InstallQtTranslation(qapp);
    QApplication::setQuitOnLastWindowClosed(false);
    // Caught from before the socket is there, so that a copy that others can
    // find never ends on a signal without its orderly quit; the quit waits
    // for the event loop, which start-up does not run.
    QuitSignals quitSignals;

    SecondStart bridge;
    if (!bridge.Listen())
        qWarning("brackenmoore: cannot listen on %s; a second start will run on its own",
                 SecondStart::SocketPath().c_str());
    lock.Release();

    // The menu bar exists before any window, so that every window shows it.
    AppMenuBar menus;
    AppWindowFactory factory;
    ProgramHooks hooks;
    InstallSubsystemHooks();
    holdJoinsWhereAsked();
    // Holding Shift while URLs arrive inverts the sequence-expansion setting.
    Renban::SetShiftKeyReader([] { return rt::Keyboard::AsyncShiftKey(); });
    App application(factory, hooks, menus);
    menus.Attach(application);
    application.Terminate = [&bridge](int code) {
        // From here a second start finds no copy and runs on its own.
        bridge.Close();
        QCoreApplication::exit(code);
    };
    auto receive = [&application](const SecondStartMessage& m) {
        trace(m.verb + "\t" + m.argument);
        application.Receive(m);
    };
    bridge.Received = receive;
    bridge.Activated = [&application] {
        application.BringForward();
        trace("forward\t" + std::to_string(shownWindows()));
    };
    bridge.Refused = [](const std::string& reason) {
        qWarning("brackenmoore: refused a message of a second start: %s", reason.c_str());
    };
    for (const SecondStartMessage& m : command.messages)
        receive(m);

    // Signals and the end of the session take the Quit menu's path, so that
    // the windows close, the backup log goes and the settings are written.
    quitSignals.Received = [&application](int) {
        application.Quit();
    };
    QObject::connect(&qapp, &QGuiApplication::commitDataRequest, &qapp,
                     [&application](QSessionManager&) { application.Quit(); });
    QObject::connect(&qapp, &QCoreApplication::aboutToQuit, &qapp, [&application, &bridge] {
        // The loop ends without the quit (a session manager that did not ask
        // first): the settings are still saved, whatever the windows say.
        if (!application.HasQuit() && application.p_OpenCheck)
            application.Event_CancelClose();
        bridge.Close();
    });

    if (!application.Event_Open())
        return 1;
    // A signal taken by a dialog's loop during start-up has quit already.
    if (application.HasQuit())
        return 0;
    QuitOnLastWindow quitOnLastWindow(application);
    application.EnsureWindow();
    return QApplication::exec();
}

} // namespace app
