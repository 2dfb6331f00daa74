#include "multi/ui/DownloadWindowM.h"

#include "app/IsolatedHome.h"
#include "base/myglobal.h"
#include "common/LogModule.h"
#include "common/RandomProxy.h"
#include "multi/ListInfoRecord.h"
#include "net/BegunVersion.h"
#include "net/FileClaims.h"
#include "net/NameSafety.h"
#include "net/OverlapProof.h"
#include "net/OwnFile.h"
#include "net/SoceGetThread.h"
#include "net/WriteAside.h"
#include "runtime/BodyPump.h"
#include "runtime/SSLSocket.h"
#include "runtime/Text.h"
#include "runtime/TimerTestClock.h"
#include "runtime/TlsSession.h"
#include "settings/prefa.h"
#include "support/ChunkedCoding.h"
#include "support/CrashLeftovers.h"
#include "support/EngineRowName.h"
#include "support/FtpServer.h"
#include "support/FtpVersionCases.h"
#include "support/HalfWayServer.h"
#include "support/ItemEndings.h"
#include "support/NginxServer.h"
#include "support/OpenDescriptors.h"
#include "support/OtherItemsFiles.h"
#include "support/OwnFileEndings.h"
#include "support/OwnPolicyCases.h"
#include "support/PeerProcess.h"
#include "support/PumpedBytes.h"
#include "support/RedirectOrigins.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"
#include "support/TlsHandshakes.h"
#include "support/UnprovenFileCases.h"
#include "support/ValidatorKinds.h"
#include "support/VersionedFile.h"
#include "transfer/FileCheckHooks.h"

#include <QtCore/QDateTime>
#include <QtNetwork/QTcpServer>
#include <QtWidgets/QAbstractButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using bm::test::spinUntil;
using Field = ListInfoRecord::Field;
using Strings = std::vector<std::string>;

// A window that records what its engine showed: the status text of the
// item's row after every failure, the counter at every completion, and the
// end-of-queue actions.
class EngineWindow : public DownloadWindowM {
public:
    Strings failures;
    Strings counters;
    int folderOpens = 0;
    // When set, stands in for the translation scripts.
    std::function<std::string(DownloadWindowM&, const std::string& url, const std::string& index,
                              int slot)>
        translate;

    void MP_ListSave() override {}
    void MP_DLfolderOpen() override { ++folderOpens; }
    // Called after each failure is settled, before its retry.
    std::function<void()> failed;

    void MP_Error(int slot, const std::string& message) override {
        const double label = p_ListLabel[static_cast<std::size_t>(slot)];
        DownloadWindowM::MP_Error(slot, message);
        const int row = Queue().RowOfIndex(label);
        if (row >= 0)
            failures.push_back(ListBox1().Cell(row, 2));
        if (failed)
            failed();
    }
    void MP_DownloadComplete(int slot) override {
        counters.push_back(StaticText3().Text());
        DownloadWindowM::MP_DownloadComplete(slot);
        if (completed)
            completed();
    }
    // Called after each completion is settled.
    std::function<void()> completed;
    std::string MP_URLhenkan(const std::string& url, std::string& fileName,
                             const std::string& referer, const std::string& index,
                             int slot) override {
        if (!translate)
            return DownloadWindowM::MP_URLhenkan(url, fileName, referer, index, slot);
        fileName.clear();
        return translate(*this, url, index, slot);
    }
};

// The window's settings as the settings page would hold them: each is set on
// its control and in its property, so that a start reads the same value from
// either.
struct Settings {
    int parallel = 1;
    int retry = 0;
    double retrySeconds = 0.2;
    int timeOut = 10;
    bool curl = false;
    bool folderOpen = false;
};

class DownloadWindowMEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The program installs the checksum and file-type checks at start-up.
        transfer::InstallEngineHooks();
        bm::test::NginxOptions o;
        o.fixedStatus("/missing.bin", 404);
        o.fixedStatus("/broken.bin", 500);
        o.fixedStatus("/unsatisfiable.bin", 416);
        o.slow("/slow/", 16 * 1024);
        o.slow("/paced/", 64 * 1024);
        nginx = new bm::test::NginxServer(o);
        for (int i = 1; i <= 20; ++i)
            bm::test::writeTestFile(nginx->root(), "f" + std::to_string(i) + ".bin", 24 * 1024,
                                    static_cast<std::uint64_t>(i));
        bm::test::writeTestFile(nginx->root(), "big1.bin", 256 * 1024, 31);
        bm::test::writeTestFile(nginx->root(), "big2.bin", 256 * 1024, 32);
    }
    static void TearDownTestSuite() {
        delete nginx;
        nginx = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(nginx->ok()) << nginx->error();
        nginx->clearAccessLog();
        pref->DownloadWindowMWidth = 680;
        pref->ErrorLogCheck = 1;
        pref->Log_kiroku = 1;
        pref->DownloadRirekiFolder = home.root + "/history";
        ASSERT_TRUE(rt::FolderItem(pref->DownloadRirekiFolder).CreateAsFolder());
        LogModule::SetClock([] { return LogModule::LocalTime{2026, 12, 17, 1, 2, 3}; });
        myglobal::g_ErrorLog.clear();
        folder = home.root + "/downloads";
        w = std::make_unique<EngineWindow>();
        w->EnsureOpen();
    }
    void TearDown() override {
        w.reset();
        LogModule::SetClock({});
        SoceGetThread::SetStageRunner(nullptr);
    }

    void configure(const Settings& s) {
        w->PopupMenu1().SetListIndex(s.parallel - 1);
        w->p_MaxDownload = s.parallel - 1;
        w->allEditfield3().SetText(std::to_string(s.retry));
        w->p_Retry = s.retry;
        w->EditField4().SetText(rt::Str(s.retrySeconds));
        w->p_ReTryTimerTicks = s.retrySeconds * 1000;
        w->allEditfield4().SetText(std::to_string(s.timeOut));
        w->p_TimeOut = s.timeOut;
        w->CheckBox3().SetValue(s.curl);
        w->p_cURLengine = s.curl ? 1 : 0;
        w->CheckBox30().SetValue(s.folderOpen);
        w->p_CompleteFolderOpen = s.folderOpen ? 1 : 0;
        w->p_DLFolder = folder;
    }

    void add(const std::string& url) { w->MP_AddDownloadItem(url, "", "", ""); }
    ListInfoRecord item(int row) { return {w->p_ListInfo, w->ListBox1().Cell(row, 3)}; }
    Strings column(int c) const {
        Strings out;
        for (int r = 0; r < w->ListBox1().ListCount(); ++r)
            out.push_back(w->ListBox1().Cell(r, c));
        return out;
    }
    static void click(rt::Control& button) {
        static_cast<QAbstractButton*>(button.widget())->click();
    }
    // Starts the run with the start button and waits for its end. The
    // window finds the run's end by looking over the list once a second; the
    // tests have it look more often, so that no row waits out that second.
    bool runToEnd(int limitMs = 60000) {
        w->DLLoopTimer().SetPeriod(20);
        click(w->PushButton1());
        return spinUntil([&] { return !w->p_DownloadStartCheck; }, limitMs);
    }
    void cutMidBodyIsResumed(int policy);
    std::string history() const {
        return bm::test::readFileBytes(home.root + "/history/logs/backuplog.txt");
    }

    static inline bm::test::NginxServer* nginx = nullptr;
    app_test::IsolatedHome home;
    bm::test::ScopedPref pref;
    std::string folder;
    std::unique_ptr<EngineWindow> w;
};

// ------------------------------------------------------------------ slots

TEST_F(DownloadWindowMEngineTest, TwentyFilesInThreeSlotsComeWholeAndTheQueueEndsOnce) {
    configure({.parallel = 3, .folderOpen = true});
    for (int i = 1; i <= 20; ++i)
        add(nginx->url("/paced/f" + std::to_string(i) + ".bin"));

    ASSERT_TRUE(runToEnd(90000));

    EXPECT_EQ(column(2), Strings(20, "完了"));
    for (int i = 1; i <= 20; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        EXPECT_EQ(bm::test::firstDifference(folder + "/" + name, nginx->root() + "/" + name), -1)
            << name;
    }
    ASSERT_EQ(w->counters.size(), 20u);
    EXPECT_EQ(w->counters.back(), "20/20");
    EXPECT_EQ(w->folderOpens, 1);
    EXPECT_EQ(w->PushButton1().Caption(), "ダウンロード");
    const auto log = nginx->accessLog();
    ASSERT_EQ(log.size(), 20u);
    int most = 0;
    for (const auto& e : log)
        most = std::max(most, e.activeConnections);
    EXPECT_LE(most, 3);
    EXPECT_GE(most, 2) << "the slots never overlapped";
}

// A plain file's body after its head is read into the file by the item's
// reader thread, not by the window's: the file arrives whole all the same.
TEST_F(DownloadWindowMEngineTest, APlainBodyIsReadOffTheWindowThread) {
    std::atomic<std::int64_t> pumped{0};
    rt::BodyPump::SetBlockHook([&](std::int64_t written, const std::atomic<bool>&) {
        pumped = std::max<std::int64_t>(pumped, written);
    });
    configure({});
    add(nginx->url("/big1.bin"));

    ASSERT_TRUE(runToEnd());
    rt::BodyPump::SetBlockHook({});

    EXPECT_EQ(column(2), Strings{"完了"});
    EXPECT_EQ(bm::test::firstDifference(folder + "/big1.bin", nginx->root() + "/big1.bin"), -1);
    EXPECT_GT(pumped, 0);
    EXPECT_EQ(bm::test::HistoryLineOf(history(), nginx->url("/big1.bin")).at(1), "OK");
}

// The counter and the size column show the queue as it stands: when the run
// has ended, when an item is added afterwards, and in the queue restored
// from the saved window state.
TEST_F(DownloadWindowMEngineTest, CounterAndSizesShowTheQueueAsItStands) {
    pref->MDLwindowListSave = 1;
    configure({.parallel = 2});
    for (int i = 1; i <= 4; ++i)
        add(nginx->url("/f" + std::to_string(i) + ".bin"));
    add(nginx->url("/missing.bin"));

    ASSERT_TRUE(runToEnd());

    ASSERT_EQ(item(4).Get(Field::Status), ListInfoRecord::kFailed);
    EXPECT_EQ(w->StaticText3().Text(), "4/5") << "the counter was dropped at the end";
    add(nginx->url("/f5.bin"));
    EXPECT_EQ(w->StaticText3().Text(), "4/6");
    EXPECT_EQ(column(1), (Strings{"24 KB", "24 KB", "24 KB", "24 KB", "", ""}));

    w->DownloadWindowM::MP_ListSave();
    EngineWindow restored;
    restored.EnsureOpen();
    restored.MP_ListRead(std::to_string(w->p_MDLwindowCount));
    Strings sizes;
    for (int r = 0; r < restored.ListBox1().ListCount(); ++r)
        sizes.push_back(restored.ListBox1().Cell(r, 1));
    EXPECT_EQ(sizes, column(1)) << "the size column was not restored";
    EXPECT_EQ(restored.StaticText3().Text(), "4/6");
}

// ------------------------------------------------------------ retries

TEST_F(DownloadWindowMEngineTest, A404IsRetriedUpToTheLimitThenFailsWithItsLogLines) {
    pref->MDErrorLogPrint = 1;
    configure({.retry = 2});
    const std::string url = nginx->url("/missing.bin");
    add(url);

    ASSERT_TRUE(runToEnd());

    EXPECT_EQ(w->failures, (Strings{"再試行 1", "再試行 2", "404 Not Found"}));
    EXPECT_EQ(item(0).Get(Field::Status), "3");
    EXPECT_EQ(item(0).Get(Field::StatusText), "404 Not Found");
    const std::string logLine = "17-01:02:03  Download Error(M) - " + url + "    404 Not Found\r";
    EXPECT_EQ(myglobal::g_ErrorLog, logLine + logLine + logLine);
    const std::string historyLine = "01:02:03\tError 404 Not Found\tmissing.bin\t" + url + "\t\n";
    EXPECT_EQ(history(), historyLine + historyLine + historyLine);
}

// A retry continues the file its item began, whatever the same-name policy
// (0 resume, 1 skip, 2 overwrite, 3 numbered name): the policy is for files
// that were there before the item began. The cut is logged as a failure in
// both logs, like every other failed attempt.
TEST_F(DownloadWindowMEngineTest, AConnectionCutMidBodyIsRetriedAndResumed) {
    // Where the folder keeps no attributes the notes' store vouches for
    // the bytes the item's own writer wrote in this run as well.
    for (const bool noAttributes : {false, true})
        for (const int policy : {0, 1, 2, 3}) {
            SCOPED_TRACE("same-name policy " + std::to_string(policy) +
                         (noAttributes ? ", no attributes" : ""));
            const bm::test::NoAttributes kept(noAttributes);
            w->ListBox1().DeleteAllRows();
            myglobal::g_ErrorLog.clear();
            rt::FolderItem(home.root + "/history/logs/backuplog.txt").Delete();
            rt::FolderItem(folder + "/cut.bin").Delete();
            cutMidBodyIsResumed(policy);
        }
}

void DownloadWindowMEngineTest::cutMidBodyIsResumed(int policy) {
    bm::test::ScriptedServer server;
    // The server names no version: the retry compares the overlap before the
    // part's end with the answer before it appends, and the part is longer
    // than that overlap, so the retry still asks from before the part's end,
    // not from 0.
    constexpr std::size_t kSize = OverlapProof::kBytes + 1000;
    constexpr std::size_t kCutAt = OverlapProof::kBytes + 400;
    constexpr std::size_t kFrom = kCutAt - OverlapProof::kBytes;
    const std::string body = bm::test::testBytes(kSize, 7);
    const std::string length = std::to_string(kSize);
    bm::test::ServerCase cut;
    cut.name = "cut after the overlap and 400 bytes";
    cut.reply = {"HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\n\r\n" + body};
    cut.cutBodyAfter = kCutAt;
    server.enqueue(cut);
    // The retry finds the part on disk: it ends the plain answer at its head
    // and asks again for the rest.
    bm::test::ServerCase whole;
    whole.name = "the whole file again";
    whole.reply = {"HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\n\r\n" + body};
    server.enqueue(whole);
    bm::test::ServerCase rest;
    rest.name = "the overlap and the rest";
    rest.reply = {
        "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(kSize - kFrom) +
        "\r\nContent-Range: bytes " + std::to_string(kFrom) + "-" + std::to_string(kSize - 1) +
        "/" + length + "\r\n\r\n" + body.substr(kFrom)};
    server.enqueue(rest);
    configure({.retry = 1});
    w->PopupMenu2().SetListIndex(policy);
    w->p_SameFileName = policy;
    w->failures.clear();
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/cut.bin";
    add(url);

    ASSERT_TRUE(runToEnd());

    EXPECT_EQ(w->failures, Strings{"再試行 1"});
    EXPECT_EQ(column(2), Strings{"完了"});
    const Strings requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[2].find("Range: bytes=" + std::to_string(kFrom) + "-\r\n"),
              std::string::npos)
        << requests[2];
    EXPECT_TRUE(bm::test::readFileBytes(folder + "/cut.bin") == body);
    EXPECT_FALSE(rt::FolderItem(folder + "/cut1.bin").Exists()) << "no second file";
    EXPECT_EQ(myglobal::g_ErrorLog,
              "17-01:02:03  Download Error(M) - " + url + "    Socket Error\r");
    EXPECT_EQ(history(), "01:02:03\tError Socket Error\tcut.bin\t" + url + "\t\n" +
                             "01:02:03\tOK\tcut.bin\t" + url + "\t65 KB\n");
}

// A file that changes between the cut and its retry, and says so with a new
// ETag: the retry's resume names the version the part on disk came from, so
// the server answers with the new version whole, which both engines write
// anew: the two versions are never joined. The server honours If-Range as
// servers do (a match: the range; no match: the whole file) and sends the
// range to a request without one.
TEST_F(DownloadWindowMEngineTest, ARetryOfAChangedFileIsNeverJoinedToItsFirstPart) {
    constexpr std::size_t kSize = 1000;
    const std::string first = bm::test::versionBytes(1, kSize);
    const std::string second = bm::test::versionBytes(2, kSize);
    for (const bool curl : {false, true}) {
        SCOPED_TRACE(curl ? "curl" : "socket");
        w->ListBox1().DeleteAllRows();
        rt::FolderItem(home.root + "/history/logs/backuplog.txt").Delete();
        rt::FolderItem(folder + "/cut.bin").Delete();
        bm::test::ScriptedServer server;
        std::atomic<int> gets{0};
        bm::test::ServerCase changing;
        // The first download, cut short, sees version 1, and so do curl's
        // probes and the socket's first look of its retry (a change that
        // these showed would be caught by the version the file keeps,
        // without a resume); the resume sees version 2.
        const int changesAt = curl ? 1 : 2;
        changing.respond = [&](const std::string& request) -> std::vector<std::string> {
            const bool head = request.starts_with("HEAD ");
            const int n = head ? 0 : gets++;
            const auto answer =
                bm::test::versionedFileAnswer(request, n < changesAt ? 1 : 2, kSize);
            return {answer.head, n == 0 && !head ? answer.body.substr(0, 400) : answer.body};
        };
        server.setDefaultCase(changing);
        configure({.retry = 1, .curl = curl});
        const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/cut.bin";
        add(url);

        ASSERT_TRUE(runToEnd());

        const Strings requests = server.requests();
        EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                                [](const std::string& r) {
                                    return r.find("Range: bytes=400-\r\n") != std::string::npos &&
                                           r.find("If-Range: \"v1\"\r\n") != std::string::npos;
                                }))
            << "no resume named the first version: " << ::testing::PrintToString(requests);
        const std::string saved = bm::test::readFileBytes(folder + "/cut.bin");
        EXPECT_FALSE(saved == first.substr(0, 400) + second.substr(400)) << "versions joined";
        EXPECT_TRUE(saved == second) << "the saved file is not the second version whole";
        EXPECT_EQ(column(2), Strings{"完了"});
    }
}

// The file an item began belongs to that item's attempts alone. An item
// completed as a.bin and initialised again starts afresh: when its next first
// attempt fails before any transfer, the retry applies the same-name policy
// (here 3, a numbered name) like any start, rather than continue or replace
// the finished a.bin as if it were its own unfinished file, whether the
// server's file has changed since or not.
TEST_F(DownloadWindowMEngineTest, AnItemInitialisedAgainDoesNotTakeItsFinishedFileForItsOwn) {
    constexpr std::size_t kSize = 1000;
    for (const bool curl : {false, true}) {
        for (const int nextVersion : {1, 2}) {
            SCOPED_TRACE(std::string(curl ? "curl" : "socket") + ", next version " +
                         std::to_string(nextVersion));
            w->ListBox1().DeleteAllRows();
            rt::FolderItem(folder + "/a.bin").Delete();
            rt::FolderItem(folder + "/a1.bin").Delete();
            bm::test::ScriptedServer server;
            // 0: the first run; then the first attempt of the next run fails
            // before any transfer (curl's probe), then its retry finds
            // nextVersion.
            std::atomic<int> phase{0};
            std::atomic<int> failing{0};
            bm::test::ServerCase c;
            c.respond = [&](const std::string& request) -> std::vector<std::string> {
                if (phase == 1 && failing-- > 0)
                    return {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"};
                const auto a =
                    bm::test::versionedFileAnswer(request, phase == 0 ? 1 : nextVersion, kSize);
                return {a.head + a.body};
            };
            server.setDefaultCase(c);
            configure({.retry = 1, .curl = curl});
            w->PopupMenu2().SetListIndex(3);
            w->p_SameFileName = 3;
            add("http://127.0.0.1:" + std::to_string(server.port()) + "/a.bin");
            ASSERT_TRUE(runToEnd());
            ASSERT_EQ(column(2), Strings{"完了"});

            w->Queue().MP_AllInitialize();
            failing = 1;
            phase = 1;
            ASSERT_TRUE(runToEnd());

            EXPECT_EQ(column(2), Strings{"完了"});
            EXPECT_TRUE(bm::test::readFileBytes(folder + "/a.bin") ==
                        bm::test::versionBytes(1, kSize))
                << "the finished file was changed";
            EXPECT_TRUE(bm::test::readFileBytes(folder + "/a1.bin") ==
                        bm::test::versionBytes(nextVersion, kSize))
                << "the next download is not a file of its own";
        }
    }
}

// The file an item began is where the item was saved: when the download
// folder changes between a failure and its retry, the retry does not take a
// file of the same name in the new folder (a stranger's, naming no version)
// for its own and continue it; it applies the same-name policy there (here 3,
// a numbered name).
TEST_F(DownloadWindowMEngineTest, ARetryIntoAnotherFolderDoesNotContinueAStrangersFile) {
    constexpr std::size_t kSize = 1000;
    const std::string other = home.root + "/other";
    const std::string stranger = bm::test::testBytes(400, 77);
    for (const bool curl : {false, true}) {
        SCOPED_TRACE(curl ? "curl" : "socket");
        w->ListBox1().DeleteAllRows();
        rt::FolderItem(folder + "/cut.bin").Delete();
        rt::FolderItem(other + "/cut1.bin").Delete();
        ASSERT_TRUE(rt::FolderItem(other).CreateAsFolder() || rt::FolderItem(other).Exists());
        ASSERT_TRUE(bm::test::writeFileBytes(other + "/cut.bin", stranger));
        bm::test::ScriptedServer server;
        // The first download is cut after 400 bytes; every later answer is
        // whole, or the range asked for.
        std::atomic<int> gets{0};
        bm::test::ServerCase c;
        c.respond = [&](const std::string& request) -> std::vector<std::string> {
            const auto a = bm::test::versionedFileAnswer(request, 1, kSize);
            if (!request.starts_with("HEAD ") && gets++ == 0)
                return {a.head + a.body.substr(0, 400)};
            return {a.head + a.body};
        };
        server.setDefaultCase(c);
        configure({.retry = 1, .curl = curl});
        w->PopupMenu2().SetListIndex(3);
        w->p_SameFileName = 3;
        w->failed = [&] {
            w->p_DLFolder = other;
        };
        add("http://127.0.0.1:" + std::to_string(server.port()) + "/cut.bin");

        ASSERT_TRUE(runToEnd());
        w->failed = nullptr;

        EXPECT_EQ(column(2), Strings{"完了"});
        EXPECT_TRUE(bm::test::readFileBytes(other + "/cut.bin") == stranger)
            << "the stranger's file was changed";
        EXPECT_TRUE(bm::test::readFileBytes(other + "/cut1.bin") ==
                    bm::test::versionBytes(1, kSize));
    }
}

// A file the item left partly downloaded by an earlier run, begun for a
// version of the server's file that is no longer there, is written anew from
// the new version instead of being continued with it (under the window's
// first same-name policy, which continues a file).
TEST_F(DownloadWindowMEngineTest, AFileBegunForAnOlderVersionIsWrittenAnew) {
    ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
    for (const bool curl : {false, true}) {
        SCOPED_TRACE(curl ? "curl" : "socket");
        w->ListBox1().DeleteAllRows();
        configure({.curl = curl});
        ASSERT_TRUE(
            bm::test::writeFileBytes(folder + "/big1.bin", bm::test::testBytes(100000, 99)));
        rt::FolderItem file(folder + "/big1.bin");
        if (!file.SetAttribute(BegunVersion::kAttribute, "\"an older version\""))
            GTEST_SKIP() << "this file system keeps no extended attributes";
        ASSERT_TRUE(OwnFile::Begin(file, OwnFile::KeyOf(nginx->url("/big1.bin")), "big1.bin"));
        add(nginx->url("/big1.bin"));

        ASSERT_TRUE(runToEnd());

        EXPECT_EQ(column(2), Strings{"完了"});
        EXPECT_EQ(bm::test::firstDifference(folder + "/big1.bin", nginx->root() + "/big1.bin"), -1);
        EXPECT_NE(file.Attribute(BegunVersion::kAttribute), "\"an older version\"");
        EXPECT_FALSE(file.Attribute(BegunVersion::kAttribute).empty())
            << "the file names the version it holds";
    }
}

// A download stopped part way (as by the program's end) leaves a file that
// names the version it holds, for a later run to tell whether to continue it.
TEST_F(DownloadWindowMEngineTest, AFileStoppedPartWayNamesItsVersion) {
    for (const bool curl : {false, true}) {
        SCOPED_TRACE(curl ? "curl" : "socket");
        w->ListBox1().DeleteAllRows();
        rt::FolderItem(folder + "/big1.bin").Delete();
        configure({.curl = curl});
        add(nginx->url("/slow/big1.bin"));
        click(w->PushButton1());
        rt::FolderItem file(folder + "/big1.bin");
        ASSERT_TRUE(spinUntil([&] { return file.Exists() && file.Length() > 20000; }));
        // Past the curl engine's next look at its progress.
        spinUntil([] { return false; }, 600);
        click(w->PushButton1());
        ASSERT_TRUE(spinUntil([&] { return !w->p_DownloadStartCheck; }));
        ASSERT_LT(file.Length(), 256 * 1024) << "not stopped part way";
        const std::string version = file.Attribute(BegunVersion::kAttribute);
        if (version.empty() && !file.SetAttribute(BegunVersion::kAttribute, "\"probe\""))
            GTEST_SKIP() << "this file system keeps no extended attributes";
        EXPECT_TRUE(version.starts_with("\"")) << "nginx's ETag, not: " << version;
    }
}

// The socket's mismatch is no lost connection, and curl's start of every
// attempt does not begin the count again, so both reach the limit.
TEST_F(DownloadWindowMEngineTest, AChecksumMismatchIsRetriedUpToTheLimitInEitherEngine) {
    pref->MDErrorLogPrint = 1;
    for (const bool curl : {false, true}) {
        SCOPED_TRACE(curl ? "curl" : "socket");
        w->ListBox1().DeleteAllRows();
        w->failures.clear();
        configure({.retry = 1, .curl = curl});
        add(nginx->url("/f1.bin"));
        item(0).Set(Field::Checksum, "00000000");

        ASSERT_TRUE(runToEnd());

        EXPECT_EQ(w->failures, (Strings{"再試行 1", "CRC/MD5ハッシュ不一致"}));
        EXPECT_EQ(history().find("\tOK\t"), std::string::npos) << history();
    }
}

// --------------------------------------------------------------- curl

struct CurlFailure {
    const char* name;
    std::string url;
};

TEST_F(DownloadWindowMEngineTest, CurlAgainstAClosedPortOrAnHttp500FailsTheItem) {
    const bm::test::RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    const std::string closed = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/a.bin";
    const CurlFailure cases[] = {
        {"closed port", closed},
        {"HTTP 500", nginx->url("/broken.bin")},
    };
    for (const CurlFailure& c : cases) {
        SCOPED_TRACE(c.name);
        w->ListBox1().DeleteAllRows();
        w->failures.clear();
        configure({.curl = true});
        add(c.url);

        ASSERT_TRUE(runToEnd());

        EXPECT_EQ(w->failures, Strings{"エラー"});
        EXPECT_EQ(item(0).Get(Field::Status), "3");
        EXPECT_EQ(history().find("\tOK\t"), std::string::npos) << history();
    }
}

// curl's refusal of a port that is no port names the item in both logs.
TEST_F(DownloadWindowMEngineTest, CurlsRefusalOfAnUnusablePortIsLoggedWithTheURL) {
    pref->MDErrorLogPrint = 1;
    configure({.curl = true});
    const std::string url = "http://127.0.0.1:99999999999/dir/p.bin";
    add(url);

    ASSERT_TRUE(runToEnd());

    EXPECT_EQ(w->failures, Strings{"URL異常"});
    EXPECT_EQ(myglobal::g_ErrorLog, "17-01:02:03  Download Error(M) - " + url + "    URL異常\r");
    EXPECT_EQ(history(), "01:02:03\tError URL異常\tp.bin\t" + url + "\t\n");
}

// ------------------------------------------------ answers that end badly

class MBadAnswers
    : public DownloadWindowMEngineTest,
      public ::testing::WithParamInterface<std::tuple<bm::test::BadAnswer, bool /*curl*/>> {};

// A server that never answers, falls silent, closes or resets: the item ends
// within its time-out with a history line that names the cause, and the next
// item starts, in the window's one slot; with either engine.
TEST_P(MBadAnswers, EndTheItemWithAHistoryLineAndTheQueueGoesOn) {
    const auto& [bad, curl] = GetParam();
    configure({.timeOut = 1, .curl = curl});
    bm::test::ScriptedServer server;
    server.setDefaultCase(bad.answer);
    const std::string badURL = "http://127.0.0.1:" + std::to_string(server.port()) + "/bad.bin";
    const std::string good = nginx->url("/f1.bin");
    add(badURL);
    add(good);

    ASSERT_TRUE(runToEnd());

    const Strings line = bm::test::HistoryLineOf(history(), badURL);
    ASSERT_GE(line.size(), 2u) << history();
    EXPECT_EQ(line.size(), 5u) << "one line for the item: " << history();
    EXPECT_TRUE(line[1].starts_with("Error ") && line[1].size() > 6) << line[1];
    if (bad.cause) {
        EXPECT_EQ(line[1], std::string("Error ") + bad.cause);
    }
    EXPECT_EQ(item(0).Get(Field::Status), "3");
    EXPECT_EQ(item(1).Get(Field::Status), "5");
    const Strings goodLine = bm::test::HistoryLineOf(history(), good);
    ASSERT_GE(goodLine.size(), 2u) << history();
    EXPECT_EQ(goodLine[1], "OK");
    EXPECT_EQ(bm::test::firstDifference(folder + "/f1.bin", nginx->root() + "/f1.bin"), -1);
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowMEngineTest, MBadAnswers,
                         ::testing::Combine(::testing::ValuesIn(bm::test::BadAnswers()),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Curl" : "Socket");
                         });

class MRefusedResumes
    : public DownloadWindowMEngineTest,
      public ::testing::WithParamInterface<std::tuple<bm::test::RefusedResume, bool /*curl*/>> {};

// A resume the server does not grant ends with the server's whole file or
// with an error that leaves the file as it was: never "完了" with the old
// part, in either engine.
TEST_P(MRefusedResumes, NeverCompleteTheOldPart) {
    const auto& [c, curl] = GetParam();
    configure({.curl = curl});
    w->p_SameFileName = 0;
    ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
    const std::string before = c.existing();
    ASSERT_TRUE(bm::test::writeFileBytes(folder + "/part.bin", before));
    bm::test::ScriptedServer server;
    server.setDefaultCase(bm::test::RefusedResumeServer(c));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/part.bin";
    add(url);

    ASSERT_TRUE(runToEnd());

    const std::string after = bm::test::readFileBytes(folder + "/part.bin");
    const Strings line = bm::test::HistoryLineOf(history(), url);
    ASSERT_GE(line.size(), 2u) << history();
    if (c.whole) {
        EXPECT_EQ(column(2), Strings{"完了"});
        EXPECT_EQ(line[1], "OK");
        bm::test::ExpectRefusedResumeWhole(folder, "part.bin", line, before);
    } else {
        EXPECT_EQ(item(0).Get(Field::Status), "3") << column(2).front();
        EXPECT_TRUE(line[1].starts_with("Error ")) << line[1];
        EXPECT_TRUE(after == before) << after.size() << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowMEngineTest, MRefusedResumes,
                         ::testing::Combine(::testing::ValuesIn(bm::test::kRefusedResumes),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Curl" : "Socket");
                         });

// Policy 1 over a file already there: the item ends as the user chose, the
// file untouched, with no error line; the URL that really fails is the one
// failure; in either engine.
class MSkippedSameName : public DownloadWindowMEngineTest,
                         public ::testing::WithParamInterface<bool /*curl*/> {};

TEST_P(MSkippedSameName, IsNoFailure) {
    configure({.curl = GetParam()});
    w->PopupMenu2().SetListIndex(1);
    w->p_SameFileName = 1;
    ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
    ASSERT_TRUE(bm::test::writeFileBytes(folder + "/f1.bin", "old file"));
    const std::string skipped = nginx->url("/f1.bin");
    add(skipped);
    add(nginx->url("/missing.bin"));

    ASSERT_TRUE(runToEnd());

    EXPECT_EQ(item(0).Get(Field::Status), "5") << column(2).front();
    EXPECT_EQ(item(1).Get(Field::Status), "3");
    EXPECT_EQ(bm::test::readFileBytes(folder + "/f1.bin"), "old file");
    EXPECT_FALSE(rt::FolderItem(folder + "/f11.bin").Exists());
    const Strings line = bm::test::HistoryLineOf(history(), skipped);
    EXPECT_FALSE(line.size() >= 2 && line[1].starts_with("Error")) << history();
    EXPECT_EQ(myglobal::g_ErrorLog.find(skipped), std::string::npos) << myglobal::g_ErrorLog;
}

// A 416 to a request that continued no file says nothing of a file on disk
// being whole: the item fails with the status, in either engine, and is never
// "完了" without a file.
TEST_P(MSkippedSameName, ButARangeNotSatisfiableIsAFailure) {
    configure({.curl = GetParam()});
    const std::string url = nginx->url("/unsatisfiable.bin");
    add(url);

    ASSERT_TRUE(runToEnd());

    EXPECT_EQ(item(0).Get(Field::Status), "3") << column(2).front();
    EXPECT_FALSE(rt::FolderItem(folder + "/unsatisfiable.bin").Exists());
    const Strings line = bm::test::HistoryLineOf(history(), url);
    ASSERT_GE(line.size(), 2u) << history();
    EXPECT_TRUE(line[1].starts_with("Error ")) << line[1];
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowMEngineTest, MSkippedSameName, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Curl" : "Socket"; });

// ------------------------------------------------------- per-item request

TEST_F(DownloadWindowMEngineTest, AnItemsProxyRefererCredentialsAndCookiesReachTheServer) {
    bm::test::ScriptedServer proxy;
    bm::test::ServerCase notFound;
    notFound.reply = {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"};
    proxy.enqueue(notFound);
    bm::test::ServerCase ok;
    ok.reply = {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"};
    proxy.setDefaultCase(ok);
    const rt::FolderItem settings = home.SettingsFolder();
    // The window may have made the settings folder already when it opened.
    ASSERT_TRUE(settings.Exists() || rt::FolderItem(settings).CreateAsFolder());
    std::ofstream(settings.Child("ProxyList").Path())
        << "127.0.0.1:" << proxy.port() << "\n127.0.0.1:" << proxy.port() << "\n";
    configure({.retry = 1});
    add("http://user:secret@example.invalid/dir/a.bin");
    item(0).Set(Field::Proxy, "ランダム");
    item(0).Set(Field::Referer, "Server");
    item(0).Set(Field::Cookies, "a=1\x02"
                                "b=2");
    add("http://example.invalid/dir/b.bin");
    item(1).Set(Field::Proxy, "ランダム");
    item(1).Set(Field::Authorization, "id2\x02pw2\x02"
                                      "1");

    ASSERT_TRUE(runToEnd());

    EXPECT_EQ(column(2), (Strings{"完了", "完了"}));
    const Strings requests = proxy.requests();
    ASSERT_EQ(requests.size(), 3u);
    const std::string& first = requests[0];
    EXPECT_EQ(first.rfind("GET http://example.invalid/dir/a.bin HTTP/1.", 0), 0u) << first;
    EXPECT_NE(first.find("\r\nReferer: http://example.invalid/dir/\r\n"), std::string::npos);
    EXPECT_NE(first.find("\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n"), std::string::npos);
    EXPECT_NE(first.find("\r\nCookie: a=1; b=2"), std::string::npos) << first;
    EXPECT_NE(requests[2].find("\r\nAuthorization: Basic aWQyOnB3Mg==\r\n"), std::string::npos)
        << requests[2];
    // The failure and both completions were logged, none with a password.
    EXPECT_NE(myglobal::g_ErrorLog.find("example.invalid/dir/a.bin"), std::string::npos);
    EXPECT_NE(history().find("\tOK\tb.bin\t"), std::string::npos) << history();
    for (const std::string& text : {myglobal::g_ErrorLog, history()}) {
        EXPECT_EQ(text.find("secret"), std::string::npos) << text;
        EXPECT_EQ(text.find("pw2"), std::string::npos) << text;
    }
}

// ------------------------------------------------------------ stop buttons

TEST_F(DownloadWindowMEngineTest, TheSlotsStopButtonAndTheWindowsButtonStopAndStartAgain) {
    configure({});
    add(nginx->url("/slow/big1.bin"));
    add(nginx->url("/slow/big2.bin"));
    w->ShowPage(1);
    click(w->PushButton1());
    ASSERT_TRUE(spinUntil([&] { return w->PushButton2(0).Visible(); }));
    EXPECT_EQ(column(2), (Strings{"DL中", "待機"}));
    EXPECT_EQ(w->PushButton1().Caption(), "中止");

    click(w->PushButton2(0));
    EXPECT_EQ(column(2)[0], "中止");
    EXPECT_EQ(item(0).Get(Field::Status), "4");
    // The slot takes the next item at once.
    ASSERT_TRUE(spinUntil([&] { return w->ListBox1().Cell(1, 2) == "DL中"; }));

    click(w->PushButton1());
    EXPECT_FALSE(w->p_DownloadStartCheck);
    EXPECT_EQ(column(2), (Strings{"中止", "待機"}));
    EXPECT_EQ(w->PushButton1().Caption(), "ダウンロード");
    EXPECT_FALSE(w->PushButton2(0).Visible());

    click(w->PushButton1());
    ASSERT_TRUE(spinUntil([&] { return w->ListBox1().Cell(0, 2) == "DL中"; }));
    EXPECT_EQ(column(2)[1], "待機");
    click(w->PushButton1());
}

// A proxy the user switched on that leads to none (an empty choice, or
// "ランダム" with no proxy list) ends every sender of the window in an error:
// the item's download with either engine and the page fetch of a translation.
// None goes to the site directly in its place; an item's own "ランダム"
// counts as a proxy asked for as well.
TEST_F(DownloadWindowMEngineTest, AProxySwitchedOnThatLeadsNowhereNeverGoesDirect) {
    bm::test::ScriptedServer site;
    bm::test::ServerCase ok;
    ok.reply = {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"};
    site.setDefaultCase(ok);
    const std::string url = "http://127.0.0.1:" + std::to_string(site.port()) + "/a.bin";
    const struct {
        const char* name;
        bool switchedOn;
        // The window's proxy popup row: 0 "ランダム", 1 the typed text (empty).
        int popupRow;
        bool curl;
        bool pageFetch;
        const char* itemProxy;
    } rows[] = {
        {"a random choice, socket engine", true, 0, false, false, nullptr},
        {"a random choice, curl", true, 0, true, false, nullptr},
        {"an empty choice, socket engine", true, 1, false, false, nullptr},
        {"an empty choice, curl", true, 1, true, false, nullptr},
        {"a page fetch through a random choice", true, 0, false, true, nullptr},
        {"a page fetch through an empty choice", true, 1, false, true, nullptr},
        {"the item's own random choice", false, 1, false, false, "ランダム"},
        {"the item's own random choice, curl", false, 1, true, false, "ランダム"},
    };
    pref->URLTranslationTiming = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        pref->URLTranslation = row.pageFetch ? 1 : 0;
        w->ListBox1().DeleteAllRows();
        configure({.curl = row.curl});
        w->CheckBox27().SetValue(row.switchedOn);
        w->PopupMenu3().SetListIndex(row.popupRow);
        w->allEditfield8().SetText("");
        w->MP_SetDLPref();
        ASSERT_EQ(w->p_ProxyCheck, row.switchedOn ? 1 : 0);
        ASSERT_EQ(w->p_Proxy, row.popupRow == 0 ? "ランダム" : "");
        w->translate = nullptr;
        if (row.pageFetch) {
            w->translate = [&](DownloadWindowM& win, const std::string& original,
                               const std::string& index, int slot) {
                win.MP_SourceGetThread(url, 2, "s.usc", original, "", false, "", index, slot);
                return std::string();
            };
        }
        add(url);
        if (row.itemProxy)
            item(0).Set(Field::Proxy, row.itemProxy);
        const int reached = site.connectionCount();

        ASSERT_TRUE(runToEnd(20000));

        EXPECT_EQ(column(2), Strings{"エラー"});
        EXPECT_EQ(site.connectionCount(), reached) << "went to the site directly";
    }
}

// ------------------------------------------------------ translation at start

struct TranslationCase {
    const char* name;
    // What the translation gives: a URL at once, nothing, or a page fetch
    // that fails.
    std::function<std::string(DownloadWindowM&, const std::string& url, const std::string& index,
                              int slot)>
        translate;
    Strings rows;
};

TEST_F(DownloadWindowMEngineTest, AnItemConvertedAtItsStartNeverStaysConverting) {
    pref->URLTranslation = 1;
    pref->URLTranslationTiming = 1;
    const std::string real = nginx->url("/f2.bin");
    const std::string missing = nginx->url("/missing.bin");
    const TranslationCase cases[] = {
        {"a URL at once is downloaded",
         [&](DownloadWindowM&, const std::string&, const std::string&, int) { return real; },
         {"完了"}},
        {"no URL fails the item",
         [](DownloadWindowM&, const std::string&, const std::string&, int) {
             return std::string();
         },
         {"エラー"}},
        {"a page fetch that fails fails the item",
         [&](DownloadWindowM& win, const std::string& url, const std::string& index, int slot) {
             win.MP_SourceGetThread(missing, 2, "s.usc", url, "", false, "", index, slot);
             return std::string();
         },
         {"エラー"}},
    };
    for (const TranslationCase& c : cases) {
        SCOPED_TRACE(c.name);
        w->ListBox1().DeleteAllRows();
        configure({});
        w->translate = c.translate;
        add(nginx->url("/page.html"));

        ASSERT_TRUE(runToEnd(20000));

        EXPECT_EQ(column(2), c.rows);
    }
}

} // namespace

// While an item is being translated ("変換中") its row is protected like a
// downloading one: Backspace and "全て初期化" leave it, and the run goes on
// to the next row once the item is done.
struct ConvertingRowCase {
    const char* name;
    bool pageFetch; // the translation fetches a page; its stage names the URL
};

TEST_F(DownloadWindowMEngineTest, AConvertingRowIsNeitherDeletedNorResetAndTheRunGoesOn) {
    pref->URLTranslation = 1;
    pref->URLTranslationTiming = 1;
    const std::string real = nginx->url("/f3.bin");
    SoceGetThread::SetStageRunner([&](const std::string&, const std::string&, std::string&,
                                      const std::string&, bool&, int&, const std::string&,
                                      std::string&, const std::string&, bool&, std::string&,
                                      std::vector<std::string>&, std::string&, std::string&,
                                      SplitDownloadTarget*) { return real; });
    const ConvertingRowCase cases[] = {{"translated at once", false},
                                       {"translated by a page fetch", true}};
    for (const ConvertingRowCase& c : cases) {
        SCOPED_TRACE(c.name);
        w->ListBox1().DeleteAllRows();
        configure({});
        int translations = 0;
        w->translate = [&](DownloadWindowM& win, const std::string& url, const std::string& index,
                           int slot) {
            if (translations++ > 0)
                return real;
            if (c.pageFetch)
                win.MP_SourceGetThread(nginx->url("/f1.bin"), 2, "s.usc", url, "", false, "", index,
                                       slot);
            // The user acts on the row while it shows "変換中".
            EXPECT_EQ(win.ListBox1().Cell(0, 2), "変換中");
            win.ListBox1().SetSelected(0, true);
            win.Queue().MP_SelectDelete();
            win.Queue().MP_AllInitialize();
            return c.pageFetch ? std::string() : real;
        };
        add(nginx->url("/a.html"));
        add(nginx->url("/b.html"));

        ASSERT_TRUE(runToEnd(20000)) << "the run never ended: " << column(2).size() << " rows";

        EXPECT_EQ(column(2), (Strings{"完了", "完了"}));
    }
}

namespace {

// A retry interval past what a timer holds waits as long as a timer can,
// rather than wrap to a negative period and retry at once.
TEST_F(DownloadWindowMEngineTest, ARetryIntervalPastTheTimerRangeWaitsTheLongestPeriod) {
    configure({.retry = 1});
    add(nginx->url("/missing.bin"));
    item(0).Set(Field::RetryInterval, "2147484000");
    click(w->PushButton1());
    ASSERT_TRUE(spinUntil([&] { return item(0).Get(Field::RetryTimerMark) == "1"; }, 20000));
    ASSERT_NE(w->RetryTimer1[0], nullptr);
    EXPECT_EQ(w->RetryTimer1[0]->Period(), std::numeric_limits<int>::max());
    EXPECT_EQ(w->RetryTimer1[0]->Mode(), rt::Timer::ModeSingle);
    click(w->PushButton1());
    EXPECT_FALSE(w->p_DownloadStartCheck);
}

// ------------------------------------------------------ same-name policies

// Policy 2 keeps the user's file until the new one is whole, in either
// engine, with a form body or without: a server that always stops half way
// makes the item fail, the old file stays as it was and no part is left
// under a numbered name.
class MReplacedFile
    : public DownloadWindowMEngineTest,
      public ::testing::WithParamInterface<std::tuple<bool /*curl*/, bool /*form*/>> {};

TEST_P(MReplacedFile, StaysUntilTheNewOneIsWhole) {
    const auto& [curl, form] = GetParam();
    configure({.retry = 1, .curl = curl});
    w->PopupMenu2().SetListIndex(2);
    w->p_SameFileName = 2;
    ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
    ASSERT_TRUE(bm::test::writeFileBytes(folder + "/f.bin", "old file"));
    bm::test::ScriptedServer server;
    server.setDefaultCase(bm::test::ClosesHalfWay());
    add("http://127.0.0.1:" + std::to_string(server.port()) + "/f.bin");
    if (form)
        item(0).Set(Field::RequestBody, "a=1");

    ASSERT_TRUE(runToEnd());

    EXPECT_EQ(item(0).Get(Field::Status), "3") << column(2).front();
    EXPECT_TRUE(bm::test::readFileBytes(folder + "/f.bin") == "old file")
        << "the old file was changed";
    EXPECT_EQ(bm::test::FileNamesIn(folder), Strings{"f.bin"});
    if (form) {
        const std::vector<std::string> requests = server.requests();
        EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const std::string& r) {
            return r.starts_with("POST ") && r.ends_with("\r\n\r\na=1");
        })) << ::testing::PrintToString(requests);
    }
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowMEngineTest, MReplacedFile,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Curl" : "Socket") +
                                    (std::get<1>(info.param) ? "FormBody" : "");
                         });

// One item's file through every way its bytes may come, in either engine and
// under each same-name policy; the header set carries a credential line, so
// curl leaves its redirects to the engine. After each row the item has ended
// with exactly one history line naming the file it wrote whole, or, skipped
// under "don't download", complete with none (nothing is logged for that
// ending); the folder holds exactly the files the row names: the user's file
// intact unless the policy continues or replaces it, no numbered or part
// file left over. A cut of the download half way through its body is tried
// again once and goes on with the item's own file; that row's history holds
// one more line before the item's own, the failed try's "Error", as this
// window logs every failed try in the history as in the error log. A part
// begun for another version than the server's is written anew, never
// continued, under the resuming policy. (The
// second item of the same name in another slot is the table below; a restart
// of the program is MReplacementAfterRestart. This window never splits a
// download: the split rows are the single-download window's table.)
// OtherVersion: the user's file carries a note of another version of the
// file than the server's now and none of an item (an older release's file,
// a copy that took its notes along): the user's, never written over in
// place under the resuming policy.
// AlreadyWhole: the user's file is the server's file whole, noted for the
// same version. SlotStopAndStart, AllStopAndStart: the transfer is held half
// way through its body, the slot's stop button or the window's stop button
// stops it, and the window's start button starts it again; the item goes on
// with its own part from where it stopped (what the server was asked for
// shows it) under every policy, never taking it for a file that was there
// before the item; with the user's file there too, the window's stop alone
// (both stops leave the item's file the same way), and not under "don't
// download", which begins no transfer that could be stopped.
enum class FileEvent {
    None,
    ProbeRedirect,
    DownloadRedirect,
    CutAndRetry,
    OtherVersion,
    AlreadyWhole,
    SlotStopAndStart,
    AllStopAndStart,
};

struct OwnFileRow {
    const char* name;
    FileEvent event;
    // The user's file is there before the item starts: the file's first
    // bytes, so that policy 0 continues it, 1 leaves it, 2 replaces it once
    // the new one is whole and 3 writes beside it.
    bool userFile;
    int policy;
    // The file the item ends with, "" when it is skipped.
    const char* written;
    // Whether the user's part file (the file's first bytes) is left as it was.
    bool userFileKept;
};

const OwnFileRow kOwnFileRows[] = {
    {"NonePolicy0", FileEvent::None, false, 0, "f.bin", false},
    {"NonePolicy1", FileEvent::None, false, 1, "f.bin", false},
    {"NonePolicy2", FileEvent::None, false, 2, "f.bin", false},
    {"NonePolicy3", FileEvent::None, false, 3, "f.bin", false},
    {"ProbeRedirectPolicy0", FileEvent::ProbeRedirect, false, 0, "f.bin", false},
    {"ProbeRedirectPolicy2", FileEvent::ProbeRedirect, false, 2, "f.bin", false},
    {"ProbeRedirectPolicy3", FileEvent::ProbeRedirect, false, 3, "f.bin", false},
    {"DownloadRedirectPolicy0", FileEvent::DownloadRedirect, false, 0, "f.bin", false},
    {"DownloadRedirectPolicy2", FileEvent::DownloadRedirect, false, 2, "f.bin", false},
    {"DownloadRedirectPolicy3", FileEvent::DownloadRedirect, false, 3, "f.bin", false},
    {"UserFilePolicy0", FileEvent::None, true, 0, "f.bin", false},
    {"UserFilePolicy1", FileEvent::None, true, 1, "", true},
    {"UserFilePolicy2", FileEvent::None, true, 2, "f.bin", false},
    {"UserFilePolicy3", FileEvent::None, true, 3, "f1.bin", true},
    {"UserFileDownloadRedirectPolicy0", FileEvent::DownloadRedirect, true, 0, "f.bin", false},
    {"UserFileDownloadRedirectPolicy2", FileEvent::DownloadRedirect, true, 2, "f.bin", false},
    {"UserFileDownloadRedirectPolicy3", FileEvent::DownloadRedirect, true, 3, "f1.bin", true},
    {"CutAndRetryPolicy0", FileEvent::CutAndRetry, false, 0, "f.bin", false},
    {"CutAndRetryPolicy2", FileEvent::CutAndRetry, false, 2, "f.bin", false},
    {"CutAndRetryPolicy3", FileEvent::CutAndRetry, false, 3, "f.bin", false},
    {"UserFileCutAndRetryPolicy0", FileEvent::CutAndRetry, true, 0, "f.bin", false},
    {"UserFileCutAndRetryPolicy2", FileEvent::CutAndRetry, true, 2, "f.bin", false},
    {"UserFileCutAndRetryPolicy3", FileEvent::CutAndRetry, true, 3, "f1.bin", true},
    {"OtherVersionPolicy0", FileEvent::OtherVersion, true, 0, "f1.bin", true},
    {"OtherVersionPolicy1", FileEvent::OtherVersion, true, 1, "", true},
    {"OtherVersionPolicy2", FileEvent::OtherVersion, true, 2, "f.bin", false},
    {"OtherVersionPolicy3", FileEvent::OtherVersion, true, 3, "f1.bin", true},
    {"AlreadyWholePolicy0", FileEvent::AlreadyWhole, true, 0, "f.bin", true},
    {"AlreadyWholePolicy1", FileEvent::AlreadyWhole, true, 1, "", true},
    {"AlreadyWholePolicy2", FileEvent::AlreadyWhole, true, 2, "f.bin", true},
    {"AlreadyWholePolicy3", FileEvent::AlreadyWhole, true, 3, "f1.bin", true},
    {"SlotStopAndStartPolicy0", FileEvent::SlotStopAndStart, false, 0, "f.bin", false},
    {"SlotStopAndStartPolicy1", FileEvent::SlotStopAndStart, false, 1, "f.bin", false},
    {"SlotStopAndStartPolicy2", FileEvent::SlotStopAndStart, false, 2, "f.bin", false},
    {"SlotStopAndStartPolicy3", FileEvent::SlotStopAndStart, false, 3, "f.bin", false},
    {"AllStopAndStartPolicy0", FileEvent::AllStopAndStart, false, 0, "f.bin", false},
    {"AllStopAndStartPolicy1", FileEvent::AllStopAndStart, false, 1, "f.bin", false},
    {"AllStopAndStartPolicy2", FileEvent::AllStopAndStart, false, 2, "f.bin", false},
    {"AllStopAndStartPolicy3", FileEvent::AllStopAndStart, false, 3, "f.bin", false},
    {"UserFileAllStopAndStartPolicy0", FileEvent::AllStopAndStart, true, 0, "f.bin", false},
    {"UserFileAllStopAndStartPolicy2", FileEvent::AllStopAndStart, true, 2, "f.bin", false},
    {"UserFileAllStopAndStartPolicy3", FileEvent::AllStopAndStart, true, 3, "f1.bin", true},
};

void PrintTo(const OwnFileRow& row, std::ostream* os) {
    *os << row.name;
}

class MOwnFile : public DownloadWindowMEngineTest,
                 public ::testing::WithParamInterface<std::tuple<bool /*curl*/, OwnFileRow>> {};

TEST_P(MOwnFile, EndsWithItsOwnWholeFileAndOneHistoryLine) {
    const bool curl = std::get<0>(GetParam());
    const OwnFileRow& row = std::get<1>(GetParam());
    const bool cut = row.event == FileEvent::CutAndRetry;
    configure({.retry = cut ? 1 : 0, .curl = curl});
    w->PopupMenu2().SetListIndex(row.policy);
    w->p_SameFileName = row.policy;
    pref->CustomHeaderCheck = 1;
    pref->CustomHeaderUse[7] = 1;
    pref->CustomHeader[7] = "Authorization: Bearer TOKEN7";
    ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
    // Longer than the overlap the socket engine compares before it goes on
    // with a part: a continue asks from before the part's end, never from 0.
    constexpr std::size_t kSize = OverlapProof::kBytes + 20000;
    const bool otherVersion = row.event == FileEvent::OtherVersion;
    const bool whole = row.event == FileEvent::AlreadyWhole;
    const bool versioned = otherVersion || whole;
    const bool stop =
        row.event == FileEvent::SlotStopAndStart || row.event == FileEvent::AllStopAndStart;
    const std::string body =
        versioned ? bm::test::versionBytes(1, kSize) : bm::test::testBytes(kSize, 44);
    // A part of another version holds other bytes than the server's file.
    const std::string userFile = otherVersion ? bm::test::testBytes(5000, 99)
                                 : whole      ? body
                                              : body.substr(0, 5000);
    if (row.userFile) {
        ASSERT_TRUE(bm::test::writeFileBytes(folder + "/f.bin", userFile));
    }
    if (versioned &&
        !rt::FolderItem(folder + "/f.bin")
             .SetAttribute(BegunVersion::kAttribute, otherVersion ? "\"v0\"" : "\"v1\""))
        GTEST_SKIP() << "this file system keeps no extended attributes";

    bm::test::ScriptedServer server;
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    const bm::test::ServerCase file = bm::test::RangedFile(kSize, 44);
    bm::test::ServerCase start = file;
    // The first download the engine reads (not a look at the head) is cut
    // half way through its body. With a part on disk to resume, the socket
    // ends its first plain answer at the head and asks again for the rest:
    // that answer is the one cut.
    auto downloads = std::make_shared<std::atomic<int>>(0);
    const int cutAnswer = !curl && row.userFile && row.policy == 0 ? 1 : 0;
    constexpr std::size_t kHeldAfter = 10000;
    auto held = std::make_shared<std::atomic<bool>>(stop);
    // What a stopped row's first answer sends lies past the overlap, which
    // the socket engine compares with the end of a part no strong version
    // vouches for (the user's file, and the item's own part of a server that
    // names none) before it appends what follows.
    const std::size_t overlap = !curl ? OverlapProof::kBytes : 0;
    start.respond = [&, downloads](const std::string& request) -> std::vector<std::string> {
        const bool head = request.starts_with("HEAD ");
        if (row.event == FileEvent::ProbeRedirect ||
            (row.event == FileEvent::DownloadRedirect && !head))
            return {"HTTP/1.1 302 Found\r\nLocation: " + base +
                    "/store/f.bin\r\nContent-Length: 0\r\n\r\n"};
        if (versioned) {
            const bm::test::VersionedAnswer a = bm::test::versionedFileAnswer(request, 1, kSize);
            return {a.head, a.body};
        }
        const bool cutThis = cut && !head && (*downloads)++ == cutAnswer;
        // A stopped row's answers send the body's first bytes, then hold the
        // rest until the item has been stopped.
        return bm::test::CutOrHeld(file.respond(request), cutThis, stop ? kHeldAfter + overlap : 0);
    };
    start.holdRestWhile = [held] {
        return held->load();
    };
    server.setRoute("/a/f.bin", start);
    server.setRoute("/store/f.bin", file);
    add(base + "/a/f.bin");

    // The part the item writes: the user's file it continues under the
    // resuming policy, else the one file beside it, and its size now.
    const auto part = [&] {
        std::string path;
        std::uintmax_t size = 0;
        std::error_code ec;
        for (const std::string& name : bm::test::FileNamesIn(folder))
            if (!(row.userFile && row.policy != 0 && name == "f.bin")) {
                path = folder + "/" + name;
                size = std::filesystem::file_size(path, ec);
            }
        return std::make_pair(path, size);
    };
    std::uintmax_t begun = 0;
    if (stop) {
        // Small writes: the held transfer has its first bytes on disk.
        item(0).Set(Field::BufferSize, "1");
        const std::uintmax_t before = row.userFile && row.policy == 0 ? userFile.size() : 0;
        w->ShowPage(1);
        click(w->PushButton1());
        ASSERT_TRUE(
            spinUntil([&] { return part().second >= std::max(before, overlap) + 8192; }, 30000));
        if (row.event == FileEvent::SlotStopAndStart) {
            ASSERT_TRUE(w->PushButton2(0).Visible());
            click(w->PushButton2(0));
            EXPECT_EQ(column(2), Strings{"中止"});
            ASSERT_TRUE(spinUntil([&] { return !w->p_DownloadStartCheck; }));
        } else {
            click(w->PushButton1());
            ASSERT_FALSE(w->p_DownloadStartCheck);
        }
        begun = part().second;
        *held = false;
    }
    ASSERT_TRUE(runToEnd());

    if (cut) {
        EXPECT_GE(*downloads, cutAnswer + 2) << "the cut download was not tried again";
    }
    if (stop) {
        // The part, which no strong version of the server's ties to its
        // bytes, is continued again only after the overlap.
        const std::uintmax_t from =
            !curl
                ? static_cast<std::uintmax_t>(OverlapProof::From(static_cast<std::int64_t>(begun)))
                : begun;
        EXPECT_TRUE(bm::test::AskedFrom(server.requests(), from))
            << "not continued from " << from << ": " << ::testing::PrintToString(server.requests());
    }
    EXPECT_EQ(column(2), Strings{"完了"});
    bm::test::ExpectOwnFileEnding(
        folder, history(),
        {.userFileKept = row.userFile && row.userFileKept,
         .userBytes = userFile,
         .written = row.written,
         .body = body,
         .historyLines = cut ? 2 : 1,
         .firstLineBegins = cut ? "01:02:03\tError Socket Error\t" : nullptr});
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowMEngineTest, MOwnFile,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kOwnFileRows)),
                         bm::test::EngineRowName());

// A part the item's stop left is continued at the next start only as far as
// it is proven: a strong tag its notes name lets it go on from its end; with
// no version, a weak tag or a date only, the continue asks from the overlap
// before its end and compares it first, so a file changed under the same name
// (or none) is begun anew rather than spliced. Its one history line is "OK"
// for a file equal to the server's.
class MValidatorResume : public DownloadWindowMEngineTest,
                         public ::testing::WithParamInterface<bm::test::ValidatorRow> {};

TEST_P(MValidatorResume, ContinuesOnlyWhatItHasProven) {
    const bm::test::ValidatorRow& row = GetParam();
    configure({.retry = 0});
    w->PopupMenu2().SetListIndex(0);
    w->p_SameFileName = 0;
    ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
    constexpr std::size_t kSize = OverlapProof::kBytes + 100000;
    constexpr std::size_t kHeldAfter = OverlapProof::kBytes + 30000;
    auto version = std::make_shared<std::atomic<int>>(1);
    auto held = std::make_shared<std::atomic<bool>>(true);
    bm::test::ServerCase file;
    // The first run's answer sends its first bytes, then holds the rest
    // until the item has been stopped.
    file.respond = [row, version, held](const std::string& request) {
        const bm::test::VersionedAnswer a =
            bm::test::ValidatorAnswer(request, row.validator, *version, kSize);
        if (*held && a.body.size() > kHeldAfter)
            return std::vector<std::string>{a.head + a.body.substr(0, kHeldAfter),
                                            a.body.substr(kHeldAfter)};
        return std::vector<std::string>{a.head + a.body};
    };
    file.holdRestWhile = [held] {
        return held->load();
    };
    bm::test::ScriptedServer server;
    server.setDefaultCase(file);
    add("http://127.0.0.1:" + std::to_string(server.port()) + "/f.bin");
    // Small writes: the held transfer has its first bytes on disk.
    item(0).Set(Field::BufferSize, "1");
    const std::string path = folder + "/f.bin";
    const auto size = [&] {
        std::error_code ec;
        const std::uintmax_t n = std::filesystem::file_size(path, ec);
        return ec ? 0 : n;
    };
    click(w->PushButton1());
    ASSERT_TRUE(spinUntil([&] { return size() >= OverlapProof::kBytes + 8192; }, 30000));
    click(w->PushButton1());
    ASSERT_FALSE(w->p_DownloadStartCheck);
    const std::uintmax_t begun = size();
    const std::size_t firstRun = server.requests().size();
    if (row.changed)
        *version = 2;
    *held = false;
    ASSERT_TRUE(runToEnd());

    EXPECT_EQ(bm::test::RangesAsked(server.requests(), firstRun),
              bm::test::RangesExpected(row, 0, begun))
        << ::testing::PrintToString(server.requests());
    EXPECT_EQ(column(2), Strings{"完了"});
    bm::test::ExpectOwnFileEnding(folder, history(),
                                  {.userFileKept = false,
                                   .userBytes = "",
                                   .written = "f.bin",
                                   .body = bm::test::versionBytes(*version, kSize)});
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowMEngineTest, MValidatorResume,
                         ::testing::ValuesIn(bm::test::kValidatorRows),
                         [](const auto& info) { return std::string(info.param.name); });

// An item stopped half way under the overwriting policy, its part written
// aside, that the user then takes out of the queue (the selected rows, or
// all of them) takes the part along: the user's file stays as it was and
// nothing else is left.
class MStoppedItemDeleted
    : public DownloadWindowMEngineTest,
      public ::testing::WithParamInterface<std::tuple<bool /*curl*/, bool /*all*/>> {};

TEST_P(MStoppedItemDeleted, TakesItsPartWrittenAsideAlong) {
    const auto [curl, all] = GetParam();
    configure({.retry = 0, .curl = curl});
    w->PopupMenu2().SetListIndex(2);
    w->p_SameFileName = 2;
    ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
    const std::string userBytes = "the user's own f.bin";
    ASSERT_TRUE(bm::test::writeFileBytes(folder + "/f.bin", userBytes));
    constexpr std::size_t kSize = 20000;
    bm::test::ScriptedServer server;
    bm::test::ServerCase start = bm::test::RangedFile(kSize, 44);
    const bm::test::ServerCase file = start;
    auto held = std::make_shared<std::atomic<bool>>(true);
    start.respond = [file](const std::string& request) {
        return bm::test::CutOrHeld(file.respond(request), false, 10000);
    };
    start.holdRestWhile = [held] {
        return held->load();
    };
    server.setRoute("/a/f.bin", start);
    add("http://127.0.0.1:" + std::to_string(server.port()) + "/a/f.bin");
    item(0).Set(Field::BufferSize, "1");
    const auto partSize = [&] {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(folder + "/f1.bin", ec);
        return ec ? 0 : size;
    };
    w->ShowPage(1);
    click(w->PushButton1());
    ASSERT_TRUE(spinUntil([&] { return partSize() >= 8192; }, 30000));
    ASSERT_TRUE(w->PushButton2(0).Visible());
    click(w->PushButton2(0));
    ASSERT_TRUE(spinUntil([&] { return !w->p_DownloadStartCheck; }));
    *held = false;

    if (all) {
        w->Queue().DeleteAllRows();
    } else {
        w->ListBox1().SetSelected(0, true);
        w->MP_SelectDelete();
    }
    EXPECT_EQ(w->ListBox1().ListCount(), 0);
    EXPECT_EQ(bm::test::FileNamesIn(folder), std::vector<std::string>{"f.bin"});
    EXPECT_TRUE(bm::test::readFileBytes(folder + "/f.bin") == userBytes);
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowMEngineTest, MStoppedItemDeleted,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Curl" : "Socket") +
                                    (std::get<1>(info.param) ? "AllRows" : "SelectedRows");
                         });

// Two URLs whose files share a name (/a/f.bin, /b/f.bin) in two slots at
// once: the second item's file is decided while the first writes f.bin, which
// it may neither continue nor replace. It takes the numbered name, as for a
// file already there, and each item ends with its own whole file and one
// history line, in either engine; under "don't download" it is skipped as
// the user chose (complete, nothing logged) and f.bin stays the first's.
class MSameNameInTwoSlots
    : public DownloadWindowMEngineTest,
      public ::testing::WithParamInterface<std::tuple<int /*policy*/, bool /*curl*/>> {};

TEST_P(MSameNameInTwoSlots, EachItemWritesItsOwnFile) {
    const auto& [policy, curl] = GetParam();
    configure({.parallel = 2, .curl = curl});
    w->PopupMenu2().SetListIndex(policy);
    w->p_SameFileName = policy;
    ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
    const bm::test::SameNamePair files(20000);
    const std::string& first = files.first;
    const std::string& second = files.second;
    // The first stops half way until the other item has ended; the second is
    // answered once the first has bytes on disk.
    auto settled = std::make_shared<std::atomic<bool>>(false);
    w->completed = [settled] {
        *settled = true;
    };
    w->failed = [settled] {
        *settled = true;
    };
    bm::test::ScriptedServer server;
    const std::string onDisk = folder + "/f.bin";
    server.setRoute("/a/f.bin", files.First([settled] { return !*settled; }));
    server.setRoute("/b/f.bin", files.Second([onDisk](const std::string&) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(onDisk, ec);
        return ec || size == 0;
    }));
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    add(base + "/a/f.bin");
    add(base + "/b/f.bin");

    ASSERT_TRUE(runToEnd());

    const bool skipped = policy == 1;
    EXPECT_EQ(column(2), (Strings{"完了", "完了"}));
    EXPECT_TRUE(bm::test::readFileBytes(folder + "/f.bin") == first) << "f.bin is not the first";
    const std::string lines = history();
    EXPECT_NE(lines.find("\tOK\tf.bin\t" + base + "/a/f.bin\t"), std::string::npos) << lines;
    if (skipped) {
        EXPECT_EQ(bm::test::FileNamesIn(folder), Strings{"f.bin"});
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
        return;
    }
    EXPECT_TRUE(bm::test::readFileBytes(folder + "/f1.bin") == second)
        << "f1.bin is not the second";
    EXPECT_EQ(bm::test::FileNamesIn(folder), (Strings{"f.bin", "f1.bin"}));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
    EXPECT_NE(lines.find("\tOK\tf1.bin\t" + base + "/b/f.bin\t"), std::string::npos) << lines;
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowMEngineTest, MSameNameInTwoSlots,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3), ::testing::Bool()),
                         [](const auto& info) {
                             return "Policy" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "Curl" : "Socket");
                         });

// Every numbered name taken (the search's bound lowered to three names, all
// of them on disk) where the policy needs one: numbering (3), writing aside
// to replace (2), or resuming a file another item writes now (0, held here
// by a claim as a slot holds it). The item fails with one history line that
// names the cause, is never counted complete, and every file stays as it was,
// in either engine.
using bm::test::kNoFreeNameRows;
using bm::test::NoFreeNameRow;

class MNoFreeNumberedName
    : public DownloadWindowMEngineTest,
      public ::testing::WithParamInterface<std::tuple<bool /*curl*/, NoFreeNameRow>> {
protected:
    void TearDown() override {
        NameSafety::SetNumberedNameLimitForTests(0);
        DownloadWindowMEngineTest::TearDown();
    }
};

TEST_P(MNoFreeNumberedName, FailsNamingTheCause) {
    const bool curl = std::get<0>(GetParam());
    const NoFreeNameRow& row = std::get<1>(GetParam());
    configure({.curl = curl});
    w->PopupMenu2().SetListIndex(row.policy);
    w->p_SameFileName = row.policy;
    ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
    NameSafety::SetNumberedNameLimitForTests(3);
    const Strings names{"f.bin", "f1.bin", "f2.bin", "f3.bin"};
    for (const std::string& name : names)
        ASSERT_TRUE(bm::test::writeFileBytes(folder + "/" + name, "the user's " + name));
    FileClaims::Claim other;
    if (row.claimed) {
        other = FileClaims::Take(rt::FolderItem(folder + "/f.bin"));
        ASSERT_TRUE(other.Held());
    }
    bm::test::ScriptedServer server;
    server.setDefaultCase(bm::test::RangedFile(20000, 45));
    add("http://127.0.0.1:" + std::to_string(server.port()) + "/f.bin");

    ASSERT_TRUE(runToEnd());

    EXPECT_NE(column(2), Strings{"完了"});
    const std::string lines = history();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_NE(lines.find("\tError 同名ファイル存在\t"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("\tOK"), std::string::npos) << lines;
    for (const std::string& name : names)
        EXPECT_EQ(bm::test::readFileBytes(folder + "/" + name), "the user's " + name);
    EXPECT_EQ(bm::test::FileNamesIn(folder), names);
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowMEngineTest, MNoFreeNumberedName,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::ValuesIn(kNoFreeNameRows)),
                         bm::test::EngineRowName());

// Policy 2 over a file on disk, a server whose HEAD answers 200 and whose
// GET is redirected, and a header set with a credential line (so the engine,
// not curl, follows the redirect): the item fetches the target and its file
// replaces the old one once whole, with one history line, in either engine.
class MReplacedAtARedirect : public DownloadWindowMEngineTest,
                             public ::testing::WithParamInterface<bool /*curl*/> {};

TEST_P(MReplacedAtARedirect, FetchesTheTargetAndReplacesTheOldFile) {
    configure({.curl = GetParam()});
    w->PopupMenu2().SetListIndex(2);
    w->p_SameFileName = 2;
    pref->CustomHeaderCheck = 1;
    pref->CustomHeaderUse[7] = 1;
    pref->CustomHeader[7] = "Authorization: Bearer TOKEN7";
    ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
    ASSERT_TRUE(bm::test::writeFileBytes(folder + "/f.bin", "old file"));
    constexpr std::size_t kSize = 20000;
    const std::string body = bm::test::testBytes(kSize, 43);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kSize) +
                             "\r\nContent-Type: application/octet-stream\r\n\r\n";
    bm::test::ScriptedServer server;
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    bm::test::ServerCase start;
    start.respond = [&](const std::string& request) -> std::vector<std::string> {
        if (request.starts_with("HEAD "))
            return {head};
        return {"HTTP/1.1 302 Found\r\nLocation: " + base +
                "/store/f.bin\r\nContent-Length: 0\r\n\r\n"};
    };
    bm::test::ServerCase target;
    target.respond = [&](const std::string& request) -> std::vector<std::string> {
        return {request.starts_with("HEAD ") ? head : head + body};
    };
    server.setRoute("/f.bin", start);
    server.setRoute("/store/f.bin", target);
    add(base + "/f.bin");

    ASSERT_TRUE(runToEnd());

    EXPECT_EQ(column(2), Strings{"完了"});
    const Strings requests = server.requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const std::string& r) {
        return r.starts_with("GET /store/f.bin ");
    })) << "the target was never asked for";
    EXPECT_TRUE(bm::test::readFileBytes(folder + "/f.bin") == body) << "f.bin was not replaced";
    EXPECT_EQ(bm::test::FileNamesIn(folder), Strings{"f.bin"});
    const std::string lines = history();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_NE(lines.find("\tOK\tf.bin\t"), std::string::npos) << lines;
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowMEngineTest, MReplacedAtARedirect, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Curl" : "Socket"; });

// A retry goes on with the file written aside and replaces the old file with
// it once whole (policy 2), or finishes its numbered file (policy 3).
class MOwnFileRetried
    : public DownloadWindowMEngineTest,
      public ::testing::WithParamInterface<std::tuple<int /*policy*/, bool /*curl*/>> {};

TEST_P(MOwnFileRetried, GoesOnWithTheItemsOwnFile) {
    const auto& [policy, curl] = GetParam();
    configure({.retry = 1, .curl = curl});
    w->PopupMenu2().SetListIndex(policy);
    w->p_SameFileName = policy;
    ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
    ASSERT_TRUE(bm::test::writeFileBytes(folder + "/g.bin", "old file"));
    bm::test::ScriptedServer server;
    server.setDefaultCase(bm::test::HalfWayThenTheRest(false));
    add("http://127.0.0.1:" + std::to_string(server.port()) + "/g.bin");

    ASSERT_TRUE(runToEnd());

    EXPECT_EQ(column(2), Strings{"完了"});
    const std::string body = bm::test::HalfWayBody();
    if (policy == 2) {
        EXPECT_TRUE(bm::test::readFileBytes(folder + "/g.bin") == body);
        EXPECT_EQ(bm::test::FileNamesIn(folder), Strings{"g.bin"});
    } else {
        EXPECT_TRUE(bm::test::readFileBytes(folder + "/g.bin") == "old file")
            << "the old file was changed";
        EXPECT_TRUE(bm::test::readFileBytes(folder + "/g1.bin") == body);
        EXPECT_EQ(bm::test::FileNamesIn(folder), (Strings{"g.bin", "g1.bin"}));
    }
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowMEngineTest, MOwnFileRetried,
                         ::testing::Combine(::testing::Values(2, 3), ::testing::Bool()),
                         [](const auto& info) {
                             return "Policy" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "Curl" : "Socket");
                         });

// The item's own same-name policy holds over the window's, by the one rule
// the single-download window follows too, in either engine.
using bm::test::kOwnPolicies;
using bm::test::OwnPolicyCase;

class MItemOwnPolicy : public DownloadWindowMEngineTest,
                       public ::testing::WithParamInterface<OwnPolicyCase> {};

TEST_P(MItemOwnPolicy, HoldsOverTheWindows) {
    const OwnPolicyCase& c = GetParam();
    configure({.curl = c.curl});
    w->PopupMenu2().SetListIndex(c.outer);
    w->p_SameFileName = c.outer;
    ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
    ASSERT_TRUE(bm::test::writeFileBytes(folder + "/p.bin", "the user's file"));
    const std::string body = bm::test::testBytes(30000, 33);
    bm::test::ScriptedServer server;
    bm::test::ServerCase ranged;
    ranged.respond = [body](const std::string& request) {
        const bm::test::VersionedAnswer a = bm::test::rangedAnswer(request, body);
        return std::vector<std::string>{a.head, a.body};
    };
    server.setDefaultCase(ranged);
    add("http://127.0.0.1:" + std::to_string(server.port()) + "/p.bin");
    item(0).Set(Field::SameName, std::to_string(c.item));

    ASSERT_TRUE(runToEnd());

    EXPECT_EQ(column(2), Strings{"完了"});
    const std::string now = bm::test::readFileBytes(folder + "/p.bin");
    switch (c.result) {
    case OwnPolicyCase::Kept:
        EXPECT_TRUE(now == "the user's file") << "replaced";
        EXPECT_EQ(bm::test::FileNamesIn(folder), Strings{"p.bin"});
        break;
    case OwnPolicyCase::Replaced:
        EXPECT_TRUE(now == body) << "the old file stayed";
        EXPECT_EQ(bm::test::FileNamesIn(folder), Strings{"p.bin"});
        break;
    case OwnPolicyCase::Numbered:
        EXPECT_TRUE(now == "the user's file") << "replaced";
        EXPECT_TRUE(bm::test::readFileBytes(folder + "/p1.bin") == body);
        EXPECT_EQ(bm::test::FileNamesIn(folder), (Strings{"p.bin", "p1.bin"}));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowMEngineTest, MItemOwnPolicy,
                         ::testing::ValuesIn(kOwnPolicies),
                         [](const auto& info) { return std::string(info.param.name); });

// A run stopped by the user while a file is written aside leaves the part for
// the next run, which goes on with it from where it stopped, as after a
// program restart, and replaces the old file once the new file is whole, in
// either engine; nothing else is left in the folder.
class MStoppedReplacement : public DownloadWindowMEngineTest,
                            public ::testing::WithParamInterface<bool /*curl*/> {};

TEST_P(MStoppedReplacement, GoesOnWithThePartAtTheNextRun) {
    configure({.curl = GetParam()});
    w->PopupMenu2().SetListIndex(2);
    w->p_SameFileName = 2;
    ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
    ASSERT_TRUE(bm::test::writeFileBytes(folder + "/f.bin", "old file"));
    // Half the file, then silence, until the run is stopped; whole after.
    auto cut = std::make_shared<std::atomic<bool>>(true);
    bm::test::ServerCase halfWay = bm::test::HalfWayThenTheRest(true);
    const auto served = halfWay.respond;
    halfWay.respond = [cut, served](const std::string& request) {
        if (*cut)
            return served(request);
        const auto a = bm::test::rangedAnswer(request, bm::test::HalfWayBody());
        return std::vector<std::string>{a.head, a.body};
    };
    bm::test::ScriptedServer server;
    server.setDefaultCase(halfWay);
    add("http://127.0.0.1:" + std::to_string(server.port()) + "/f.bin");
    // Small writes: the part is on disk while the server is silent.
    item(0).Set(Field::BufferSize, "16");

    click(w->PushButton1());
    ASSERT_TRUE(spinUntil([&] { return bm::test::LargestFileIn(folder) >= 49152; }, 30000));
    click(w->PushButton1());
    ASSERT_FALSE(w->p_DownloadStartCheck);
    const std::uintmax_t begun = bm::test::PartBeside(folder, "f.bin");
    ASSERT_GE(begun, 49152u) << "no part was left by the stop";
    *cut = false;
    ASSERT_TRUE(runToEnd());

    EXPECT_EQ(column(2), Strings{"完了"});
    EXPECT_TRUE(bm::test::readFileBytes(folder + "/f.bin") == bm::test::HalfWayBody());
    EXPECT_EQ(bm::test::FileNamesIn(folder), Strings{"f.bin"});
    // The server names no version: the socket engine asks from the overlap
    // before the part's end.
    const std::uintmax_t from =
        GetParam()
            ? begun
            : static_cast<std::uintmax_t>(OverlapProof::From(static_cast<std::int64_t>(begun)));
    EXPECT_TRUE(bm::test::AskedFrom(server.requests(), from))
        << "the part was not continued: " << ::testing::PrintToString(server.requests());
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowMEngineTest, MStoppedReplacement, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Curl" : "Socket"; });

// Policy 2 across a program restart: the part written aside that a crash in
// the middle of the item left is found again by the same item in the next
// program's run and continued from where it stopped, or written anew when
// the server's file has changed since, and put in the old file's place once
// whole, in either engine; nothing else is left in the folder.
class MReplacementAfterRestart
    : public DownloadWindowMEngineTest,
      public ::testing::WithParamInterface<std::tuple<bool /*curl*/, bool /*changed*/>> {
protected:
    void queue(const std::string& url) {
        configure({.curl = std::get<0>(GetParam())});
        w->PopupMenu2().SetListIndex(2);
        w->p_SameFileName = 2;
        add(url);
        // Small writes: the part is on disk while the server is silent.
        item(0).Set(Field::BufferSize, "16");
    }
};

TEST_P(MReplacementAfterRestart, GoesOnWithWhatTheCrashLeft) {
    const bool changed = std::get<1>(GetParam());
    ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
    ASSERT_TRUE(bm::test::writeFileBytes(folder + "/f.bin", "old file"));
    constexpr std::size_t kSize = bm::test::kHalfWaySize;
    // Half the file, then silence, until the program has "crashed"; whole
    // after, and of another version when the file has changed.
    auto cut = std::make_shared<std::atomic<bool>>(true);
    auto version = std::make_shared<std::atomic<int>>(1);
    const bm::test::ServerCase halfWay =
        bm::test::HalfWayWhile(cut, [version](const std::string& request) {
            return bm::test::versionedFileAnswer(request, *version, kSize);
        });
    bm::test::ScriptedServer server;
    server.setDefaultCase(halfWay);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/f.bin";
    queue(url);
    const auto part = [&] {
        return bm::test::PartBeside(folder, "f.bin");
    };
    click(w->PushButton1());
    ASSERT_TRUE(spinUntil([&] { return part() >= 49152; }, 30000));

    bm::test::CrashLeftovers left(folder, home.root + "/kept", "f.bin");
    w.reset();
    left.Restore();
    const std::uintmax_t begun = part();
    ASSERT_GE(begun, 49152u);
    *cut = false;
    if (changed)
        *version = 2;
    server.clear();
    server.setDefaultCase(halfWay);
    w = std::make_unique<EngineWindow>();
    w->EnsureOpen();
    queue(url);
    ASSERT_TRUE(runToEnd());

    EXPECT_EQ(column(2), Strings{"完了"});
    EXPECT_TRUE(bm::test::readFileBytes(folder + "/f.bin") ==
                bm::test::versionBytes(*version, kSize))
        << "f.bin is not the server's file";
    EXPECT_EQ(bm::test::FileNamesIn(folder), Strings{"f.bin"});
    EXPECT_EQ(bm::test::AskedFrom(server.requests(), begun), !changed)
        << ::testing::PrintToString(server.requests());
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowMEngineTest, MReplacementAfterRestart,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Curl" : "Socket") +
                                    (std::get<1>(info.param) ? "Changed" : "");
                         });

// An ftp:// item, which goes to curl whatever the engine setting: under
// policy 2 its file is written aside and replaces the old one once whole, a
// retry goes on with it, and the old file stays as it was when no try gets
// past half way.
TEST_F(DownloadWindowMEngineTest, AnFtpItemReplacesTheOldFileOnlyWhenWhole) {
    const std::string body = bm::test::HalfWayBody();
    struct Case {
        const char* name;
        bool eachRetrieval;
        const char* status;
        bool replaced;
    };
    for (const Case& c : {Case{"NeverPastHalfWay", false, "3", false},
                          Case{"ResumedByTheRetry", true, "5", true}}) {
        SCOPED_TRACE(c.name);
        w->ListBox1().DeleteAllRows();
        configure({.retry = 1});
        w->PopupMenu2().SetListIndex(2);
        w->p_SameFileName = 2;
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(bm::test::writeFileBytes(folder + "/f.bin", "old file"));
        bm::test::FtpServer ftp(body, bm::test::kHalfWayCut, c.eachRetrieval);
        add("ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/f.bin");

        ASSERT_TRUE(runToEnd());

        EXPECT_EQ(item(0).Get(Field::Status), c.status) << column(2).front();
        EXPECT_TRUE(bm::test::readFileBytes(folder + "/f.bin") == (c.replaced ? body : "old file"));
        EXPECT_EQ(bm::test::FileNamesIn(folder), Strings{"f.bin"});
    }
}

// Another item's file of the same name, in every state it can be met in:
// finished, stopped half way, begun and left empty by a try that is retried
// after the other item took the name, or locked by another copy of the
// program. An item only ever continues, writes or is counted complete on its
// own file: every file ends holding one item's bytes whole, every "OK" line
// names the file its item wrote, and nothing else is left, in either engine.
enum class OtherItemEvent {
    Finished,
    StoppedPart,
    RetryAfterTaken,
    AnotherProcess,
    Restart,
    RestartChanged,
    // The item's first try is cut half way; its retry in the same run.
    RetryHalfWay,
    // A finished file, and a part stopped half way, on a volume taken away
    // while the program notes a file elsewhere, and brought back.
    FinishedVolumeAway,
    RestartVolumeAway,
    // The notes' store damaged before the restart.
    RestartDamagedStore,
};

struct OtherItemsRow {
    const char* name;
    OtherItemEvent event;
    int policy;
    bool versions;
    bool userFile;
    bm::test::ItemsEnding end;
    // The download folder keeps no extended attributes.
    bool noAttributes = false;
    // The files take the server's date (the window's p_ModifiedDate).
    bool serversDate = false;
};

void PrintTo(const OtherItemsRow& row, std::ostream* os) {
    *os << row.name;
}

const OtherItemsRow kOtherItemsRows[] = {
    {"FinishedPolicy0",
     OtherItemEvent::Finished,
     0,
     true,
     false,
     {{{"f.bin", 'a'}, {"f1.bin", 'b'}}, {{"f.bin", 'a'}, {"f1.bin", 'b'}}}},
    {"FinishedPolicy0NoValidators",
     OtherItemEvent::Finished,
     0,
     false,
     false,
     {{{"f.bin", 'a'}, {"f1.bin", 'b'}}, {{"f.bin", 'a'}, {"f1.bin", 'b'}}}},
    {"FinishedPolicy1",
     OtherItemEvent::Finished,
     1,
     true,
     false,
     {{{"f.bin", 'a'}}, {{"f.bin", 'a'}}}},
    {"FinishedPolicy2",
     OtherItemEvent::Finished,
     2,
     false,
     false,
     {{{"f.bin", 'b'}}, {{"f.bin", 'a'}, {"f.bin", 'b'}}}},
    {"FinishedPolicy3",
     OtherItemEvent::Finished,
     3,
     false,
     false,
     {{{"f.bin", 'a'}, {"f1.bin", 'b'}}, {{"f.bin", 'a'}, {"f1.bin", 'b'}}}},
    {"StoppedPartPolicy0",
     OtherItemEvent::StoppedPart,
     0,
     false,
     false,
     {{{"f.bin", 'a'}, {"f1.bin", 'b'}}, {{"f1.bin", 'b'}, {"f.bin", 'a'}}}},
    {"StoppedPartPolicy2",
     OtherItemEvent::StoppedPart,
     2,
     false,
     true,
     {{{"f.bin", 'a'}}, {{"f.bin", 'b'}, {"f.bin", 'a'}}}},
    {"StoppedPartPolicy3",
     OtherItemEvent::StoppedPart,
     3,
     false,
     true,
     {{{"f.bin", 'u'}, {"f1.bin", 'a'}, {"f2.bin", 'b'}}, {{"f2.bin", 'b'}, {"f1.bin", 'a'}}}},
    {"RetryAfterTakenPolicy0",
     OtherItemEvent::RetryAfterTaken,
     0,
     false,
     false,
     {{{"f.bin", 'a'}, {"f1.bin", 'b'}}, {{"f1.bin", 'b'}, {"f.bin", 'a'}}}},
    {"RetryAfterTakenPolicy3",
     OtherItemEvent::RetryAfterTaken,
     3,
     false,
     false,
     {{{"f.bin", 'a'}, {"f1.bin", 'b'}}, {{"f1.bin", 'b'}, {"f.bin", 'a'}}}},
    {"AnotherProcessPolicy0",
     OtherItemEvent::AnotherProcess,
     0,
     false,
     true,
     {{{"f.bin", 'u'}, {"f1.bin", 'a'}}, {{"f1.bin", 'a'}}}},
    // The item's own numbered part, stopped half way, is the one its start
    // in a new window goes on with: no second numbered file.
    {"RestartPolicy3",
     OtherItemEvent::Restart,
     3,
     false,
     true,
     {{{"f.bin", 'u'}, {"f1.bin", 'a'}}, {{"f1.bin", 'a'}}}},
    {"FinishedPolicy0NoAttributes",
     OtherItemEvent::Finished,
     0,
     false,
     false,
     {{{"f.bin", 'a'}, {"f1.bin", 'b'}}, {{"f.bin", 'a'}, {"f1.bin", 'b'}}},
     true},
    {"StoppedPartPolicy2NoAttributes",
     OtherItemEvent::StoppedPart,
     2,
     false,
     true,
     {{{"f.bin", 'a'}}, {{"f.bin", 'b'}, {"f.bin", 'a'}}},
     true},
    {"RetryAfterTakenPolicy3NoAttributes",
     OtherItemEvent::RetryAfterTaken,
     3,
     false,
     false,
     {{{"f.bin", 'a'}, {"f1.bin", 'b'}}, {{"f1.bin", 'b'}, {"f.bin", 'a'}}},
     true},
    {"RestartPolicy3NoAttributes",
     OtherItemEvent::Restart,
     3,
     false,
     true,
     {{{"f.bin", 'u'}, {"f1.bin", 'a'}}, {{"f1.bin", 'a'}}},
     true},
    // A new version on the server after the restart: the part is written
    // anew, never the old head joined to the new tail.
    {"RestartChangedNoAttributes",
     OtherItemEvent::RestartChanged,
     0,
     true,
     false,
     {{{"f.bin", 'a'}}, {{"f.bin", 'a'}}},
     true},
    {"RetryHalfWayNoAttributes",
     OtherItemEvent::RetryHalfWay,
     0,
     true,
     false,
     {{{"f.bin", 'a'}}, {{"f.bin", 'a'}}},
     true},
    {"FinishedVolumeAwayNoAttributes",
     OtherItemEvent::FinishedVolumeAway,
     0,
     false,
     false,
     {{{"f.bin", 'a'}, {"f1.bin", 'b'}}, {{"f.bin", 'a'}, {"f1.bin", 'b'}}},
     true},
    {"RestartVolumeAwayPolicy3NoAttributes",
     OtherItemEvent::RestartVolumeAway,
     3,
     false,
     true,
     {{{"f.bin", 'u'}, {"f1.bin", 'a'}}, {{"f1.bin", 'a'}}},
     true},
    // Under "don't download" the item's own part is still continued, never
    // taken for a file the user has.
    {"RestartVolumeAwayPolicy1NoAttributes",
     OtherItemEvent::RestartVolumeAway,
     1,
     false,
     false,
     {{{"f.bin", 'a'}}, {{"f.bin", 'a'}}},
     true},
    // Nothing is begun, nothing left over the part: the item fails.
    {"RestartDamagedStorePolicy3NoAttributes",
     OtherItemEvent::RestartDamagedStore,
     3,
     false,
     true,
     {{{"f.bin", 'u'}}, {}},
     true},
    // The program's own date on the finished file: still the item's own,
    // whole, never resumed by the other.
    {"FinishedServersDatePolicy0NoAttributes",
     OtherItemEvent::Finished,
     0,
     true,
     false,
     {{{"f.bin", 'a'}, {"f1.bin", 'b'}}, {{"f.bin", 'a'}, {"f1.bin", 'b'}}},
     true,
     true},
};

class MOtherItemsFile
    : public DownloadWindowMEngineTest,
      public ::testing::WithParamInterface<std::tuple<bool /*curl*/, OtherItemsRow>> {};

TEST_P(MOtherItemsFile, IsNeverContinuedWrittenOrCountedComplete) {
    const bool curl = std::get<0>(GetParam());
    const OtherItemsRow& row = std::get<1>(GetParam());
    constexpr std::size_t kSize = 40000;
    const bm::test::NoAttributes noAttributes(row.noAttributes);
    configure({.retry = row.event == OtherItemEvent::RetryAfterTaken ||
                                row.event == OtherItemEvent::RetryHalfWay
                            ? 1
                            : 0,
               .curl = curl});
    w->PopupMenu2().SetListIndex(row.policy);
    w->p_SameFileName = row.policy;
    w->p_ModifiedDate = row.serversDate ? 1 : 0;
    w->CheckBox11().SetValue(row.serversDate);
    ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
    const std::string userBytes = "the user's own f.bin";
    if (row.userFile) {
        ASSERT_TRUE(bm::test::writeFileBytes(folder + "/f.bin", userBytes));
    }
    bm::test::ScriptedServer server;
    bm::test::TwoItemsOneName pair(kSize, row.versions);
    pair.cutFirst = row.event == OtherItemEvent::RetryAfterTaken;
    if (row.event == OtherItemEvent::RetryHalfWay)
        pair.cutFirstAfter = kSize / 2;
    const bool restart = row.event == OtherItemEvent::Restart ||
                         row.event == OtherItemEvent::RestartChanged ||
                         row.event == OtherItemEvent::RestartVolumeAway ||
                         row.event == OtherItemEvent::RestartDamagedStore;
    const bool alone = row.event == OtherItemEvent::AnotherProcess ||
                       row.event == OtherItemEvent::RetryHalfWay || restart;
    if (row.event == OtherItemEvent::StoppedPart || restart) {
        pair.heldAfter = kSize / 2;
        *pair.held = true;
    }
    pair.Serve(server);
    const std::string a = bm::test::TwoItemsOneName::URL(server, 'a');
    const std::string b = bm::test::TwoItemsOneName::URL(server, 'b');
    std::unique_ptr<bm::test::LockedByAnotherProcess> locked;
    if (restart || row.event == OtherItemEvent::RetryHalfWay) {
        add(a);
    } else if (row.event == OtherItemEvent::FinishedVolumeAway) {
        add(a);
        ASSERT_TRUE(runToEnd());
        bm::test::VolumeAwayAndBack(folder, home.root + "/elsewhere");
        add(b);
    } else if (row.event == OtherItemEvent::AnotherProcess) {
        locked = std::make_unique<bm::test::LockedByAnotherProcess>(folder + "/f.bin");
        ASSERT_TRUE(spinUntil([&] {
            const int fd = ::open((folder + "/f.bin").c_str(), O_RDONLY | O_CLOEXEC);
            const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            ::close(fd);
            return busy;
        }));
        add(a);
    } else {
        add(a);
        add(b);
    }

    if (row.event == OtherItemEvent::StoppedPart) {
        // a is stopped half way; b runs in its slot and ends; then a goes on.
        item(0).Set(Field::BufferSize, "1");
        w->DLLoopTimer().SetPeriod(20);
        click(w->PushButton1());
        ASSERT_TRUE(spinUntil([&] { return bm::test::LargestFileIn(folder) >= kSize / 2; }, 30000));
        click(w->PushButton2(0));
        ASSERT_TRUE(spinUntil([&] { return !w->p_DownloadStartCheck; }, 60000));
        bm::test::ExpectOkFileHolds(folder, history(), b, pair.Body('b'));
        *pair.held = false;
    }
    if (restart) {
        // a stops half way with the program; a new window starts it again.
        item(0).Set(Field::BufferSize, "1");
        w->DLLoopTimer().SetPeriod(20);
        click(w->PushButton1());
        ASSERT_TRUE(spinUntil([&] { return bm::test::LargestFileIn(folder) >= kSize / 2; }, 30000));
        click(w->PushButton1());
        ASSERT_FALSE(w->p_DownloadStartCheck);
        if (row.event == OtherItemEvent::RestartVolumeAway)
            bm::test::VolumeAwayAndBack(folder, home.root + "/elsewhere");
        w = std::make_unique<EngineWindow>();
        w->EnsureOpen();
        configure({.curl = curl});
        w->PopupMenu2().SetListIndex(row.policy);
        w->p_SameFileName = row.policy;
        *pair.held = false;
        if (row.event == OtherItemEvent::RestartChanged)
            *pair.aVersion = 3;
        add(a);
    }
    std::string store;
    std::string part;
    if (row.event == OtherItemEvent::RestartDamagedStore) {
        store = FileNotes::StoreFileOf(rt::FolderItem(folder + "/f.bin")).Path().string();
        ASSERT_TRUE(bm::test::writeFileBytes(store, bm::test::testBytes(4096, 9)));
        FileNotes::SetStoreForTests({});
        part = bm::test::readFileBytes(folder + "/f1.bin");
    }
    ASSERT_TRUE(runToEnd());

    if (row.event == OtherItemEvent::RestartDamagedStore) {
        // Reported and moved aside as it was, and a new store begun: the
        // folder's downloads go on. Nothing in the damaged store still read,
        // so the part no note names is taken for a file of no item's, never
        // continued nor written over: the item's file is whole under the
        // next name of its policy.
        EXPECT_EQ(column(2), Strings{"完了"});
        EXPECT_NE(myglobal::g_ErrorLog.find("Notes store damaged"), std::string::npos)
            << myglobal::g_ErrorLog;
        EXPECT_EQ(bm::test::FileNamesIn(folder), (Strings{"f.bin", "f1.bin", "f2.bin"}));
        EXPECT_TRUE(bm::test::readFileBytes(folder + "/f1.bin") == part) << "the part was touched";
        EXPECT_TRUE(bm::test::readFileBytes(store + ".damaged") == bm::test::testBytes(4096, 9))
            << "the damaged store was not kept aside as it was";
        EXPECT_EQ(bm::test::readFileBytes(folder + "/f.bin"), userBytes);
        bm::test::ExpectOkFileHolds(folder, history(), a, pair.Body('a'));
        return;
    }
    if (row.event == OtherItemEvent::RetryHalfWay) {
        // The retry goes on from the bytes the first try wrote.
        const Strings requests = server.requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_NE(requests.back().find("Range: bytes=" + std::to_string(kSize / 2) + "-"),
                  std::string::npos)
            << requests.back();
    }

    if (row.serversDate) {
        // The first item's file carries the server's date, as asked.
        std::error_code ec;
        const auto written = std::filesystem::last_write_time(folder + "/f.bin", ec);
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::file_clock::to_sys(written).time_since_epoch())
                      .count(),
                  QDateTime::fromString("2026-12-17T09:11:00Z", Qt::ISODate).toSecsSinceEpoch());
    }
    // Skipped as chosen counts as finished too.
    EXPECT_EQ(column(2), Strings(alone ? 1 : 2, "完了"));
    bm::test::ExpectItemsEnding(folder, history(),
                                {{'a', pair.Body('a')}, {'b', pair.Body('b')}, {'u', userBytes}},
                                {{'a', a}, {'b', b}}, row.end);
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowMEngineTest, MOtherItemsFile,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::ValuesIn(kOtherItemsRows)),
                         bm::test::EngineRowName());
// An ftp:// item whose download the program's crash cut off, queued again
// in the next run: the part is continued only for the version of the
// server's file (MDTM and SIZE) it was begun for; a changed file, a server
// that names no time and a part longer than the file are written anew, whole,
// and the item is complete.
class MFtpRestart : public DownloadWindowMEngineTest,
                    public ::testing::WithParamInterface<bm::test::FtpChangeRow> {
protected:
    void queue(const std::string& url) {
        configure({});
        w->PopupMenu2().SetListIndex(0);
        w->p_SameFileName = 0;
        add(url);
    }
};

// Two spellings of one name in two slots at once, on a download folder whose
// file system folds case (a memory stick): the second item's file is the
// first's, which it may neither continue nor replace, so it takes a free
// numbered name, in either engine. (The folder is made case-blind for the
// claims; that the file system finds one file by both names is left to the
// run on a real FAT image.)
class MCaseBlindFolder : public DownloadWindowMEngineTest,
                         public ::testing::WithParamInterface<bool /*curl*/> {};

TEST_P(MCaseBlindFolder, TwoSpellingsOfOneNameAreOneFile) {
    configure({.parallel = 2, .curl = GetParam()});
    ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
    NameSafety::SetCaseBlindForTests(rt::FolderItem(folder), true);
    const bm::test::SameNamePair files(20000);
    auto settled = std::make_shared<std::atomic<bool>>(false);
    w->completed = [settled] {
        *settled = true;
    };
    bm::test::ScriptedServer server;
    const std::string upper = folder + "/A.bin";
    server.setRoute("/A.bin", files.First([settled] { return !*settled; }));
    server.setRoute("/a.bin", files.Second([upper](const std::string&) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(upper, ec);
        return ec || size == 0;
    }));
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    add(base + "/A.bin");
    add(base + "/a.bin");

    ASSERT_TRUE(runToEnd());
    NameSafety::SetCaseBlindForTests(rt::FolderItem(folder), std::nullopt);

    EXPECT_EQ(column(2), (Strings{"完了", "完了"}));
    EXPECT_TRUE(bm::test::readFileBytes(upper) == files.first) << "A.bin is not the first";
    EXPECT_TRUE(bm::test::readFileBytes(folder + "/a1.bin") == files.second)
        << "a1.bin is not the second";
    EXPECT_EQ(bm::test::FileNamesIn(folder), (Strings{"A.bin", "a1.bin"}));
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowMEngineTest, MCaseBlindFolder, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Curl" : "Socket"; });

TEST_P(MFtpRestart, GoesOnWithAPartOnlyForItsVersion) {
    const bm::test::FtpChangeRow& row = GetParam();
    const std::string file = folder + "/f.bin";
    bm::test::FtpServer ftp(bm::test::testBytes(bm::test::kFtpSize, bm::test::kFtpSeed), 1LL << 40);
    ftp.holdAfter(row.held);
    const std::string url = ftp.url("f.bin");
    queue(url);
    click(w->PushButton1());
    ASSERT_TRUE(spinUntil(
        [&] { return bm::test::FtpPartSize(file) >= static_cast<std::uintmax_t>(row.held); },
        30000));

    bm::test::CrashLeftovers left(folder, home.root + "/kept", "");
    w.reset();
    left.Restore();
    bm::test::ChangeAfterTheCrash(row, ftp, file);
    w = std::make_unique<EngineWindow>();
    w->EnsureOpen();
    queue(url);
    ASSERT_TRUE(runToEnd());

    EXPECT_EQ(column(2), Strings{"完了"}) << ::testing::PrintToString(w->failures);
    EXPECT_EQ(bm::test::FileNamesIn(folder), Strings{"f.bin"});
    bm::test::ExpectTheServersFile(row, ftp, file, history(), url);
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowMEngineTest, MFtpRestart,
                         ::testing::ValuesIn(bm::test::kFtpChangeRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A file of the item's name that nothing ties to the item, under the
// continuing policy: either engine continues it only once its last bytes
// prove to be the server's, and otherwise leaves it whole and saves the
// server's file under the numbered name.
class MUnprovenFile
    : public DownloadWindowMEngineTest,
      public ::testing::WithParamInterface<std::tuple<bool /*curl*/, bm::test::UnprovenFileRow>> {};

TEST_P(MUnprovenFile, IsContinuedOnlyWhenItsLastBytesAreTheServers) {
    const auto& [curl, row] = GetParam();
    configure({.curl = curl});
    w->PopupMenu2().SetListIndex(0);
    w->p_SameFileName = 0;
    ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
    ASSERT_TRUE(bm::test::writeFileBytes(folder + "/f.bin", row.userBytes()));
    bm::test::ScriptedServer server;
    server.setRoute("/f.bin", row.server());
    add("http://127.0.0.1:" + std::to_string(server.port()) + "/f.bin");
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(column(2), Strings{"完了"});
    bm::test::ExpectUnprovenEnding(row, folder, history(), server.requests());
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowMEngineTest, MUnprovenFile,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::ValuesIn(bm::test::kUnprovenFileRows)),
                         bm::test::EngineRowName());

// The item's own part written aside to replace the user's file, left by an
// earlier window (stopped, closed, the program ended), and a server that
// refuses its continue before a byte of it is written (a part shorter than
// asked): the item fails for good, and its part goes with it, in either
// engine, the user's file as it was.
class MOwnPartOfAFailedTry : public DownloadWindowMEngineTest,
                             public ::testing::WithParamInterface<bool /*curl*/> {};

TEST_P(MOwnPartOfAFailedTry, GoesWithTheItemThatFailsForGood) {
    configure({.curl = GetParam()});
    w->PopupMenu2().SetListIndex(2);
    w->p_SameFileName = 2;
    ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
    constexpr std::size_t kSize = 90000;
    const std::string body = bm::test::testBytes(kSize, 31);
    const std::string users = bm::test::testBytes(3000, 32);
    ASSERT_TRUE(bm::test::writeFileBytes(folder + "/f.bin", users));
    bm::test::ScriptedServer server;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/f.bin";
    const rt::FolderItem part(folder + "/f1.bin");
    ASSERT_TRUE(bm::test::writeFileBytes(part.Path(), body.substr(0, 80000)));
    ASSERT_TRUE(OwnFile::Begin(part, OwnFile::KeyOf(url), "f.bin"));
    ASSERT_TRUE(WriteAside::Note(part, "f.bin"));
    bm::test::ServerCase file;
    file.respond = [body](const std::string& request) {
        const std::size_t at = request.find("\r\nRange: bytes=");
        if (at != std::string::npos) {
            const std::size_t first = std::stoull(request.substr(at + 15));
            return std::vector<std::string>{
                "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(first) +
                "-" + std::to_string(first + 999) + "/" + std::to_string(body.size()) +
                "\r\nContent-Length: 1000\r\n\r\n" + body.substr(first, 1000)};
        }
        const bm::test::VersionedAnswer a = bm::test::rangedAnswer(request, body);
        return std::vector<std::string>{a.head + a.body};
    };
    server.setRoute("/f.bin", file);
    add(url);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(item(0).Get(Field::Status), "3") << column(2).front();
    EXPECT_TRUE(bm::test::readFileBytes(folder + "/f.bin") == users) << "the user's file changed";
    EXPECT_EQ(bm::test::EntriesIn(folder), Strings{"f.bin"}) << "the part was left behind";
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowMEngineTest, MOwnPartOfAFailedTry, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Curl" : "Socket"; });

// A user's file of the item's name before an ftp server, under the
// continuing policy: continued only once its last bytes are the server's,
// else left whole beside the numbered name.
class MFtpUsersFile : public DownloadWindowMEngineTest,
                      public ::testing::WithParamInterface<bm::test::FtpUsersFileRow> {};

TEST_P(MFtpUsersFile, IsContinuedOnlyWhenItsLastBytesAreTheServers) {
    const bm::test::FtpUsersFileRow& row = GetParam();
    configure({});
    w->PopupMenu2().SetListIndex(0);
    w->p_SameFileName = 0;
    ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
    ASSERT_TRUE(bm::test::writeFileBytes(folder + "/f.bin", row.bytes));
    bm::test::FtpServer ftp(bm::test::FtpBody(), 1LL << 40);
    add(ftp.url("f.bin"));
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(column(2), Strings{"完了"});
    bm::test::ExpectFtpUsersFileEnding(row, ftp, folder, history());
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowMEngineTest, MFtpUsersFile,
                         ::testing::ValuesIn(bm::test::kFtpUsersFileRows),
                         [](const auto& info) { return std::string(info.param.name); });

// An ftp server's "no such file" and its refusal of the login read as the
// missing file and the refused authorisation of every other server, in the
// list, the error log and the history, and leave no file behind.
TEST_F(DownloadWindowMEngineTest, AnFtpServersRefusalsReadAsTheProgramsOwnErrors) {
    pref->MDErrorLogPrint = 1;
    struct Case {
        const char* name;
        const char* path;
        const char* missing;
        const char* password;
        const char* text;
    };
    for (const Case& c : {Case{"NoSuchFile", "/nosuch.bin", "nosuch.bin", "", "404　ファイル不明"},
                          Case{"NoSuchFolder", "/gone/nosuch.bin", "gone", "", "403　ファイル不明"},
                          Case{"LoginRefused", "/nosuch.bin", "", "right", "BASIC認証エラー"}}) {
        SCOPED_TRACE(c.name);
        w->ListBox1().DeleteAllRows();
        myglobal::g_ErrorLog.clear();
        rt::FolderItem(home.root + "/history/logs/backuplog.txt").Delete();
        configure({.retry = 0});
        bm::test::FtpServer ftp("body", 1LL << 40);
        ftp.setMissing(c.missing);
        ftp.setPassword(c.password);
        const std::string host = "127.0.0.1:" + std::to_string(ftp.port());
        add("ftp://u:wrong@" + host + c.path);

        ASSERT_TRUE(runToEnd());

        EXPECT_EQ(item(0).Get(Field::Status), ListInfoRecord::kFailed);
        EXPECT_EQ(item(0).Get(Field::StatusText), c.text);
        const std::string shown = "ftp://" + host + c.path;
        EXPECT_EQ(myglobal::g_ErrorLog,
                  "17-01:02:03  Download Error(M) - " + shown + "    " + c.text + "\r");
        EXPECT_EQ(history(),
                  "01:02:03\tError " + std::string(c.text) + "\tnosuch.bin\t" + shown + "\t\n");
        EXPECT_EQ(bm::test::FileNamesIn(folder), Strings{}) << "a file was left behind";
    }
}

// ------------------------------------------------------------- TLS ends

// Over TLS a body without a length is whole only when the server's
// close_notify ends it; a TCP end without it is a cut: the item fails with
// Socket Error and keeps what came, as a reset does over plain HTTP.
TEST_F(DownloadWindowMEngineTest, OverTlsOnlyTheServersCloseEndsABodyWithoutALength) {
    bm::test::TestCertificates certs;
    ASSERT_TRUE(certs.ok()) << certs.error();
    const bm::test::TrustedTestCA trusted(certs);
    ASSERT_TRUE(trusted.ok());
    const std::string body = bm::test::testBytes(200000, 43);
    struct Case {
        const char* name;
        bool chunked;
        bool closeNotify;
        const char* history; // the history line's status
        std::size_t kept;    // bytes the server sent of its body (npos: all)
    };
    // A chunked body is whole with its last chunk; cut before it, it keeps
    // the data that came.
    for (const Case& c :
         {Case{"ClosedInOrder", false, true, "OK", 200000},
          Case{"CutWithoutTheClose", false, false, "Error Socket Error", 60000},
          Case{"ChunkedClosedInOrder", true, true, "OK", std::string::npos},
          Case{"ChunkedCutWithoutTheClose", true, false, "Error Socket Error", 60000}}) {
        SCOPED_TRACE(c.name);
        w->ListBox1().DeleteAllRows();
        rt::FolderItem(home.root + "/history/logs/backuplog.txt").Delete();
        rt::FolderItem(folder + "/tls.bin").Delete();
        bm::test::ScriptedServer server(certs.serverPem(), certs.serverKey());
        ASSERT_NE(server.port(), 0);
        bm::test::ServerCase sc;
        sc.name = c.name;
        const std::string coded = c.chunked ? bm::test::chunkedCoding(body) : body;
        sc.reply = {c.chunked ? "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                              : "HTTP/1.0 200 OK\r\n\r\n",
                    coded};
        if (!c.closeNotify) {
            sc.cutBodyAfter = 60000;
            sc.endWithoutTlsClose = true;
        }
        server.enqueue(sc);
        configure({.retry = 0});
        const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/tls.bin";
        add(url);

        ASSERT_TRUE(runToEnd());

        EXPECT_EQ(history().substr(0, history().find("\ttls.bin\t")),
                  "01:02:03\t" + std::string(c.history))
            << history();
        const std::string kept =
            c.chunked ? bm::test::chunkedDataIn(coded, c.kept) : body.substr(0, c.kept);
        EXPECT_TRUE(bm::test::readFileBytes(folder + "/tls.bin") == kept)
            << bm::test::readFileBytes(folder + "/tls.bin").size();
    }
}

// A chunked body is whole only where its framing holds, plain and over TLS,
// in either engine: a length beside the chunks announces nothing, and a last
// chunk with other bytes after its "0" or data without its CR LF is a cut
// body that keeps what came.
class MChunkedFraming : public DownloadWindowMEngineTest,
                        public ::testing::WithParamInterface<bm::test::ChunkedFramingRun> {};

TEST_P(MChunkedFraming, IsWholeOnlyWhereItHolds) {
    const auto& [framing, tls, curl] = GetParam();
    bm::test::TestCertificates certs;
    ASSERT_TRUE(certs.ok()) << certs.error();
    const bm::test::TrustedTestCA trusted(certs);
    ASSERT_TRUE(trusted.ok());
    qputenv("CURL_CA_BUNDLE", QByteArray::fromStdString(certs.caPem()));
    const std::string body = bm::test::testBytes(200000, 47);
    auto server =
        tls ? std::make_unique<bm::test::ScriptedServer>(certs.serverPem(), certs.serverKey())
            : std::make_unique<bm::test::ScriptedServer>();
    ASSERT_NE(server->port(), 0);
    bm::test::ServerCase sc;
    sc.name = framing.name;
    sc.reply = {bm::test::chunkedFramingAnswer(framing, body)};
    server->setDefaultCase(sc);
    configure({.retry = 0, .curl = curl});
    const std::string url = std::string(tls ? "https" : "http") +
                            "://127.0.0.1:" + std::to_string(server->port()) + "/framed.bin";
    add(url);

    ASSERT_TRUE(runToEnd());
    qunsetenv("CURL_CA_BUNDLE");

    const Strings line = bm::test::HistoryLineOf(history(), url);
    ASSERT_GE(line.size(), 2u) << history();
    EXPECT_EQ(line[1], framing.whole ? "OK" : "Error Socket Error") << history();
    EXPECT_TRUE(bm::test::readFileBytes(folder + "/framed.bin") == body)
        << bm::test::readFileBytes(folder + "/framed.bin").size();
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowMEngineTest, MChunkedFraming,
                         ::testing::ValuesIn(bm::test::chunkedFramingRuns()),
                         bm::test::chunkedFramingRunName);

// Over TLS the item's body is decrypted into its file off the window's
// thread, once the head is read, and lands byte for byte.
TEST_F(DownloadWindowMEngineTest, OverTlsTheBodyIsDecryptedOffTheWindowThread) {
    bm::test::TestCertificates certs;
    ASSERT_TRUE(certs.ok()) << certs.error();
    const bm::test::TrustedTestCA trusted(certs);
    ASSERT_TRUE(trusted.ok());
    bm::test::NginxOptions o;
    o.certPem = certs.serverPem();
    o.keyPem = certs.serverKey();
    bm::test::NginxServer tls(o);
    ASSERT_TRUE(tls.ok()) << tls.error();
    constexpr std::size_t kSize = 8u << 20;
    bm::test::writeTestFile(tls.root(), "tls.bin", kSize, 46);
    const bm::test::PumpedBytes pumped;
    configure({.retry = 0});
    add(tls.url("/tls.bin"));

    ASSERT_TRUE(runToEnd());

    EXPECT_EQ(history().substr(0, history().find("\ttls.bin\t")), "01:02:03\tOK") << history();
    EXPECT_EQ(bm::test::firstDifference(tls.root() + "/tls.bin", folder + "/tls.bin"), -1);
    EXPECT_FALSE(pumped.onMadeThread());
    EXPECT_EQ(pumped.threads(), 1u);
    // At most what the socket holds unread (twice kMaxUnread) came before.
    EXPECT_GE(pumped.total(), static_cast<std::int64_t>(kSize - 2 * rt::TCPSocket::kMaxUnread));
}

// Over TLS each item's connection offers the server a session an earlier
// connection to it kept, so that once each of the ten slots has made its
// first connection every later one resumes (nginx hands out tickets and
// takes one again for its lifetime). TLS 1.3 tickets come after the
// handshake, with the answer; a TLS 1.2 session comes with the handshake,
// before the certificate is checked. Bodies of a few MB are read by the
// item's reader thread, small ones with their head by the window's.
struct MResumeCase {
    const char* name;
    const char* protocols;
    std::size_t size;
    int items;
};
void PrintTo(const MResumeCase& c, std::ostream* os) {
    *os << c.name;
}

const MResumeCase kMResumeCases[] = {
    {"Tls13SmallFiles", "TLSv1.3", 24 * 1024, 60},
    {"Tls13BodiesReadOffTheWindowThread", "TLSv1.3", 3u << 20, 30},
    {"Tls12SmallFiles", "TLSv1.2", 24 * 1024, 60},
};

class MTlsResumption : public DownloadWindowMEngineTest,
                       public ::testing::WithParamInterface<MResumeCase> {};

TEST_P(MTlsResumption, EveryConnectionAfterEachSlotsFirstResumesASession) {
    const MResumeCase& c = GetParam();
    bm::test::TestCertificates certs;
    ASSERT_TRUE(certs.ok()) << certs.error();
    const bm::test::TrustedTestCA trusted(certs);
    ASSERT_TRUE(trusted.ok());
    bm::test::NginxOptions o;
    o.certPem = certs.serverPem();
    o.keyPem = certs.serverKey();
    o.tlsProtocols = c.protocols;
    bm::test::NginxServer tls(o);
    ASSERT_TRUE(tls.ok()) << tls.error();
    // The slots' pause of 2 s after each item only paces the run.
    const rt::TimerTestClock clock([](int period) { return period == 2000 ? 1 : period; });
    constexpr int kSlots = 10;
    configure({.parallel = kSlots});
    for (int i = 1; i <= c.items; ++i) {
        const std::string name = "r" + std::to_string(i) + ".bin";
        bm::test::writeTestFile(tls.root(), name, c.size, static_cast<std::uint64_t>(i));
        add(tls.url("/" + name));
    }

    ASSERT_TRUE(runToEnd(120000));

    EXPECT_EQ(column(2), Strings(static_cast<std::size_t>(c.items), "完了"));
    for (int i = 1; i <= c.items; ++i) {
        const std::string name = "r" + std::to_string(i) + ".bin";
        EXPECT_EQ(bm::test::firstDifference(tls.root() + "/" + name, folder + "/" + name), -1)
            << name;
    }
    ASSERT_TRUE(tls.waitForAccessLogLines(static_cast<std::size_t>(c.items)));
    const auto log = tls.accessLog();
    for (const auto& e : log)
        EXPECT_EQ(e.tlsProtocol, c.protocols) << e.line;
    const bm::test::TlsHandshakes h = bm::test::HandshakesIn(log);
    EXPECT_GE(h.connections, static_cast<std::size_t>(c.items));
    EXPECT_LE(h.full(), static_cast<std::size_t>(kSlots)) << h.text();
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowMEngineTest, MTlsResumption,
                         ::testing::ValuesIn(kMResumeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A server whose certificate has expired: in either engine the item fails
// with Socket Error in its history line and the window's own error-log line,
// as before, while the error log names the reason in a line of its own and
// the item's status shows it.
TEST_F(DownloadWindowMEngineTest, ARefusedCertificatesReasonIsLoggedAndShownWithTheItem) {
    bm::test::TestCertificates certs;
    ASSERT_TRUE(certs.ok()) << certs.error();
    const bm::test::TrustedTestCA trusted(certs);
    ASSERT_TRUE(trusted.ok());
    const auto [pem, key] =
        certs.issue("expired", {"IP:127.0.0.1"}, bm::test::TestCertificates::Validity::Expired);
    ASSERT_FALSE(pem.empty()) << certs.error();
    bm::test::ScriptedServer server(pem, key);
    ASSERT_NE(server.port(), 0);
    server.setDefaultCase({.name = "expired", .reply = {"HTTP/1.1 200 OK\r\n\r\nhello"}});
    qputenv("CURL_CA_BUNDLE", QByteArray::fromStdString(certs.caPem()));
    pref->MDErrorLogPrint = 1;
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/x.bin";
    const struct {
        bool curl;
        const char* reason;
    } rows[] = {{false, "The certificate has expired."},
                {true, "SSL certificate problem: certificate has expired"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.curl ? "curl" : "socket");
        w->ListBox1().DeleteAllRows();
        w->failures.clear();
        myglobal::g_ErrorLog.clear();
        rt::FolderItem(home.root + "/history/logs/backuplog.txt").Delete();
        configure({.retry = 0, .curl = row.curl});
        add(url);

        ASSERT_TRUE(runToEnd());

        const std::string shown = std::string("Socket Error - ") + row.reason;
        EXPECT_EQ(w->failures, Strings{shown});
        EXPECT_EQ(item(0).Get(Field::StatusText), shown);
        EXPECT_EQ(history(), "01:02:03\tError Socket Error\tx.bin\t" + url + "\t\n");
        EXPECT_EQ(myglobal::g_ErrorLog, "17-01:02:03  TLS Certificate Error - " + url + "    " +
                                            row.reason + "\r17-01:02:03  Download Error(M) - " +
                                            url + "    Socket Error\r");
        EXPECT_TRUE(server.requests().empty());
    }
    qunsetenv("CURL_CA_BUNDLE");
}

// Items over TLS leave nothing behind, however they end: many of them in a
// row, whole, cut (the item fails) or stopped while their body is pumped,
// keep no TLS session and add no descriptor to what the process held after
// the first.
TEST_F(DownloadWindowMEngineTest, OverTlsItemsKeepNothingOnceTheyEnd) {
    bm::test::TestCertificates certs;
    ASSERT_TRUE(certs.ok()) << certs.error();
    const bm::test::TrustedTestCA trusted(certs);
    ASSERT_TRUE(trusted.ok());
    bm::test::ScriptedServer server(certs.serverPem(), certs.serverKey());
    ASSERT_NE(server.port(), 0);
    const std::string body = bm::test::testBytes(200000, 47);
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/tls.bin";
    std::atomic<bool> pumped{false}, holdPumps{false};
    rt::BodyPump::SetBlockHook([&](std::int64_t, const std::atomic<bool>& stopping) {
        pumped = true;
        while (holdPumps && !stopping)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    enum class End { Whole, Cut, Stopped };
    const struct {
        const char* name;
        End end;
        const char* status; // the list's status column at the end
    } rows[] = {{"whole", End::Whole, "完了"},
                {"cut", End::Cut, "エラー"},
                {"stopped", End::Stopped, "待機"}};
    configure({.retry = 0});
    std::optional<std::size_t> settled;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        bm::test::ServerCase sc;
        sc.name = r.name;
        sc.reply = {"HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n", body};
        if (r.end == End::Cut) {
            sc.cutBodyAfter = 60000;
            sc.endWithoutTlsClose = true;
        }
        server.setDefaultCase(sc);
        holdPumps = r.end == End::Stopped;
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(round);
            pumped = false;
            w->ListBox1().DeleteAllRows();
            add(url);
            if (r.end == End::Stopped) {
                w->DLLoopTimer().SetPeriod(20);
                click(w->PushButton1());
                ASSERT_TRUE(spinUntil([&] { return pumped.load(); }));
                click(w->PushButton1());
                ASSERT_TRUE(spinUntil([&] { return !w->p_DownloadStartCheck; }));
            } else {
                ASSERT_TRUE(runToEnd());
                // A cut may come before the body is handed to the pump.
                if (r.end == End::Whole)
                    EXPECT_TRUE(pumped);
            }
            EXPECT_EQ(column(2), Strings{r.status});
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(folder, ec))
                std::filesystem::remove_all(e.path(), ec);
            EXPECT_TRUE(spinUntil([&] { return rt::TlsSession::Count() == 0; }))
                << rt::TlsSession::Count() << " TLS sessions kept";
            // The first item settles what the process keeps open for good;
            // after it, no item may add to that.
            if (!settled) {
                settled = bm::test::OpenDescriptorCount();
                continue;
            }
            std::size_t open = 0;
            EXPECT_TRUE(spinUntil([&] {
                return (open = bm::test::OpenDescriptorCount()) <= *settled;
            })) << open - *settled
                << " descriptors more than after the first item";
        }
    }
    rt::BodyPump::SetBlockHook({});
}

} // namespace
