#include "app/IsolatedHome.h"
#include "app/SecondStart.h"
#include "app/SecondStartCodec.h"
#include "common/InterfaceTexts.h"
#include "support/Spin.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtNetwork/QLocalSocket>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

using app::SecondStart;
using app::SecondStartCodec;
using bm::test::spinUntil;

const QString kProgram = QStringLiteral(BM_BINARY_DIR "/src/brackenmoore");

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

    // Starts the first copy and waits until it listens for second starts.
    void startFirst() {
        first = std::make_unique<QProcess>();
        QObject::connect(first.get(), &QProcess::readyReadStandardError,
                         [this] { firstErrors += first->readAllStandardError(); });
        first->start(kProgram, {});
        ASSERT_TRUE(first->waitForStarted(10000));
        ASSERT_TRUE(spinUntil(
            [] { return QFile::exists(QString::fromStdString(SecondStart::SocketPath())); }, 30000))
            << firstErrors.toStdString();
    }

    struct Run {
        int exitCode = -1;
        std::string errors;
    };
    static Run run(const QStringList& args) {
        QProcess p;
        p.start(kProgram, args);
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardError().toStdString()};
    }

    bool firstSaw(const std::string& text) {
        return spinUntil([&] { return firstErrors.contains(text.c_str()); }, 30000);
    }

    // What the running copy answers to raw bytes ('\0': it closed without an
    // answer).
    static char rawHandOff(const std::string& bytes) {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(SecondStart::SocketPath()));
        EXPECT_TRUE(socket.waitForConnected(10000));
        socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
        EXPECT_TRUE(spinUntil([&] {
            return socket.bytesAvailable() > 0 || socket.state() == QLocalSocket::UnconnectedState;
        }));
        char answer = 0;
        socket.read(&answer, 1);
        return answer;
    }

    app_test::IsolatedHome home;
    std::unique_ptr<QProcess> first;
    QByteArray firstErrors;
};

TEST_F(ProgramProcessTest, ASecondStartHandsItsURLToTheRunningCopyAndExits) {
    startFirst();
    // The messages are handled in order; the web extraction, not built yet,
    // names its URL on the diagnostic output once the window has opened.
    const Run second = run({"--uasw", "http://127.0.0.1/a", "--extu", "http://127.0.0.1/e"});
    EXPECT_EQ(second.exitCode, 0) << second.errors;
    EXPECT_TRUE(firstSaw("not started: http://127.0.0.1/e")) << firstErrors.toStdString();
    EXPECT_FALSE(firstErrors.contains("not opened")) << firstErrors.toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(ProgramProcessTest, RefusedRecordsLeaveTheRunningCopyServing) {
    startFirst();
    struct Bad {
        const char* name;
        std::string bytes;
    };
    const Bad bad[] = {
        {"oversized", std::string("\x00\x01\x00\x01", 4) + std::string(65537, 'a')},
        {"unknown verb", SecondStartCodec::Encode({"quit", "now"}) + SecondStartCodec::EncodeEnd()},
        {"control character", SecondStartCodec::Encode({"uasw", "http://127.0.0.1/x\r\nmore"}) +
                                  SecondStartCodec::EncodeEnd()},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(rawHandOff(b.bytes), 'R');
        EXPECT_EQ(first->state(), QProcess::Running);
    }
    const Run refused = run({"--uamw", QStringLiteral("http://127.0.0.1/c\x01")});
    EXPECT_EQ(refused.exitCode, 1) << refused.errors;
    const Run second = run({"--extu", "http://127.0.0.1/b"});
    EXPECT_EQ(second.exitCode, 0) << second.errors;
    EXPECT_TRUE(firstSaw("not started: http://127.0.0.1/b")) << firstErrors.toStdString();
    EXPECT_FALSE(firstErrors.contains("http://127.0.0.1/x")) << firstErrors.toStdString();
    EXPECT_FALSE(firstErrors.contains("http://127.0.0.1/c")) << firstErrors.toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(ProgramProcessTest, BadArgumentsEndTheStartWithUsage) {
    const Run r = run({"--uasw"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.errors.find("usage: brackenmoore"), std::string::npos) << r.errors;
}

struct LockCase {
    const char* name;
    bool needsNonRoot;
};

class LockedStartTest : public ProgramProcessTest,
                        public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockedStartTest, ShowsTheStartupErrorAndExitsNonZero) {
    const LockCase& c = GetParam();
    if (c.needsNonRoot && ::getuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    const rt::FolderItem folder = home.SettingsFolder();
    if (c.needsNonRoot) {
        ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
        ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(folder.Path().string()),
                                          QFile::ReadOwner | QFile::ExeOwner));
    } else {
        std::ofstream(folder.Path()) << "a file where the folder belongs";
    }
    const Run r = run({"--uasw", "http://127.0.0.1/a"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.errors.find(S_ErrorText::Error_Startup()), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find("not opened"), std::string::npos) << "nothing ran after the error";
    if (c.needsNonRoot)
        QFile::setPermissions(QString::fromStdString(folder.Path().string()),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

const LockCase kLockCases[] = {{"AFileWhereTheFolderBelongs", false}, {"AReadOnlyFolder", true}};

INSTANTIATE_TEST_SUITE_P(App, LockedStartTest, ::testing::ValuesIn(kLockCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
