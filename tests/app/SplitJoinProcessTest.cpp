#include "app/ProgramProcess.h"
#include "single/SegmentPlan.h"
#include "support/FuseFolder.h"
#include "support/NginxServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <QtCore/QFile>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using bm::test::spinUntil;

// The program ended in the middle of a split download's join, once it has
// appended a segment, by its quit (SIGTERM, as a session's end brings) or
// outright (SIGKILL, as a crash or the OOM killer does), in either engine:
// segment 0 holds the segments appended, the others are whole beside it, and
// the next copy of the program given the URL again finishes the file byte for
// byte from them, asking the server for none of its segments again; also
// where the download folder is a share that keeps no extended attributes,
// whose notes the program keeps in its store beside the segments.
struct JoinEndRow {
    const char* name;
    // The segments appended when the program ends.
    int appended;
    bool outright;
    bool shareWithoutAttributes = false;
};

void PrintTo(const JoinEndRow& r, std::ostream* os) {
    *os << r.name;
}

const JoinEndRow kJoinEnds[] = {
    {"QuitAfterSegment1sAppend", 1, false},
    {"QuitAfterSegment2sAppend", 2, false},
    {"QuitAfterSegment3sAppend", 3, false},
    {"QuitAfterSegment4sAppend", 4, false},
    {"KillAfterSegment1sAppend", 1, true},
    {"KillAfterSegment2sAppend", 2, true},
    {"KillAfterSegment3sAppend", 3, true},
    {"KillAfterSegment4sAppend", 4, true},
    {"QuitAfterSegment2sAppendOnAShareWithoutAttributes", 2, false, true},
    {"KillAfterSegment2sAppendOnAShareWithoutAttributes", 2, true, true},
};

class JoinEndedProcess : public app_test::ProgramProcessTest,
                         public ::testing::WithParamInterface<std::tuple<bool, JoinEndRow>> {
protected:
    // The window driver of the copy running now.
    std::unique_ptr<app_test::DriverClient> driver = std::make_unique<app_test::DriverClient>();
};

TEST_P(JoinEndedProcess, TheNextCopyFinishesTheFileWithoutFetchingAgain) {
    const bool curl = std::get<0>(GetParam());
    const JoinEndRow& row = std::get<1>(GetParam());
    constexpr std::size_t kSize = 2000003;
    bm::test::NginxServer nginx;
    ASSERT_TRUE(nginx.ok()) << nginx.error();
    bm::test::writeTestFile(nginx.root(), "split.bin", kSize, 61);
    const std::string url = nginx.url("/split.bin");
    const std::string downloads = home.root + "/downloads";
    const std::string segments = downloads + "/~split.bin";
    std::optional<bm::test::FuseFolder> share;
    if (row.shareWithoutAttributes) {
        share.emplace(home.root + "/beneath", downloads,
                      bm::test::FuseOptions{.noAttributes = true});
        if (!share->ok())
            GTEST_SKIP() << share->why();
    }
    const std::string settings =
        std::string("Retry=0\nLog_kiroku=1\ncURLengine=") + (curl ? "1" : "0") + "\n";
    // The URL handed to a single-download window, started with its button.
    auto download = [&] {
        EXPECT_EQ(run({"--uasw", QString::fromStdString(url)}).exitCode, 0);
        ASSERT_TRUE((*driver)({"wait-window", "Downloader"}).ok) << firstErrors.toStdString();
        ASSERT_TRUE((*driver)({"press", "Downloader", "PushButton1"}).ok);
    };

    // The first copy holds its join once the segment is appended.
    const std::string held = home.root + "/join-held";
    qputenv("BRACKENMOORE_JOIN_HOLD", (std::to_string(row.appended) + " " + held).c_str());
    startDriven(*driver, settings);
    qunsetenv("BRACKENMOORE_JOIN_HOLD");
    download();
    ASSERT_TRUE(spinUntil([&] { return std::filesystem::exists(held); }, 60000))
        << firstErrors.toStdString();
    if (row.outright)
        ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    else
        first->terminate();
    ASSERT_TRUE(first->waitForFinished(30000));
    std::filesystem::remove(held);

    const std::string file = bm::test::readFileBytes(nginx.root() + "/split.bin");
    const SegmentPlan plan = SegmentPlan::For(static_cast<double>(kSize));
    const auto through =
        static_cast<std::size_t>(plan.first[row.appended] + plan.length[row.appended]);
    EXPECT_TRUE(bm::test::readFileBytes(segments + "/segment0") == file.substr(0, through))
        << "segment 0 does not hold the segments appended";
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(std::filesystem::exists(segments + "/segment" + std::to_string(i)),
                  i > row.appended)
            << "segment " << i;

    // The next copy, given the URL again (the killed copy's second-start
    // socket is still there; the next copy replaces it).
    nginx.clearAccessLog();
    QFile::remove(QString::fromStdString(app::SecondStart::SocketPath()));
    driver = std::make_unique<app_test::DriverClient>();
    startFirst();
    ASSERT_TRUE(driver->Connect(driverPath())) << firstErrors.toStdString();
    download();
    const std::string history = home.root + "/home/Documents/Brackenmoore/logs/backuplog.txt";
    ASSERT_TRUE(spinUntil(
        [&] {
            return bm::test::readFileBytes(history).find("\tOK\tsplit.bin\t" + url) !=
                   std::string::npos;
        },
        60000))
        << bm::test::readFileBytes(history) << firstErrors.toStdString();
    EXPECT_EQ(bm::test::firstDifference(nginx.root() + "/split.bin", downloads + "/split.bin"), -1);
    EXPECT_FALSE(std::filesystem::exists(segments));
    std::vector<std::string> asked;
    long long sent = 0;
    for (const auto& e : nginx.accessLog()) {
        const std::string r = e.header("range");
        if (e.target == "/split.bin" && !r.empty() && r != "bytes=0-" && r != "bytes=10240-") {
            asked.push_back(r);
            sent += e.bytesSent;
        }
    }
    EXPECT_TRUE(asked.empty()) << asked.size() << " segments asked for again, " << sent
                               << " bytes sent";
}

INSTANTIATE_TEST_SUITE_P(Program, JoinEndedProcess,
                         ::testing::Combine(::testing::Values(false, true),
                                            ::testing::ValuesIn(kJoinEnds)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Curl" : "Socket") +
                                    std::get<1>(info.param).name;
                         });

} // namespace
