#include "app/ProgramProcess.h"
#include "net/FileNotes.h"
#include "net/OwnFile.h"
#include "runtime/FolderItem.h"
#include "support/ChildProcesses.h"
#include "support/FatImage.h"
#include "support/HalfWayServer.h"
#include "support/HistoryLines.h"
#include "support/ItemEndings.h"
#include "support/OtherItemsFiles.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using bm::test::EndedOK;
using bm::test::LinesFor;
using bm::test::spinUntil;
using Strings = std::vector<std::string>;

// The built program over its own home, handed items by second starts, with
// the server of two items whose files share a name (/a/f.bin, /b/f.bin).
class OtherItemsProcess : public app_test::ProgramProcessTest {
protected:
    std::string history() const { return bm::test::readFileBytes(historyPath); }
    void settings(const std::string& folder, int policy, bool curl, const std::string& more) {
        writeSettings(folder, "SameFileName=" + std::to_string(policy) +
                                  "\nMaxDownload=0\nbunkatuDL=1\nDownloadBufferSize=16\n" +
                                  "cURLengine=" + (curl ? "1" : "0") + "\n" + more);
    }
    // Every copy of the program, and the curl it runs, ended at once: a
    // crash, with nothing tidied up.
    void crash() {
        const int pid = static_cast<int>(first->processId());
        const std::vector<int> curls = bm::test::ChildrenNamed("curl", pid);
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        for (const int c : curls)
            ::kill(static_cast<pid_t>(c), SIGKILL);
        ASSERT_TRUE(first->waitForFinished(30000));
        ASSERT_TRUE(spinUntil([&] {
            return std::none_of(curls.begin(), curls.end(),
                                [](int c) { return bm::test::ProcessRuns(c); });
        }));
        QFile::remove(QString::fromStdString(app::SecondStart::SocketPath()));
    }

    const std::string downloads = home.root + "/downloads";
    const std::string historyPath = home.root + "/home/Documents/Brackenmoore/logs/backuplog.txt";
};

// The two engines, and the window a second start hands the items to.
struct ProgramRow {
    const char* name;
    const char* window;
    bool curl;
};

void PrintTo(const ProgramRow& row, std::ostream* os) {
    *os << row.name;
}

const ProgramRow kBothWindows[] = {
    {"MultiWindowSocket", "--uamw", false},
    {"MultiWindowCurl", "--uamw", true},
    {"SingleWindowSocket", "--uasw", false},
    {"SingleWindowCurl", "--uasw", true},
};

// Under the resuming policy, /a/f.bin and then /b/f.bin, the server naming
// versions: the second item never resumes the first's finished file, nor is
// written over it; it takes a numbered name.
class AnotherItemsFinishedFileProcess : public OtherItemsProcess,
                                        public ::testing::WithParamInterface<ProgramRow> {};

TEST_P(AnotherItemsFinishedFileProcess, IsNeverResumedNorWrittenOver) {
    const ProgramRow& row = GetParam();
    ASSERT_TRUE(rt::FolderItem(downloads).CreateAsFolder());
    bm::test::ScriptedServer server;
    bm::test::TwoItemsOneName pair(200000, true);
    pair.Serve(server);
    const std::string a = bm::test::TwoItemsOneName::URL(server, 'a');
    const std::string b = bm::test::TwoItemsOneName::URL(server, 'b');
    settings(downloads, 0, row.curl, "Retry=0\n");
    startFirst();
    const Run handOver = run({row.window, QString::fromStdString(a), QString::fromStdString(b)});
    EXPECT_EQ(handOver.exitCode, 0) << handOver.errors;

    ASSERT_TRUE(spinUntil(
        [&] { return !LinesFor(history(), a).empty() && !LinesFor(history(), b).empty(); }, 60000))
        << history() << firstErrors.toStdString();
    bm::test::ExpectItemsEnding(
        downloads, history(), {{'a', pair.Body('a')}, {'b', pair.Body('b')}}, {{'a', a}, {'b', b}},
        {{{"f.bin", 'a'}, {"f1.bin", 'b'}}, {{"f.bin", 'a'}, {"f1.bin", 'b'}}});
}

INSTANTIATE_TEST_SUITE_P(Program, AnotherItemsFinishedFileProcess,
                         ::testing::ValuesIn(kBothWindows),
                         [](const auto& info) { return std::string(info.param.name); });

// One slot, numbered names, one retry: /a/f.bin's first try ends right after
// its head (its file begun, empty); /b/f.bin runs in the slot meanwhile; then
// a's retry. Neither item writes the other's file: each ends with its own.
class RetryAfterAnotherTookTheNameProcess : public OtherItemsProcess,
                                            public ::testing::WithParamInterface<bool /*curl*/> {};

TEST_P(RetryAfterAnotherTookTheNameProcess, GoesOnWithItsOwnFile) {
    ASSERT_TRUE(rt::FolderItem(downloads).CreateAsFolder());
    bm::test::ScriptedServer server;
    bm::test::TwoItemsOneName pair(200000, false);
    pair.cutFirst = true;
    pair.Serve(server);
    const std::string a = bm::test::TwoItemsOneName::URL(server, 'a');
    const std::string b = bm::test::TwoItemsOneName::URL(server, 'b');
    settings(downloads, 3, GetParam(), "Retry=1\nReTryTimerTicks=100\n");
    startFirst();
    const Run handOver = run({"--uamw", QString::fromStdString(a), QString::fromStdString(b)});
    EXPECT_EQ(handOver.exitCode, 0) << handOver.errors;

    ASSERT_TRUE(spinUntil([&] { return EndedOK(history(), a) && EndedOK(history(), b); }, 60000))
        << history() << firstErrors.toStdString();
    bm::test::ExpectItemsEnding(
        downloads, history(), {{'a', pair.Body('a')}, {'b', pair.Body('b')}}, {{'a', a}, {'b', b}},
        {{{"f.bin", 'a'}, {"f1.bin", 'b'}}, {{"f1.bin", 'b'}, {"f.bin", 'a'}}});
}

INSTANTIATE_TEST_SUITE_P(Program, RetryAfterAnotherTookTheNameProcess, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Curl" : "Socket"; });

// A memory stick: the download folder on a real exFAT file system, which keeps
// no extended attributes. A download crashes half way (the program killed)
// once the folder's store has noted what proves the part (its first bytes),
// the server's file changes (a new ETag), and the program, started again,
// is handed the item once more: the file is written anew, whole, and the old
// head is never joined to the new tail.
class CrashOnAStickProcess : public OtherItemsProcess,
                             public ::testing::WithParamInterface<ProgramRow> {};

TEST_P(CrashOnAStickProcess, NeverJoinsTwoVersions) {
    const ProgramRow& row = GetParam();
    bm::test::FatImage stick(home.root);
    if (!stick.ok())
        GTEST_SKIP() << "no memory stick's file system here: " << stick.why();
    const std::string folder = stick.mountPoint();
    constexpr std::size_t kSize = 200000;
    bm::test::ScriptedServer server;
    bm::test::TwoItemsOneName pair(kSize, true);
    pair.heldAfter = kSize / 2;
    *pair.held = true;
    pair.Serve(server);
    const std::string a = bm::test::TwoItemsOneName::URL(server, 'a');
    settings(folder, 0, row.curl, "Retry=0\n");
    startFirst();
    EXPECT_EQ(run({row.window, QString::fromStdString(a)}).exitCode, 0);
    ASSERT_TRUE(spinUntil([&] { return bm::test::LargestFileIn(folder) >= 65536; }, 60000))
        << firstErrors.toStdString();
    // Read as another copy of the program would read the store: a part its
    // notes do not prove yet would be nobody's.
    FileNotes::SetCopyForTests("ffffffffffffffff");
    const bool proven = spinUntil(
        [&] {
            FileNotes::SetStoreForTests(rt::FolderItem(home.root + "/nothing"));
            return OwnFile::Read(rt::FolderItem(folder + "/f.bin")).owner == OwnFile::KeyOf(a);
        },
        60000);
    FileNotes::SetCopyForTests("");
    FileNotes::SetStoreForTests({});
    ASSERT_TRUE(proven) << "the store never proved the part";
    crash();
    *pair.held = false;
    *pair.aVersion = 3;

    startFirst();
    EXPECT_EQ(run({row.window, QString::fromStdString(a)}).exitCode, 0);
    ASSERT_TRUE(spinUntil([&] { return !LinesFor(history(), a).empty(); }, 60000))
        << history() << firstErrors.toStdString();
    bm::test::ExpectItemsEnding(folder, history(), {{'a', pair.Body('a')}}, {{'a', a}},
                                {{{"f.bin", 'a'}}, {{"f.bin", 'a'}}});
}

INSTANTIATE_TEST_SUITE_P(Program, CrashOnAStickProcess, ::testing::ValuesIn(kBothWindows),
                         [](const auto& info) { return std::string(info.param.name); });

// Two memory sticks. /a/f.bin finishes on the first; the first is taken out
// while the program downloads onto the second (which keeps no attributes
// either), and plugged in again; then /b/f.bin is downloaded onto the first
// under the resuming policy: it never resumes a's finished file, it takes a
// numbered name.
class StickTakenOutProcess : public OtherItemsProcess,
                             public ::testing::WithParamInterface<ProgramRow> {};

TEST_P(StickTakenOutProcess, KeepsTheNotesOfItsFiles) {
    const ProgramRow& row = GetParam();
    bm::test::FatImage stick(home.root + "/one");
    bm::test::FatImage other(home.root + "/two");
    if (!stick.ok() || !other.ok())
        GTEST_SKIP() << "no memory stick's file system here: " << stick.why() << other.why();
    constexpr std::size_t kSize = 100000;
    bm::test::ScriptedServer server;
    bm::test::TwoItemsOneName pair(kSize, true);
    pair.Serve(server);
    bm::test::ServerCase g;
    g.reply = {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nggggg"};
    server.setRoute("/c/g.bin", g);
    const std::string a = bm::test::TwoItemsOneName::URL(server, 'a');
    const std::string b = bm::test::TwoItemsOneName::URL(server, 'b');
    const std::string c = "http://127.0.0.1:" + std::to_string(server.port()) + "/c/g.bin";
    const auto download = [&](const std::string& folder, const std::string& url) {
        settings(folder, 0, row.curl, "Retry=0\nMDLwindowListSave=0\nSDLwindowListSave=0\n");
        startFirst();
        EXPECT_EQ(run({row.window, QString::fromStdString(url)}).exitCode, 0);
        ASSERT_TRUE(spinUntil([&] { return !LinesFor(history(), url).empty(); }, 60000))
            << history() << firstErrors.toStdString();
        crash();
    };

    download(stick.mountPoint(), a);
    ASSERT_TRUE(stick.Unmount());
    download(other.mountPoint(), c);
    ASSERT_TRUE(EndedOK(history(), c)) << history();
    ASSERT_TRUE(stick.Mount());
    download(stick.mountPoint(), b);

    const std::string folder = stick.mountPoint();
    EXPECT_TRUE(bm::test::readFileBytes(folder + "/f.bin") == pair.Body('a')) << "f.bin";
    EXPECT_TRUE(bm::test::readFileBytes(folder + "/f1.bin") == pair.Body('b')) << "f1.bin";
    EXPECT_EQ(bm::test::EntriesIn(folder), (Strings{"f.bin", "f1.bin"}));
    EXPECT_NE(LinesFor(history(), a).back().find("\tOK\tf.bin\t"), std::string::npos) << history();
    EXPECT_NE(LinesFor(history(), b).back().find("\tOK\tf1.bin\t"), std::string::npos) << history();
}

INSTANTIATE_TEST_SUITE_P(Program, StickTakenOutProcess, ::testing::ValuesIn(kBothWindows),
                         [](const auto& info) { return std::string(info.param.name); });

// On the same stick, what the program does to a file it finished: dates
// it as the server's (the user's setting), or joins it from segments. The
// file stays the item's own, whole, of its version: another item of the
// same name never resumes it, the item given again once the server's file
// changed to another of the same length fetches it anew, and a split leaves
// no segment folder behind.
enum class StickEvent {
    // /a/f.bin, then /b/f.bin, under the resuming policy.
    AnotherItem,
    // /a/f.bin; the server's file changes; /a/f.bin again.
    SameItemChanged,
};

struct StickRow {
    const char* name;
    StickEvent event;
    const char* window;
    bool curl;
    // Pref.ModifiedDate: the file takes the server's date.
    bool serversDate;
    // Split into segments and joined (the single window).
    bool split;
    bm::test::ItemsEnding end;
};

void PrintTo(const StickRow& row, std::ostream* os) {
    *os << row.name;
}

const bm::test::ItemsEnding kTwoItems{{{"f.bin", 'a'}, {"f1.bin", 'b'}},
                                      {{"f.bin", 'a'}, {"f1.bin", 'b'}}};
const bm::test::ItemsEnding kFetchedAnew{{{"f.bin", 'a'}}, {{"f.bin", 'a'}, {"f.bin", 'a'}}};

const StickRow kStickRows[] = {
    {"ServersDateSingleSocket", StickEvent::AnotherItem, "--uasw", false, true, false, kTwoItems},
    {"ServersDateSingleCurl", StickEvent::AnotherItem, "--uasw", true, true, false, kTwoItems},
    {"ServersDateMultiSocket", StickEvent::AnotherItem, "--uamw", false, true, false, kTwoItems},
    {"ServersDateSplitSocket", StickEvent::AnotherItem, "--uasw", false, true, true, kTwoItems},
    {"JoinedChangedSocket", StickEvent::SameItemChanged, "--uasw", false, false, true,
     kFetchedAnew},
    {"JoinedChangedCurl", StickEvent::SameItemChanged, "--uasw", true, false, true, kFetchedAnew},
};

class FinishedOnAStickProcess : public OtherItemsProcess,
                                public ::testing::WithParamInterface<StickRow> {};

TEST_P(FinishedOnAStickProcess, StaysTheItemsOwnWholeFile) {
    const StickRow& row = GetParam();
    bm::test::FatImage stick(home.root);
    if (!stick.ok())
        GTEST_SKIP() << "no memory stick's file system here: " << stick.why();
    const std::string folder = stick.mountPoint();
    bm::test::ScriptedServer server;
    bm::test::TwoItemsOneName pair(row.split ? 600000 : 200000, true);
    if (row.split) {
        // Held within each segment until its folder is seen: split indeed.
        pair.heldAfter = 50000;
        *pair.held = true;
    }
    pair.Serve(server);
    const std::string a = bm::test::TwoItemsOneName::URL(server, 'a');
    const std::string b = bm::test::TwoItemsOneName::URL(server, 'b');
    writeSettings(folder, std::string("SameFileName=0\nMaxDownload=0\nRetry=0\n") +
                              "bunkatuDL=" + (row.split ? "1" : "0") +
                              "\nModifiedDate=" + (row.serversDate ? "1" : "0") +
                              "\ncURLengine=" + (row.curl ? "1" : "0") + "\n");
    startFirst();
    EXPECT_EQ(run({row.window, QString::fromStdString(a)}).exitCode, 0);
    if (row.split) {
        ASSERT_TRUE(spinUntil([&] { return std::filesystem::exists(folder + "/~f.bin"); }, 30000))
            << "not split: " << history() << firstErrors.toStdString();
    }
    *pair.held = false;
    ASSERT_TRUE(spinUntil([&] { return EndedOK(history(), a); }, 60000))
        << history() << firstErrors.toStdString();
    std::string next = a;
    if (row.event == StickEvent::AnotherItem)
        next = b;
    else
        *pair.aVersion = 3;
    EXPECT_EQ(run({row.window, QString::fromStdString(next)}).exitCode, 0);
    ASSERT_TRUE(
        spinUntil([&] { return LinesFor(history(), next).size() >= (next == a ? 2u : 1u); }, 60000))
        << history() << firstErrors.toStdString();
    if (row.serversDate) {
        // The server's date, as the user asked: what the notes were taken on.
        struct stat st {};
        ASSERT_EQ(::stat((folder + "/f.bin").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime,
                  QDateTime::fromString("2026-12-17T09:11:00Z", Qt::ISODate).toSecsSinceEpoch());
    }
    // The join's clean-up on the stick is done before its report.
    bm::test::ExpectItemsEnding(folder, history(), {{'a', pair.Body('a')}, {'b', pair.Body('b')}},
                                {{'a', a}, {'b', b}}, row.end);
}

INSTANTIATE_TEST_SUITE_P(Program, FinishedOnAStickProcess, ::testing::ValuesIn(kStickRows),
                         [](const auto& info) { return std::string(info.param.name); });

// On the same stick, which finds a file by any case of its name: "A.bin"
// and "a.bin" in two slots at once are one file, written by the first; the
// second takes a numbered name, in either engine.
class TwoSpellingsOnAStickProcess : public OtherItemsProcess,
                                    public ::testing::WithParamInterface<bool /*curl*/> {};

TEST_P(TwoSpellingsOnAStickProcess, AreOneFile) {
    bm::test::FatImage stick(home.root);
    if (!stick.ok())
        GTEST_SKIP() << "no memory stick's file system here: " << stick.why();
    const std::string folder = stick.mountPoint();
    const bm::test::SameNamePair files(200000);
    auto released = std::make_shared<std::atomic<bool>>(false);
    bm::test::ScriptedServer server;
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    const std::string upper = base + "/A.bin";
    const std::string lower = base + "/a.bin";
    const std::string historyFile = historyPath;
    // A stops half way until a has its history line; a is answered once A
    // has bytes on disk.
    server.setRoute("/A.bin", files.First([released, historyFile, lower] {
        return !*released && LinesFor(bm::test::readFileBytes(historyFile), lower).empty();
    }));
    server.setRoute("/a.bin", files.Second([released, folder](const std::string&) {
        return !*released && bm::test::LargestFileIn(folder) == 0;
    }));
    writeSettings(folder, "MaxDownload=1\nSameFileName=0\nRetry=0\nDownloadBufferSize=16\n"
                          "cURLengine=" +
                              std::to_string(GetParam() ? 1 : 0) + "\n");
    startFirst();
    EXPECT_EQ(
        run({"--uamw", QString::fromStdString(upper), QString::fromStdString(lower)}).exitCode, 0);

    const bool ended = spinUntil(
        [&] { return !LinesFor(history(), upper).empty() && !LinesFor(history(), lower).empty(); },
        60000);
    *released = true;
    ASSERT_TRUE(ended) << history() << firstErrors.toStdString();
    EXPECT_TRUE(bm::test::readFileBytes(folder + "/A.bin") == files.first) << "A.bin";
    EXPECT_TRUE(bm::test::readFileBytes(folder + "/a1.bin") == files.second) << "a1.bin";
    EXPECT_EQ(bm::test::EntriesIn(folder), (Strings{"A.bin", "a1.bin"}));
    EXPECT_TRUE(EndedOK(history(), upper)) << history();
    EXPECT_NE(LinesFor(history(), lower).back().find("\tOK\ta1.bin\t"), std::string::npos)
        << history();
}

INSTANTIATE_TEST_SUITE_P(Program, TwoSpellingsOnAStickProcess, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Curl" : "Socket"; });

} // namespace
