#include "app/IsolatedHome.h"
#include "app/SecondStart.h"
#include "settings/PrefFile.h"
#include "support/NginxServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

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

} // namespace
