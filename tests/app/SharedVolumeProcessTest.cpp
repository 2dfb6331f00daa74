#include "app/ProgramProcess.h"
#include "support/FuseFolder.h"
#include "support/HistoryLines.h"
#include "support/NginxServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <QtCore/QDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using bm::test::spinUntil;

// The program run as the user runs it, saving onto a share (a FUSE view of a
// folder) that goes away and comes back, or fills up.
class SharedVolumeProcess : public app_test::ProgramProcessTest {
protected:
    std::string history() const {
        return bm::test::readFileBytes(home.root +
                                       "/home/Documents/Brackenmoore/logs/backuplog.txt");
    }
    std::vector<std::string> linesFor(const std::string& url) const {
        return bm::test::LinesFor(history(), url);
    }
    // The result field of a history line.
    static std::string resultOf(const std::string& line) {
        const std::size_t tab = line.find('\t');
        return tab == std::string::npos ? ""
                                        : line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
    }
    // Hands `url` to a new window of `verb` and waits until the history
    // holds `lines` lines that name it.
    void download(const char* verb, const std::string& url, std::size_t lines) {
        const Run second = run({verb, QString::fromStdString(url)});
        ASSERT_EQ(second.exitCode, 0) << second.errors;
        ASSERT_TRUE(spinUntil([&] { return linesFor(url).size() >= lines; }, 60000))
            << url << "\n"
            << history() << firstErrors.toStdString();
    }
};

struct Window {
    const char* name;
    const char* verb;
    bool curl;
    // The single window splits the file in five.
    bool split = false;
};

void PrintTo(const Window& w, std::ostream* os) {
    *os << w.name;
}

const Window kMultiWindows[] = {
    {"MultiWindowSocket", "--uamw", false},
    {"MultiWindowCurl", "--uamw", true},
};
const Window kSingleWindows[] = {
    {"SingleWindowSocket", "--uasw", false},
    {"SingleWindowCurl", "--uasw", true},
};
const Window kSplits[] = {
    {"SingleWindowSocketSplit", "--uasw", false, true},
    {"SingleWindowCurlSplit", "--uasw", true, true},
};

// Where on the share the user's download folder is, and the save-folder rule.
struct ShareFolder {
    const char* name;
    // Below the mount point ("" the mount point itself).
    const char* below;
    // DirectoryDownload: 0 none, 3 a folder named after the host.
    int rule;
};

void PrintTo(const ShareFolder& f, std::ostream* os) {
    *os << f.name;
}

const ShareFolder kShareFolders[] = {
    {"TheShareItself", "", 0},
    {"AFolderOnTheShare", "/downloads", 0},
    {"TheShareWithAHostFolder", "", 3},
};

class ShareTakenAway : public SharedVolumeProcess,
                       public ::testing::WithParamInterface<std::tuple<Window, ShareFolder>> {
protected:
    void takeTheShareAway();
};

// A share the download folder lies on goes away between two downloads: the
// second is not saved on the disk beneath the bare mount point (where the
// share, once back, would hide it, and where FUSE refuses to mount it again)
// but ends in the error of a download folder that cannot be used; once the
// share is back, the same download is saved onto it, in the folders its
// save-folder rule makes there.
void ShareTakenAway::takeTheShareAway() {
    const auto& [window, where] = GetParam();
    const std::string mountPoint = home.root + "/share";
    bm::test::FuseFolder share(home.root + "/share-disk", mountPoint, {});
    if (!share.ok())
        GTEST_SKIP() << share.why();
    const std::string downloads = mountPoint + where.below;
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(downloads)));
    bm::test::NginxServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    // Large enough to be split where the window splits.
    const std::size_t size = window.split ? 700000 : 30000;
    const std::string first = bm::test::writeTestFile(server.root(), "first.bin", size, 3);
    const std::string second = bm::test::writeTestFile(server.root(), "second.bin", size, 4);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    const std::string hostFolder =
        where.rule == 3 ? "/127.0.0.1_" + std::to_string(server.port()) : "";
    writeSettings(downloads,
                  "Retry=0\nMaxDownload=0\nbunkatuDL=" + std::string(window.split ? "1" : "0") +
                      "\nDirectoryDownload=" + std::to_string(where.rule) + "\n" +
                      (window.curl ? "cURLengine=1\n" : "cURLengine=0\n"));
    startFirst();

    download(window.verb, base + "/first.bin", 1);
    ASSERT_EQ(resultOf(linesFor(base + "/first.bin").back()), "OK") << history();
    EXPECT_EQ(bm::test::firstDifference(downloads + hostFolder + "/first.bin", first), -1);

    share.unmount();
    download(window.verb, base + "/second.bin", 1);
    const std::string away = resultOf(linesFor(base + "/second.bin").back());
    EXPECT_TRUE(away == "Error ダウンロードフォルダ不明") << away << "\n" << history();
    std::vector<std::string> beneath;
    for (const auto& e : std::filesystem::recursive_directory_iterator(mountPoint))
        beneath.push_back(e.path().string().substr(mountPoint.size()));
    EXPECT_TRUE(beneath.empty()) << "written on the disk beneath the share: "
                                 << ::testing::PrintToString(beneath);
    ASSERT_TRUE(share.mount()) << share.why();

    download(window.verb, base + "/second.bin", 2);
    EXPECT_EQ(resultOf(linesFor(base + "/second.bin").back()), "OK") << history();
    EXPECT_EQ(bm::test::firstDifference(downloads + hostFolder + "/second.bin", second), -1);
    if (window.split) {
        // The segments ask for ranges that end before the file does.
        int segments = 0;
        for (const auto& e : server.accessLog()) {
            const std::string range = e.header("range");
            segments += e.target == "/second.bin" && !range.empty() && !range.ends_with("-");
        }
        EXPECT_GE(segments, 4) << "the file was not split";
    }
    EXPECT_EQ(bm::test::firstDifference(downloads + hostFolder + "/first.bin", first), -1);
}

// The windows' rows, each a test of its own: they wait on the program.
class ShareTakenAwayMulti : public ShareTakenAway {};
class ShareTakenAwaySingle : public ShareTakenAway {};
class ShareTakenAwaySplit : public ShareTakenAway {};

TEST_P(ShareTakenAwayMulti, NothingIsWrittenUnderTheBareMountPoint) {
    takeTheShareAway();
}
TEST_P(ShareTakenAwaySingle, NothingIsWrittenUnderTheBareMountPoint) {
    takeTheShareAway();
}
TEST_P(ShareTakenAwaySplit, NothingIsWrittenUnderTheBareMountPoint) {
    takeTheShareAway();
}

std::string shareRowName(const ::testing::TestParamInfo<std::tuple<Window, ShareFolder>>& info) {
    return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Program, ShareTakenAwayMulti,
                         ::testing::Combine(::testing::ValuesIn(kMultiWindows),
                                            ::testing::ValuesIn(kShareFolders)),
                         shareRowName);
INSTANTIATE_TEST_SUITE_P(Program, ShareTakenAwaySingle,
                         ::testing::Combine(::testing::ValuesIn(kSingleWindows),
                                            ::testing::ValuesIn(kShareFolders)),
                         shareRowName);
INSTANTIATE_TEST_SUITE_P(Program, ShareTakenAwaySplit,
                         ::testing::Combine(::testing::ValuesIn(kSplits),
                                            ::testing::ValuesIn(kShareFolders)),
                         shareRowName);

} // namespace
