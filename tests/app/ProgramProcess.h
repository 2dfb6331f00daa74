#pragma once
#include "app/DriverClient.h"
#include "app/IsolatedHome.h"
#include "app/SecondStart.h"
#include "runtime/FolderItem.h"
#include "runtime/Text.h"
#include "settings/PrefFile.h"
#include "support/Spin.h"
#include "support/X11Session.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtNetwork/QLocalSocket>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace app_test {

inline const QString kProgram = QStringLiteral(BM_BINARY_DIR "/src/brackenmoore");

// The built program, run as the user would run it, in a home of its own on
// the offscreen platform.
class ProgramProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::exists(kProgram))
            << "build the program first: " << kProgram.toStdString();
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    void TearDown() override {
        if (first && first->state() != QProcess::NotRunning) {
            first->kill();
            first->waitForFinished(10000);
        }
    }

    // The environment of every copy: the isolated home, and the trace of
    // what the running copy takes on.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BRACKENMOORE_SECOND_START_TRACE", QString::fromStdString(tracePath()));
        if (driven)
            DriverClient::AddTo(env, driverPath());
        return display ? display->environment(env) : env;
    }
    std::string tracePath() const { return home.root + "/trace.txt"; }
    // Where the window driver of a driven copy listens.
    std::string driverPath() const { return home.root + "/driver.sock"; }
    std::string traced() const {
        std::ifstream in(tracePath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Starts the first copy and waits until it listens for second starts.
    void startFirst(const QStringList& args = {}) {
        first = std::make_unique<QProcess>();
        first->setProcessEnvironment(environment());
        QObject::connect(first.get(), &QProcess::readyReadStandardError,
                         [this] { firstErrors += first->readAllStandardError(); });
        if (firstChildSetup)
            first->setChildProcessModifier(firstChildSetup);
        first->start(program, args);
        ASSERT_TRUE(first->waitForStarted(10000));
        ASSERT_TRUE(bm::test::spinUntil(
            [] { return QFile::exists(QString::fromStdString(app::SecondStart::SocketPath())); },
            30000))
            << firstErrors.toStdString();
    }

    struct Run {
        int exitCode = -1;
        std::string errors;
    };
    Run run(const QStringList& args) const {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardError().toStdString()};
    }

    bool firstSaw(const std::string& text) {
        return bm::test::spinUntil([&] { return firstErrors.contains(text.c_str()); }, 30000);
    }

    // What the running copy answers to raw bytes ('\0': it closed without an
    // answer).
    static char rawHandOff(const std::string& bytes) {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(app::SecondStart::SocketPath()));
        EXPECT_TRUE(socket.waitForConnected(10000));
        socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
        EXPECT_TRUE(bm::test::spinUntil([&] {
            return socket.bytesAvailable() > 0 || socket.state() == QLocalSocket::UnconnectedState;
        }));
        char answer = 0;
        socket.read(&answer, 1);
        return answer;
    }

    // Writes the settings file before the first start: items start by
    // themselves, into `downloads`, one right after another, and each is
    // noted in the history's backup file; then `lines`.
    void writeSettings(const std::string& downloads, const std::string& lines) {
        const rt::FolderItem settings = home.SettingsFolder();
        ASSERT_TRUE(settings.Directory() || rt::FolderItem(settings).CreateAsFolder());
        std::ofstream(settings.Child(PrefFile::kFileName).Path())
            << "AutoDL=1\nDLFolder=" << downloads << "\nLog_kiroku=1\nDownloadInterval=0\n"
            << lines;
    }

    // Runs the program from a folder of its own in the home (a hard link to
    // the built one), so that what lies beside it (the user scripts' folder
    // "Script") is this test's alone. Returns that folder.
    std::string ownProgramFolder() {
        const std::string folder = home.root + "/app";
        EXPECT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        const std::string linked = folder + "/brackenmoore";
        if (::link(kProgram.toLocal8Bit().constData(), linked.c_str()) != 0) {
            EXPECT_TRUE(QFile::copy(kProgram, QString::fromStdString(linked)));
        }
        program = QString::fromStdString(linked);
        return folder;
    }

    // Starts the first copy as the user would meet it, its windows worked by
    // the window driver, which `driver` is connected to: nothing starts by
    // itself, no window but those the test opens, no list kept at closing;
    // then the settings' `lines`.
    void startDriven(DriverClient& driver, const std::string& lines = "") {
        const rt::FolderItem settings = home.SettingsFolder();
        ASSERT_TRUE(settings.Directory() || rt::FolderItem(settings).CreateAsFolder());
        std::ofstream(settings.Child(PrefFile::kFileName).Path(), std::ios::app)
            << "AutoDL=0\nDLFolder=" << home.root << "/downloads\nKidou_MainWindow=1\n"
            << "kidou_DropWindow=0\nMDLwindowListSave=0\nSDLwindowListSave=0\n"
            << lines;
        driven = true;
        startFirst();
        ASSERT_TRUE(driver.Connect(driverPath())) << firstErrors.toStdString();
    }

    app_test::IsolatedHome home;
    // The display the copies show their windows on, where a test gives one;
    // else the offscreen platform.
    const bm::test::X11Session* display = nullptr;
    // Run in the first copy's process before the program starts (only calls
    // that are safe after fork: setrlimit and the like).
    std::function<void()> firstChildSetup;
    QString program = kProgram;
    // The copies load the window driver (startDriven).
    bool driven = false;
    std::unique_ptr<QProcess> first;
    QByteArray firstErrors;
};

// The settings folder's "CustomHeader": the default set first, then a set
// named `name` with slots 0 to 3 and the free text on (line breaks stored as
// Chr(2)).
inline std::string CustomHeaderSets(const std::string& name, const std::string& freeText) {
    const std::string sep = "\x01";
    std::string set = name;
    const char* const fixedSlots[] = {"User-Agent: [ User Setting ]", "Referer: [ User Setting ]",
                                      "Accept: */*", "Accept-Language: ja,en-us"};
    for (const char* s : fixedSlots)
        set += sep + "1" + sep + s;
    for (int k = 4; k < 7; ++k)
        set += sep + "0" + sep;
    set += sep + "1" + sep + rt::ReplaceAllB(freeText, "\r\n", "\x02");
    return "\n" + set + "\n";
}

} // namespace app_test
