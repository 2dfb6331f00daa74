/*
 * Runs the built program once for each download window and checks that its tab-separated history
 * survives a full disk. Three files are downloaded in turn from a local server: one with room on
 * the volume, one while the volume is full, one after it has room again. Each stage waits for a
 * visible effect before the next begins, since the handing-over start can exit before its download
 * is logged. At the end the history files are split into fields and checked line by line.
 */
#include "app/ProgramProcess.h"
#include "support/FuseFolder.h"
#include "support/HalfWayServer.h"
#include "support/HistoryLines.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <QtCore/QDir>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using bm::test::spinUntil;

struct Window {
    const char* name;
    const char* verb;
};
// GoogleTest finds this by argument-dependent lookup and prints the window's name in place of the
// struct's raw bytes.
void PrintTo(const Window& w, std::ostream* os) {
    *os << w.name;
}

const Window kWindows[] = {
    {"MultiWindow", "--uamw"},
    {"SingleWindow", "--uasw"},
};

// The history's lines, each as its fields.
std::vector<std::vector<std::string>> historyLines(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline still counts, so a record cut short at the end of the text
        // is returned too.
        if (end == std::string::npos)
            end = text.size();
        std::vector<std::string> fields;
        for (std::size_t at = start;;) {
            const std::size_t tab = text.find('\t', at);
            // The search for a tab runs past the line's end, so a tab beyond it belongs to a later
            // line. In "OK\tx\ny\tz\n" the newline is at 4 and the second tab at 6, so "x" closes
            // the first line.
            if (tab == std::string::npos || tab > end) {
                fields.push_back(text.substr(at, end - at));
                break;
            }
            fields.push_back(text.substr(at, tab - at));
            at = tab + 1;
        }
        lines.push_back(fields);
        start = end + 1;
    }
    return lines;
}

class FullHistoryVolume : public app_test::ProgramProcessTest,
                          public ::testing::WithParamInterface<Window> {};

// The history lies on a volume that fills up while a line is appended: the
// line the volume cut short is taken back, so that the next line, once there
// is room again, stands whole on a line of its own and no line is a record
// cut in two or two glued together.
TEST_P(FullHistoryVolume, ALineIsWrittenWholeOrNotAtAll) {
    const Window& window = GetParam();
    const std::string mountPoint = home.root + "/history";
    bm::test::FuseFolder volume(home.root + "/history-disk", mountPoint, {});
    if (!volume.ok())
        GTEST_SKIP() << volume.why();
    const std::string downloads = home.root + "/downloads";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(downloads)));
    bm::test::ScriptedServer server;
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    for (const char* name : {"/first.bin", "/second.bin", "/third.bin"})
        server.setRoute(name, {.name = name,
                               .reply = {"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" +
                                         bm::test::testBytes(5000, 8)}});
    writeSettings(downloads, "Retry=0\nMaxDownload=0\nbunkatuDL=0\nLog_hozon=1\n"
                             "DownloadRirekiFolder=" +
                                 mountPoint + "\n");
    const std::string historyFile = mountPoint + "/logs/backuplog.txt";
    auto linesFor = [&](const std::string& url) {
        return bm::test::LinesFor(bm::test::readFileBytes(historyFile), url);
    };
    startFirst();

    ASSERT_EQ(run({window.verb, QString::fromStdString(base + "/first.bin")}).exitCode, 0);
    // The first line must be on the volume before it is filled, or that line could be the one
    // refused.
    ASSERT_TRUE(spinUntil([&] { return linesFor(base + "/first.bin").size() == 1; }, 60000))
        << bm::test::readFileBytes(historyFile) << firstErrors.toStdString();

    // Room for a few bytes of the next line, and none for the rest of it.
    volume.fill(10);
    ASSERT_EQ(run({window.verb, QString::fromStdString(base + "/second.bin")}).exitCode, 0);
    // Healing before a write was refused would let the test pass without a line ever being cut.
    ASSERT_TRUE(spinUntil([&] { return volume.refused() > 0; }, 60000))
        << "the history's volume was never asked for more room";
    volume.heal();
    ASSERT_EQ(run({window.verb, QString::fromStdString(base + "/third.bin")}).exitCode, 0);
    ASSERT_TRUE(spinUntil([&] { return !linesFor(base + "/third.bin").empty(); }, 60000))
        << bm::test::readFileBytes(historyFile) << firstErrors.toStdString();

    // Both history files: the daily one, written first, and the backup.
    const std::vector<std::string> files = bm::test::FileNamesIn(mountPoint + "/logs");
    EXPECT_EQ(files.size(), 2u) << ::testing::PrintToString(files);
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const std::string history = bm::test::readFileBytes(mountPoint + "/logs/" + name);
        ASSERT_FALSE(history.empty());
        EXPECT_EQ(history.back(), '\n') << history;
        for (const std::vector<std::string>& line : historyLines(history)) {
            // Ten bytes left of a record, its 8-character first field, a tab and one more, would
            // give the line glued to them 6 fields. Stopping here also keeps the indexing below in
            // range.
            ASSERT_EQ(line.size(), 5u) << "not one record: " << ::testing::PrintToString(line);
            // A remnant shorter than the first field holds no tab, so the count stays 5; 3 bytes
            // left over would show as a first field of 11 characters.
            EXPECT_EQ(line[0].size(), 8u) << "a line that starts inside another: " << line[0];
            EXPECT_EQ(line[1], "OK");
        }
        EXPECT_EQ(bm::test::LinesFor(history, base + "/first.bin").size(), 1u) << history;
        EXPECT_EQ(bm::test::LinesFor(history, base + "/third.bin").size(), 1u) << history;
        // The second line may be missing or present once.
        EXPECT_LE(bm::test::LinesFor(history, base + "/second.bin").size(), 1u) << history;
    }
}

INSTANTIATE_TEST_SUITE_P(Program, FullHistoryVolume, ::testing::ValuesIn(kWindows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
