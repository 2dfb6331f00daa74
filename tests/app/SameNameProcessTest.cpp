#include "app/IsolatedHome.h"
#include "app/ProgramProcess.h"
#include "settings/PrefFile.h"
#include "support/ChildProcesses.h"
#include "support/HalfWayServer.h"
#include "support/ItemEndings.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"
#include "support/VersionedFile.h"

#include <QtCore/QFile>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using bm::test::spinUntil;

// Through the program itself: a second start hands the single-download window
// a URL whose file is already in the download folder, under the policy that
// overwrites it, with splitting on (the probe runs first) or off. The server
// announces 100,000 bytes and closes after 50,000 every time: the item fails
// after its retry, the user's file stays as it was and no part is left under
// a numbered name.
class OverwrittenFileProcess : public app_test::ProgramProcessTest,
                               public ::testing::WithParamInterface<int /*bunkatuDL*/> {};

TEST_P(OverwrittenFileProcess, KeepsTheOldFileWhenTheDownloadFails) {
    const std::string downloads = home.root + "/downloads";
    ASSERT_TRUE(rt::FolderItem(downloads).CreateAsFolder());
    ASSERT_TRUE(bm::test::writeFileBytes(downloads + "/f.bin", "the user's file"));
    bm::test::ScriptedServer server;
    server.setDefaultCase(bm::test::ClosesHalfWay());
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/f.bin";

    writeSettings(downloads, "SameFileName=2\nRetry=1\nReTryTimerTicks=100\nbunkatuDL=" +
                                 std::to_string(GetParam()) + "\n");
    startFirst();
    EXPECT_EQ(run({"--uasw", QString::fromStdString(url)}).exitCode, 0);

    const std::string history = home.root + "/home/Documents/Brackenmoore/logs/backuplog.txt";
    ASSERT_TRUE(spinUntil(
        [&] { return bm::test::readFileBytes(history).find("\tError ") != std::string::npos; },
        60000))
        << bm::test::readFileBytes(history) << firstErrors.toStdString();
    // Both attempts reached the server.
    EXPECT_GE(server.connectionCount(), 2);
    EXPECT_TRUE(bm::test::readFileBytes(downloads + "/f.bin") == "the user's file")
        << "the user's file was changed";
    EXPECT_EQ(bm::test::FileNamesIn(downloads), std::vector<std::string>{"f.bin"});
}

INSTANTIATE_TEST_SUITE_P(SplitSetting, OverwrittenFileProcess, ::testing::Values(0, 1),
                         [](const auto& info) {
                             return info.param == 1 ? "SplittingOn" : "SplittingOff";
                         });

// Through the program itself, under the policy that overwrites: a window
// writes f.bin's new file aside, the program is stopped (SIGTERM) half way,
// and the next copy of the program is given the same URL. It goes on with
// the part from where it stopped, replaces the user's file with the whole
// new one and leaves nothing else in the folder, in both windows and both
// engines; split, the single-download window goes on with its segments.
struct RestartRow {
    const char* name;
    const char* window;
    bool curl;
    bool split = false;
};

void PrintTo(const RestartRow& row, std::ostream* os) {
    *os << row.name;
}

const RestartRow kRestartRows[] = {
    {"MultiWindowSocket", "--uamw", false},
    {"MultiWindowCurl", "--uamw", true},
    {"SingleWindowSocket", "--uasw", false},
    {"SingleWindowCurl", "--uasw", true},
    {"SingleWindowSocketSplit", "--uasw", false, true},
};

class OverwriteAcrossRestartProcess : public app_test::ProgramProcessTest,
                                      public ::testing::WithParamInterface<RestartRow> {};

TEST_P(OverwriteAcrossRestartProcess, GoesOnWithThePartWrittenAside) {
    const RestartRow& row = GetParam();
    const std::string downloads = home.root + "/downloads";
    ASSERT_TRUE(rt::FolderItem(downloads).CreateAsFolder());
    ASSERT_TRUE(bm::test::writeFileBytes(downloads + "/f.bin", "the user's file"));
    const std::string body = row.split ? bm::test::testBytes(600000, 44) : bm::test::HalfWayBody();
    // Answers from the first byte stop half way and fall silent until the
    // program is stopped; every answer is whole after.
    auto cut = std::make_shared<std::atomic<bool>>(true);
    const bm::test::ServerCase halfWay =
        bm::test::HalfWayWhile(cut, [body](const std::string& request) {
            return bm::test::rangedAnswer(request, body, "ETag: \"p1\"\r\n");
        });
    bm::test::ScriptedServer server;
    server.setDefaultCase(halfWay);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/f.bin";

    writeSettings(downloads, std::string("SameFileName=2\nRetry=0\nMaxDownload=0\n"
                                         "DownloadBufferSize=16\n") +
                                 "bunkatuDL=" + (row.split ? "1" : "0") + "\n" +
                                 "cURLengine=" + (row.curl ? "1" : "0") + "\n");
    // The part that stops half way: the file beside the user's, or the first
    // segment.
    const auto part = [&] {
        return bm::test::PartBeside(downloads, "f.bin", row.split);
    };
    startFirst();
    EXPECT_EQ(run({row.window, QString::fromStdString(url)}).exitCode, 0);
    ASSERT_TRUE(spinUntil([&] { return part() >= 49152; }, 60000)) << firstErrors.toStdString();

    const std::vector<int> curls =
        bm::test::ChildrenNamed("curl", static_cast<int>(first->processId()));
    ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
    ASSERT_TRUE(first->waitForFinished(30000));
    ASSERT_TRUE(spinUntil([&] {
        return std::none_of(curls.begin(), curls.end(),
                            [](int pid) { return bm::test::ProcessRuns(pid); });
    }));
    const std::uintmax_t begun = part();
    ASSERT_GT(begun, 0u) << "the stop took the part away";
    *cut = false;
    server.clear();
    server.setDefaultCase(halfWay);
    QFile::remove(QString::fromStdString(app::SecondStart::SocketPath()));
    startFirst();
    EXPECT_EQ(run({row.window, QString::fromStdString(url)}).exitCode, 0);

    const std::string history = home.root + "/home/Documents/Brackenmoore/logs/backuplog.txt";
    ASSERT_TRUE(spinUntil(
        [&] { return bm::test::HistoryLineOf(bm::test::readFileBytes(history), url).size() > 1; },
        60000))
        << bm::test::readFileBytes(history) << firstErrors.toStdString();
    EXPECT_EQ(bm::test::HistoryLineOf(bm::test::readFileBytes(history), url)[1], "OK");
    EXPECT_TRUE(bm::test::readFileBytes(downloads + "/f.bin") == body)
        << "f.bin is not the new file";
    EXPECT_EQ(bm::test::FileNamesIn(downloads), std::vector<std::string>{"f.bin"});
    EXPECT_FALSE(std::filesystem::exists(downloads + "/~f.bin"));
    EXPECT_TRUE(bm::test::AskedFrom(server.requests(), begun))
        << "not continued from " << begun << ": " << ::testing::PrintToString(server.requests());
}

INSTANTIATE_TEST_SUITE_P(Program, OverwriteAcrossRestartProcess, ::testing::ValuesIn(kRestartRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
