#include "app/ProgramProcess.h"
#include "runtime/FolderItem.h"
#include "settings/PrefFile.h"
#include "support/EngineRowName.h"
#include "support/HistoryLines.h"
#include "support/OwnFileEndings.h"
#include "support/RedirectOrigins.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using bm::test::EntriesIn;
using bm::test::LinesFor;
using bm::test::spinUntil;
using Strings = std::vector<std::string>;

// The file name of an "OK" line ("…\tOK\t<name>\t<url>\t…"), empty for any
// other line.
std::string OkName(const std::string& line, const std::string& url) {
    const std::size_t ok = line.find("\tOK\t");
    if (ok == std::string::npos)
        return {};
    const std::size_t from = ok + 4;
    const std::size_t tab = line.find('\t', from);
    if (tab == std::string::npos || line.compare(tab + 1, url.size(), url) != 0)
        return {};
    return line.substr(from, tab - from);
}

// The built program over its own home: both engines, the settings' file
// written before the first start, and the history's backup file read.
class OwnFileProcess : public app_test::ProgramProcessTest {
protected:
    std::string history() const { return bm::test::readFileBytes(historyPath); }

    const std::string downloads = home.root + "/downloads";
    const std::string historyPath = home.root + "/home/Documents/Brackenmoore/logs/backuplog.txt";
};

// Two URLs whose files share a name (/a/f.bin, /b/f.bin, different files),
// handed over by one second start to the multi-download window's two slots
// under the numbering policy. The two transfers overlap in a fixed order: the
// second is answered only once the first has bytes on disk, and the first
// stops half way until the second has its history line. Each item ends with
// its own whole file under a name of its own (f.bin and the numbered f1.bin),
// one "OK" line naming that file, and nothing else in the folder.
class SameNameInTwoSlotsProcess : public OwnFileProcess,
                                  public ::testing::WithParamInterface<bool /*curl*/> {};

TEST_P(SameNameInTwoSlotsProcess, EachItemEndsWithItsOwnWholeFile) {
    // Half of it is more than a transfer's write buffer (32 KB by default),
    // so the first item's bytes are on disk while it is held.
    const bm::test::SameNamePair files(200000);
    const std::string& first = files.first;
    const std::string& second = files.second;
    // Set once the test has seen its ending (or given up on it), so that a
    // held answer never outlives the test.
    auto released = std::make_shared<std::atomic<bool>>(false);
    bm::test::ScriptedServer server;
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    const std::string urlA = base + "/a/f.bin";
    const std::string urlB = base + "/b/f.bin";

    const std::string historyFile = historyPath;
    server.setRoute("/a/f.bin", files.First([released, historyFile, urlB] {
        return !*released && LinesFor(bm::test::readFileBytes(historyFile), urlB).empty();
    }));
    const std::string folder = downloads;
    server.setRoute("/b/f.bin", files.Second([released, folder](const std::string&) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec))
            if (e.is_regular_file() && e.file_size(ec) > 0)
                return false;
        return !*released;
    }));

    writeSettings(downloads, "MaxDownload=1\nSameFileName=0\nRetry=0\ncURLengine=" +
                                 std::to_string(GetParam() ? 1 : 0) + "\n");
    startFirst();
    const Run handOver =
        run({"--uamw", QString::fromStdString(urlA), QString::fromStdString(urlB)});
    EXPECT_EQ(handOver.exitCode, 0) << handOver.errors;

    const bool ended = spinUntil(
        [&] {
            const std::string text = history();
            return !LinesFor(text, urlA).empty() && !LinesFor(text, urlB).empty();
        },
        60000);
    *released = true;
    ASSERT_TRUE(ended) << history() << firstErrors.toStdString();

    const std::string text = history();
    const std::pair<const std::string*, const std::string*> items[] = {{&urlA, &first},
                                                                       {&urlB, &second}};
    Strings names;
    for (const auto& [url, body] : items) {
        const Strings lines = LinesFor(text, *url);
        ASSERT_EQ(lines.size(), 1u) << *url << "\n" << text;
        const std::string name = OkName(lines.front(), *url);
        ASSERT_FALSE(name.empty()) << text << ::testing::PrintToString(EntriesIn(downloads));
        EXPECT_TRUE(bm::test::readFileBytes(downloads + "/" + name) == *body)
            << name << " is not the whole file of " << *url;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Strings{"f.bin", "f1.bin"}));
    EXPECT_EQ(EntriesIn(downloads), (Strings{"f.bin", "f1.bin"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, SameNameInTwoSlotsProcess, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Curl" : "Socket"; });

// A split download, handed over by a second start to the single-download
// window, of a file whose name leaves no room for the segment folder's "~":
// 255 bytes, or 30 Japanese characters kept percent-encoded in the URL (270
// bytes, cut to fit one name). The file arrives whole under one name, with
// one "OK" line naming it, and no segment folder is left.
struct LongNameCase {
    const char* name;
    std::string path;
    // What the saved file's name begins with.
    std::string nameStart;
};

std::string PercentKana(int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += "%E3%81%82";
    return out;
}

const LongNameCase kLongNames[] = {
    {"Name255Bytes", "/" + std::string(251, 'A') + ".bin", std::string(251, 'A') + ".bin"},
    {"ThirtyKanaPercentEncoded", "/" + PercentKana(30), PercentKana(28)},
};

void PrintTo(const LongNameCase& c, std::ostream* os) {
    *os << c.name;
}

class LongNameSplitProcess
    : public OwnFileProcess,
      public ::testing::WithParamInterface<std::tuple<bool /*curl*/, LongNameCase>> {};

TEST_P(LongNameSplitProcess, JoinsTheWholeFileAndLeavesNoSegments) {
    const auto& [curl, c] = GetParam();
    constexpr std::size_t kSize = 600000;
    const std::string file = bm::test::testBytes(kSize, 9);
    bm::test::ScriptedServer server;
    auto segmentRequests = std::make_shared<std::atomic<int>>(0);
    const bm::test::ServerCase ranged = bm::test::RangedFile(kSize, 9);
    bm::test::ServerCase counted = ranged;
    counted.respond = [ranged, segmentRequests](const std::string& request) {
        const std::string range = bm::test::HeaderOf(request, "Range");
        // The window's own looks ("bytes=0-", "bytes=10240-") are no segments.
        if (request.starts_with("GET ") && range.starts_with("bytes=") && range != "bytes=0-" &&
            range != "bytes=10240-")
            ++*segmentRequests;
        return ranged.respond(request);
    };
    server.setRoute(c.path, counted);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + c.path;

    writeSettings(downloads,
                  "bunkatuDL=1\nRetry=0\ncURLengine=" + std::to_string(curl ? 1 : 0) + "\n");
    startFirst();
    const Run handOver = run({"--uasw", QString::fromStdString(url)});
    EXPECT_EQ(handOver.exitCode, 0) << handOver.errors;

    ASSERT_TRUE(spinUntil([&] { return !LinesFor(history(), url).empty(); }, 60000))
        << history() << firstErrors.toStdString();

    EXPECT_GT(*segmentRequests, 0) << "not split";
    const std::string text = history();
    const Strings lines = LinesFor(text, url);
    ASSERT_EQ(lines.size(), 1u) << text;
    const std::string name = OkName(lines.front(), url);
    ASSERT_FALSE(name.empty()) << lines.front();
    EXPECT_TRUE(name.starts_with(c.nameStart)) << name;
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(EntriesIn(downloads), Strings{name});
    EXPECT_TRUE(bm::test::readFileBytes(downloads + "/" + name) == file) << "not the file whole";
}

INSTANTIATE_TEST_SUITE_P(Engines, LongNameSplitProcess,
                         ::testing::Combine(::testing::Values(false, true),
                                            ::testing::ValuesIn(kLongNames)),
                         bm::test::EngineRowName());

} // namespace
