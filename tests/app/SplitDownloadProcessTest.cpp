#include "app/IsolatedHome.h"
#include "app/ProgramProcess.h"
#include "app/SecondStart.h"
#include "settings/PrefFile.h"
#include "single/SegmentPlan.h"
#include "support/NginxServer.h"
#include "support/RefusedLastSegment.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"
#include "support/VersionedFile.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using bm::test::spinUntil;

const QString kSplitProgram = QStringLiteral(BM_BINARY_DIR "/src/brackenmoore");

// The whole road of a URL through the built program: a running copy whose
// settings start downloads on their own, a second start that hands it a URL
// of a large file on nginx, and the file split, joined and put into the
// folder of the item's save-folder rule.
TEST(SplitDownloadProcess, ASecondStartsURLIsSplitJoinedAndSaved) {
    ASSERT_TRUE(QFile::exists(kSplitProgram))
        << "build the program first: " << kSplitProgram.toStdString();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app_test::IsolatedHome home;
    bm::test::NginxServer nginx;
    ASSERT_TRUE(nginx.ok()) << nginx.error();
    constexpr std::size_t kSize = 50u << 20;
    bm::test::writeTestFile(nginx.root(), "movie.bin", kSize, 41);

    // Settings: automatic start, the download folder, and the host rule.
    const std::string downloads = home.root + "/downloads";
    std::filesystem::create_directories(downloads);
    const rt::FolderItem settings = home.SettingsFolder();
    std::filesystem::create_directories(settings.Path());
    std::filesystem::permissions(settings.Path(), std::filesystem::perms::owner_all);
    ASSERT_TRUE(bm::test::writeFileBytes(settings.Child(PrefFile::kFileName).Path().string(),
                                         "AutoDL=1\nDLFolder=" + downloads +
                                             "\nDirectoryDownload=3\nDownloadInterval=0\n"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess first;
    first.setProcessEnvironment(env);
    QByteArray errors;
    QObject::connect(&first, &QProcess::readyReadStandardError,
                     [&] { errors += first.readAllStandardError(); });
    first.start(kSplitProgram, {});
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(spinUntil(
        [] { return QFile::exists(QString::fromStdString(app::SecondStart::SocketPath())); },
        30000))
        << errors.toStdString();

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(kSplitProgram, {"--uasw", QString::fromStdString(nginx.url("/movie.bin"))});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    const std::string saved =
        downloads + "/127.0.0.1_" + std::to_string(nginx.port()) + "/movie.bin";
    const bool landed = spinUntil(
        [&] {
            std::error_code ec;
            return std::filesystem::file_size(saved, ec) == kSize &&
                   !std::filesystem::exists(downloads + "/127.0.0.1_" +
                                            std::to_string(nginx.port()) + "/~movie.bin");
        },
        60000);
    first.kill();
    first.waitForFinished(10000);
    ASSERT_TRUE(landed) << errors.toStdString();
    EXPECT_EQ(bm::test::firstDifference(nginx.root() + "/movie.bin", saved), -1);
    // Five segment requests besides the probes, each range asked for once and
    // naming the version the probe saw.
    std::set<std::string> segmentRanges;
    int segmentRequests = 0;
    for (const auto& e : nginx.accessLog()) {
        const std::string r = e.header("range");
        if (e.target == "/movie.bin" && !r.empty() && r != "bytes=0-" && r != "bytes=10240-") {
            segmentRanges.insert(r);
            ++segmentRequests;
            EXPECT_FALSE(e.header("if-range").empty()) << e.line;
        }
    }
    EXPECT_EQ(segmentRanges.size(), 5u);
    EXPECT_EQ(segmentRequests, 5);
}

// Through the program itself, in either engine: a split download whose last
// segment the server refuses with 429 (once the other four are whole on disk)
// is given up with a history line that names the cause, and leaves the four
// finished segments; handed over again, the item is finished from them.
class SplitDownloadRefusedProcess : public app_test::ProgramProcessTest,
                                    public ::testing::WithParamInterface<bool> {};

TEST_P(SplitDownloadRefusedProcess, KeepsTheFinishedSegmentsAndNamesTheCause) {
    constexpr std::size_t kSize = 2u << 20;
    const SegmentPlan plan = SegmentPlan::For(static_cast<double>(kSize));
    const std::string downloads = home.root + "/downloads";
    const std::string segments = downloads + "/~split.bin";
    auto refuse = std::make_shared<std::atomic<bool>>(true);
    bm::test::ScriptedServer server;
    server.setDefaultCase(bm::test::RefusedLastSegment(
        kSize, segments, "HTTP/1.1 429 Too Many Requests\r\nContent-Length: 0\r\n\r\n", refuse));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/split.bin";

    writeSettings(downloads, std::string("Retry=0\ncURLengine=") + (GetParam() ? "1" : "0") + "\n");
    startFirst();
    EXPECT_EQ(run({"--uasw", QString::fromStdString(url)}).exitCode, 0);

    const std::string history = home.root + "/home/Documents/Brackenmoore/logs/backuplog.txt";
    auto logged = [&](const std::string& result) {
        return bm::test::readFileBytes(history).find("\t" + result + "\tsplit.bin\t" + url) !=
               std::string::npos;
    };
    ASSERT_TRUE(spinUntil([&] { return logged("Error 429"); }, 60000))
        << bm::test::readFileBytes(history) << firstErrors.toStdString();
    const std::string file = bm::test::versionBytes(1, kSize);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(bm::test::readFileBytes(segments + "/segment" + std::to_string(i)) ==
                    file.substr(static_cast<std::size_t>(plan.first[i]),
                                static_cast<std::size_t>(plan.length[i])))
            << "segment " << i << " is not kept whole";

    *refuse = false;
    EXPECT_EQ(run({"--uasw", QString::fromStdString(url)}).exitCode, 0);
    ASSERT_TRUE(spinUntil([&] { return logged("OK"); }, 60000))
        << bm::test::readFileBytes(history) << firstErrors.toStdString();
    EXPECT_TRUE(bm::test::readFileBytes(downloads + "/split.bin") == file)
        << "the file is not whole";
    EXPECT_FALSE(std::filesystem::exists(segments));
}

INSTANTIATE_TEST_SUITE_P(Engines, SplitDownloadRefusedProcess, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Curl" : "Socket"; });

} // namespace
