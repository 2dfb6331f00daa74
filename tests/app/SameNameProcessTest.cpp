#include "app/IsolatedHome.h"
#include "app/ProgramProcess.h"
#include "settings/PrefFile.h"
#include "support/HalfWayServer.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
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

    const rt::FolderItem settings = home.SettingsFolder();
    ASSERT_TRUE(rt::FolderItem(settings).CreateAsFolder());
    std::ofstream(settings.Child(PrefFile::kFileName).Path())
        << "AutoDL=1\nDLFolder=" << downloads << "\nDownloadInterval=0\nLog_kiroku=1\n"
        << "SameFileName=2\nRetry=1\nReTryTimerTicks=100\nbunkatuDL=" << GetParam() << "\n";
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

} // namespace
