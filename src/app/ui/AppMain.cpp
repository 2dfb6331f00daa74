#include "app/AppMain.h"

#include "app/App.h"
#include "app/CommandLine.h"
#include "app/ProgramHooks.h"
#include "app/SecondStart.h"
#include "app/SecondStartCodec.h"
#include "app/ui/AppMenuBar.h"
#include "app/ui/AppWindowFactory.h"
#include "app/ui/QuitOnLastWindow.h"
#include "extract/Renban.h"
#include "runtime/ui/Keyboard.h"

#include <QtCore/QDir>
#include <QtCore/QtDebug>
#include <QtWidgets/QApplication>

#include <cstdio>

namespace app {

int AppMain(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brackenmoore"));
    QApplication::setOrganizationName(QStringLiteral("Brackenmoore"));
    QApplication::setQuitOnLastWindowClosed(false);

    std::vector<std::string> args;
    const QStringList qargs = QCoreApplication::arguments();
    for (qsizetype i = 1; i < qargs.size(); ++i)
        args.push_back(qargs[i].toStdString());
    const CommandLine::Result command = CommandLine::Parse(args, QDir::currentPath().toStdString());
    if (!command.error.empty()) {
        std::fprintf(stderr, "brackenmoore: %s\n%s\n", command.error.c_str(), CommandLine::Usage());
        return 2;
    }

    // What the running copy would refuse, this start refuses as well.
    for (const SecondStartMessage& m : command.messages) {
        const std::string reason = SecondStartCodec::Check(m);
        if (!reason.empty()) {
            std::fprintf(stderr, "brackenmoore: %s: %s\n", m.verb.c_str(), reason.c_str());
            return 1;
        }
    }

    switch (SecondStart::SendToRunning(command.messages)) {
    case SecondStart::Handoff::Delivered:
        return 0;
    case SecondStart::Handoff::Refused:
        std::fprintf(stderr, "brackenmoore: the running copy refused the arguments\n");
        return 1;
    case SecondStart::Handoff::NoRunningCopy:
        break;
    }

    SecondStart bridge;
    if (!bridge.Listen())
        qWarning("brackenmoore: cannot listen on %s; a second start will run on its own",
                 SecondStart::SocketPath().c_str());

    // The menu bar exists before any window, so that every window shows it.
    AppMenuBar menus;
    AppWindowFactory factory;
    ProgramHooks hooks;
    InstallSubsystemHooks();
    // Holding Shift while URLs arrive inverts the sequence-expansion setting.
    Renban::SetShiftKeyReader([] { return rt::Keyboard::AsyncShiftKey(); });
    App application(factory, hooks, menus);
    menus.Attach(application);
    application.Terminate = [](int code) {
        QCoreApplication::exit(code);
    };
    bridge.Received = [&application](const SecondStartMessage& m) {
        application.Receive(m);
    };
    bridge.Refused = [](const std::string& reason) {
        qWarning("brackenmoore: refused a message of a second start: %s", reason.c_str());
    };
    for (const SecondStartMessage& m : command.messages)
        application.Receive(m);

    if (!application.Event_Open())
        return 1;
    QuitOnLastWindow quitOnLastWindow(application);
    return QApplication::exec();
}

} // namespace app
