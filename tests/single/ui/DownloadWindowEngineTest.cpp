#include "single/ui/DownloadWindow.h"
#include "single/ui/SingleWindowWorld.h"

#include "app/IsolatedHome.h"
#include "base/myglobal.h"
#include "common/InterfaceTexts.h"
#include "common/ui/SelListBox.h"
#include "common/ui/allEditfield.h"
#include "net/BegunVersion.h"
#include "net/FileClaims.h"
#include "net/NameSafety.h"
#include "net/OverlapProof.h"
#include "net/OwnFile.h"
#include "net/ScriptHooks.h"
#include "runtime/BodyPump.h"
#include "runtime/SSLSocket.h"
#include "runtime/Text.h"
#include "runtime/Timer.h"
#include "runtime/TimerTestClock.h"
#include "runtime/TlsSession.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/StaticText.h"
#include "settings/prefa.h"
#include "single/SegmentPlan.h"
#include "support/ChunkedCoding.h"
#include "support/CrashLeftovers.h"
#include "support/EngineRowName.h"
#include "support/FtpServer.h"
#include "support/FtpVersionCases.h"
#include "support/HalfWayServer.h"
#include "support/ItemEndings.h"
#include "support/ItemsOwnFiles.h"
#include "support/JoinPointHold.h"
#include "support/NginxServer.h"
#include "support/OpenDescriptors.h"
#include "support/OtherItemsFiles.h"
#include "support/OwnFileEndings.h"
#include "support/OwnPolicyCases.h"
#include "support/PumpedBytes.h"
#include "support/RedirectOrigins.h"
#include "support/RefusedLastSegment.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/SmallVolume.h"
#include "support/Spin.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"
#include "support/TlsHandshakes.h"
#include "support/UnprovenFileCases.h"
#include "support/ValidatorKinds.h"
#include "support/VersionedFile.h"
#include "transfer/FileCheckHooks.h"
#include "transfer/FileJointThread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using bm::test::NginxOptions;
using bm::test::NginxServer;
using bm::test::readFileBytes;
using bm::test::ScriptedServer;
using bm::test::ServerCase;
using bm::test::spinUntil;

constexpr std::size_t kBigSize = 50u << 20;
constexpr std::uint64_t kBigSeed = 20;

// A single-download window against real peers on 127.0.0.1: nginx (ranges),
// the scripted server (misbehaviour) and the curl tool. The window's queue is
// filled and started as the user does; what counts is what lands on disk,
// what the servers saw, and the status, error-log and history lines.
class DownloadWindowEngine : public ::testing::Test, public bm::test::SingleWindowWorld {
protected:
    static void SetUpTestSuite() {
        NginxOptions o;
        o.fixedStatus("/missing.bin", 404);
        o.fixedStatus("/forbidden.bin", 403);
        o.slow("/slow/", 200000);
        nginx_ = std::make_unique<NginxServer>(o);
        bm::test::writeTestFile(nginx_->root(), "big.bin", kBigSize, kBigSeed);
        bm::test::writeTestFile(nginx_->root(), "small.bin", 300000, 7);
        bm::test::writeTestFile(nginx_->root(), "mid.bin", 1000003, 8);
        // Served as application/octet-stream, a type outside the type table.
        bm::test::writeTestFile(nginx_->root(), "octets", 1000, 9);
    }
    static void TearDownTestSuite() { nginx_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(nginx_->ok()) << nginx_->error();
        nginx_->clearAccessLog();
        pref->DownloadBufferSize = 64;
        openWindow();
    }
    void TearDown() override { closeWindow(); }

    // Queues url and presses the start button; records every status text the
    // window shows until its queue has ended.
    bool run(const std::string& url, int limitMs = 60000) {
        w->MP_ReadDownloadList(url, "", false);
        w->PushButton1().Push();
        return spinUntil(
            [&] {
                const std::string t = w->StaticText4().Text();
                if (statuses.empty() || statuses.back() != t)
                    statuses.push_back(t);
                return idle();
            },
            limitMs);
    }
    bool shown(const std::string& text) const {
        return std::find(statuses.begin(), statuses.end(), text) != statuses.end();
    }
    // The Range headers nginx saw for `target`, in order.
    std::vector<std::string> ranges(const std::string& target) const {
        std::vector<std::string> out;
        for (const auto& e : nginx_->accessLog())
            if (e.target == target)
                out.push_back(e.header("range"));
        return out;
    }

    static std::unique_ptr<NginxServer> nginx_;
    std::vector<std::string> statuses;
};

std::unique_ptr<NginxServer> DownloadWindowEngine::nginx_;

// ------------------------------------------------------------- split download

class SplitDownload : public DownloadWindowEngine, public ::testing::WithParamInterface<bool> {};

TEST_P(SplitDownload, FiveSegmentsJoinIntoTheFileOfTheRulesFolder) {
    const bool curl = GetParam();
    w->CheckBox2().SetValue(curl);
    // The host rule: the file goes into a folder named after the host.
    pref->DirectoryDownload = 3;
    ASSERT_TRUE(run(nginx_->url("/big.bin"))) << w->StaticText4().Text();
    const std::string hostFolder = folder() + "/127.0.0.1_" + std::to_string(nginx_->port());
    EXPECT_EQ(bm::test::firstDifference(nginx_->root() + "/big.bin", hostFolder + "/big.bin"), -1);
    EXPECT_FALSE(rt::FolderItem(hostFolder + "/~big.bin").Exists()) << "segment folder left";
    EXPECT_FALSE(rt::FolderItem(folder() + "/big.bin").Exists());

    const SegmentPlan plan = SegmentPlan::For(static_cast<double>(kBigSize));
    const auto c = static_cast<long long>(plan.chunk);
    std::set<std::string> expected;
    for (long long i = 0; i < 4; ++i)
        expected.insert("bytes=" + std::to_string(i == 0 ? 0 : i * c + 1) + "-" +
                        std::to_string((i + 1) * c));
    expected.insert("bytes=" + std::to_string(4 * c + 1) + "-");
    // Each range is asked for once; the socket's requests name the version
    // the probe saw.
    std::multiset<std::string> segments;
    for (const auto& e : nginx_->accessLog()) {
        if (e.target != "/big.bin")
            continue;
        const std::string r = e.header("range");
        if (r == "bytes=0-" || r == "bytes=10240-" || r.empty())
            continue;
        segments.insert(r);
        EXPECT_FALSE(e.header("if-range").empty()) << e.line;
        EXPECT_EQ(e.status, 206) << e.line;
    }
    EXPECT_EQ(segments, std::multiset<std::string>(expected.begin(), expected.end()));

    EXPECT_NE(history().find("\tOK\tbig.bin\t" + nginx_->url("/big.bin")), std::string::npos)
        << history();
    EXPECT_TRUE(myglobal::g_ErrorLog.empty()) << myglobal::g_ErrorLog;
}

// The socket engine's segments are read off the window thread, and the
// segments of either engine are joined by a copy into segment 0: no second
// copy of the file is written beside them.
TEST_P(SplitDownload, SegmentsAreJoinedIntoSegmentZero) {
    const bool curl = GetParam();
    w->CheckBox2().SetValue(curl);
    std::atomic<std::int64_t> pumped{0};
    rt::BodyPump::SetBlockHook([&](std::int64_t written, const std::atomic<bool>&) {
        pumped = std::max<std::int64_t>(pumped, written);
    });
    ino_t segmentZero = 0;
    {
        bm::test::JoinPointHold hold(FileJointThread::Point::Begin, [&] {
            struct stat st {};
            if (::stat((folder() + "/~big.bin/segment0").c_str(), &st) == 0)
                segmentZero = st.st_ino;
        });
        ASSERT_TRUE(run(nginx_->url("/big.bin"))) << w->StaticText4().Text();
        EXPECT_TRUE(hold.reached());
    }
    rt::BodyPump::SetBlockHook({});
    EXPECT_EQ(bm::test::firstDifference(nginx_->root() + "/big.bin", folder() + "/big.bin"), -1);
    EXPECT_FALSE(rt::FolderItem(folder() + "/~big.bin").Exists()) << "segment folder left";
    struct stat joined {};
    ASSERT_EQ(::stat((folder() + "/big.bin").c_str(), &joined), 0);
    ASSERT_NE(segmentZero, 0u);
    EXPECT_EQ(joined.st_ino, segmentZero) << "not segment 0 grown by a copy";
    EXPECT_EQ(pumped > 0, !curl);
    EXPECT_NE(history().find("\tOK\tbig.bin\t" + nginx_->url("/big.bin")), std::string::npos)
        << history();
}

// A split needs room for the file and, while it is joined, for the four
// segments copied onto the first: one that has that room on its volume
// finishes, byte for byte.
TEST_P(SplitDownload, FinishesOnAVolumeWithRoomForTheFileAndItsLastFourSegments) {
    const bool curl = GetParam();
    w->CheckBox2().SetValue(curl);
    bm::test::SmallVolume volume(home.root + "/stick", 48);
    if (!volume.ok())
        GTEST_SKIP() << volume.why();
    bm::test::writeTestFile(nginx_->root(), "quarter.bin", 25u << 20, 21);
    pref->DLFolder = volume.path();
    ASSERT_TRUE(run(nginx_->url("/quarter.bin"))) << w->StaticText4().Text();
    EXPECT_EQ(
        bm::test::firstDifference(nginx_->root() + "/quarter.bin", volume.path() + "/quarter.bin"),
        -1);
    EXPECT_NE(history().find("\tOK\tquarter.bin\t"), std::string::npos) << history();
    EXPECT_FALSE(rt::FolderItem(volume.path() + "/~quarter.bin").Exists());
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, SplitDownload, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Curl" : "Socket"; });

// Every split gives its volume back, however it ends, over plain HTTP and
// over TLS: once the user has removed what it left there, the program holds
// no descriptor on the volume and the volume's room is what it was; the
// process keeps no connection, TLS session or other descriptor of a split
// that has ended, so that many of them in a row leave nothing growing. While
// the segments are pumped, each pump writes its own segment file and no
// other.
class SplitEnds : public DownloadWindowEngine, public ::testing::WithParamInterface<bool> {};

TEST_P(SplitEnds, HoldNothingOnTheirVolumeAfterTheirEnd) {
    const bool tls = GetParam();
    bm::test::SmallVolume volume(home.root + "/stick", 64);
    if (!volume.ok())
        GTEST_SKIP() << volume.why();
    std::optional<bm::test::TestCertificates> certs;
    std::optional<bm::test::TrustedTestCA> trusted;
    if (tls) {
        certs.emplace();
        ASSERT_TRUE(certs->ok()) << certs->error();
        trusted.emplace(*certs);
        ASSERT_TRUE(trusted->ok());
    }
    pref->DLFolder = volume.path();
    pref->Retry = 0;
    constexpr std::size_t kSize = 3000000;
    auto refuse = std::make_shared<std::atomic<bool>>(false);
    std::optional<ScriptedServer> server;
    if (tls)
        server.emplace(certs->serverPem(), certs->serverKey());
    else
        server.emplace();
    ASSERT_NE(server->port(), 0);
    server->setDefaultCase(bm::test::RefusedLastSegment(
        kSize, volume.path() + "/~split.bin",
        "HTTP/1.1 429 Too Many Requests\r\nContent-Length: 0\r\n\r\n", refuse));
    const std::string url = std::string(tls ? "https" : "http") +
                            "://127.0.0.1:" + std::to_string(server->port()) + "/split.bin";
    // What is open on the volume while a pump writes; a stopped row holds
    // the pumps there until the stop reaches them.
    std::mutex seenMutex;
    std::set<std::string> seen;
    std::atomic<bool> pumped{false}, holdPumps{false};
    rt::BodyPump::SetBlockHook([&](std::int64_t, const std::atomic<bool>& stopping) {
        const std::vector<std::string> open = volume.OpenHere(true);
        {
            std::lock_guard lock(seenMutex);
            seen.insert(open.begin(), open.end());
        }
        pumped = true;
        while (holdPumps && !stopping)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    const std::int64_t before = volume.Used();
    std::optional<std::size_t> settled;
    enum class End { Whole, Failed, Stopped };
    const struct {
        const char* name;
        End end;
    } rows[] = {{"whole", End::Whole}, {"failed", End::Failed}, {"stopped", End::Stopped}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        *refuse = r.end == End::Failed;
        holdPumps = r.end == End::Stopped;
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(round);
            pumped = false;
            if (r.end == End::Stopped) {
                w->MP_ReadDownloadList(url, "", false);
                w->PushButton1().Push();
                ASSERT_TRUE(spinUntil([&] { return pumped.load(); }));
                w->PushButton1().Push();
                ASSERT_TRUE(spinUntil([&] { return !w->p_DownloadStartCheck; }));
            } else {
                ASSERT_TRUE(run(url)) << w->StaticText4().Text();
                EXPECT_TRUE(pumped);
                EXPECT_EQ(rt::FolderItem(volume.path() + "/split.bin").Exists(),
                          r.end == End::Whole);
            }
            volume.Clear();
            std::vector<std::string> held;
            std::int64_t used = 0;
            EXPECT_TRUE(spinUntil([&] {
                held = volume.OpenHere();
                used = volume.Used();
                return held.empty() && used == before;
            })) << "still open: "
                << (held.empty() ? std::string("nothing") : held.front()) << ", " << (used - before)
                << " bytes still taken";
            EXPECT_TRUE(spinUntil([&] { return rt::TlsSession::Count() == 0; }))
                << rt::TlsSession::Count() << " TLS sessions kept";
            // The first split settles what the process keeps open for good
            // (the window's own, the server's listener); after it, no split
            // may add to that.
            if (!settled) {
                settled = bm::test::OpenDescriptorCount();
                continue;
            }
            std::size_t open = 0;
            EXPECT_TRUE(spinUntil([&] {
                return (open = bm::test::OpenDescriptorCount()) <= *settled;
            })) << open - *settled
                << " descriptors more than after the first split";
        }
    }
    rt::BodyPump::SetBlockHook({});
    holdPumps = false;
    EXPECT_FALSE(seen.empty());
    for (const std::string& file : seen) {
        const std::string name = std::filesystem::path(file).filename().string();
        EXPECT_TRUE(name.size() == 8 && name.starts_with("segment") && name[7] >= '0' &&
                    name[7] <= '4')
            << file << " is written beside the segments";
    }
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, SplitEnds, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Tls" : "Plain"; });

TEST_F(DownloadWindowEngine, AServerThatIgnoresRangeIsFetchedOverOneConnection) {
    ScriptedServer server;
    const std::string body = bm::test::testBytes(600000, 3);
    ServerCase whole;
    whole.name = "whole file, range ignored";
    whole.reply = {"HTTP/1.1 200 OK\r\nContent-Length: 600000\r\n\r\n", body};
    server.setDefaultCase(whole);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/plain.bin";
    ASSERT_TRUE(run(url)) << w->StaticText4().Text();
    EXPECT_EQ(readFileBytes(folder() + "/plain.bin"), body);
    // The probe and the one download; no segment asked for a part.
    server.waitForRequests(2, 5000);
    const std::vector<std::string> requests = server.requests();
    EXPECT_EQ(requests.size(), 2u);
    for (const std::string& r : requests)
        EXPECT_EQ(r.find("Range: bytes=1"), std::string::npos) << r;
}

// Same-name policies with a file of that name already in the folder the
// save-folder rule chose: 2 replaces it only with the finished file, 3 takes
// the first free numbered name of that folder (not of the download folder).
struct SameNameCase {
    const char* name;
    int policy;
    // mid.bin is split, small.bin (below the split size) is not.
    const char* file;
    const char* savedAs;
    bool oldKept;
};

const SameNameCase kSameNames[] = {
    {"ReplaceSplit", 2, "mid", "mid.bin", false},
    {"ReplaceOneConnection", 2, "small", "small.bin", false},
    {"NumberedSplit", 3, "mid", "mid1.bin", true},
    {"NumberedOneConnection", 3, "small", "small1.bin", true},
};

class SameNames : public DownloadWindowEngine,
                  public ::testing::WithParamInterface<SameNameCase> {};

TEST_P(SameNames, ActInTheRulesFolder) {
    const SameNameCase& c = GetParam();
    pref->SameFileName = c.policy;
    pref->DirectoryDownload = 3;
    const std::string name = std::string(c.file) + ".bin";
    const std::string numbered = std::string(c.file) + "1.bin";
    const std::string target = folder() + "/127.0.0.1_" + std::to_string(nginx_->port());
    std::filesystem::create_directories(target);
    ASSERT_TRUE(bm::test::writeFileBytes(target + "/" + name, "old file"));
    // A numbered name taken in the download folder above says nothing about
    // the rule's folder.
    ASSERT_TRUE(bm::test::writeFileBytes(folder() + "/" + numbered, "elsewhere"));
    ASSERT_TRUE(run(nginx_->url("/" + name))) << w->StaticText4().Text();
    EXPECT_EQ(bm::test::firstDifference(nginx_->root() + "/" + name, target + "/" + c.savedAs), -1);
    EXPECT_EQ(readFileBytes(target + "/" + name) == "old file", c.oldKept);
    EXPECT_EQ(readFileBytes(folder() + "/" + numbered), "elsewhere");
    if (!c.oldKept) {
        EXPECT_FALSE(rt::FolderItem(target + "/" + numbered).Exists());
    }
    EXPECT_NE(history().find("\tOK\t" + std::string(c.savedAs) + "\t"), std::string::npos)
        << history();
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, SameNames, ::testing::ValuesIn(kSameNames),
                         [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------------- failures and retries

struct FailureCase {
    const char* name;
    const char* path; // nginx path; empty: the scripted server goes idle
    int retry;
    const char* message;
    // The idle server's scheme: an ftp item goes to curl without a probe.
    const char* scheme = "http";
};

const FailureCase kFailures[] = {
    {"NotFound", "/missing.bin", 2, "404 Not Found"},
    {"Forbidden", "/forbidden.bin", 2, "403 Forbidden"},
    {"TimeOut", "", 1, "タイムアウト"},
    {"FtpTimeOut", "", 2, "タイムアウト", "ftp"},
};

class Failures : public DownloadWindowEngine, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Failures, AreRetriedThenLoggedAndTheQueueGoesOn) {
    const FailureCase& c = GetParam();
    pref->Retry = c.retry;
    pref->TimeOut = 1;
    // Long enough for every retry text to be seen.
    pref->ReTryTimerTicks = 200;
    ScriptedServer server;
    ServerCase silent;
    silent.idle = true;
    server.setDefaultCase(silent);
    const std::string url = *c.path ? nginx_->url(c.path)
                                    : std::string(c.scheme) +
                                          "://127.0.0.1:" + std::to_string(server.port()) +
                                          "/silent.bin";
    ASSERT_TRUE(run(url, 30000)) << w->StaticText4().Text();
    for (int n = 1; n <= c.retry; ++n)
        EXPECT_TRUE(shown(std::string(c.message) + " /リトライ" + std::to_string(n) + "/" +
                          std::to_string(c.retry)))
            << n;
    EXPECT_FALSE(shown(std::string(c.message) + " /リトライ" + std::to_string(c.retry + 1) + "/" +
                       std::to_string(c.retry)));
    EXPECT_NE(myglobal::g_ErrorLog.find("  Download Error - " + url + "    " + c.message + "\r"),
              std::string::npos)
        << myglobal::g_ErrorLog;
    EXPECT_NE(history().find("\tError " + std::string(c.message) + "\t"), std::string::npos)
        << history();
    EXPECT_EQ(w->EditField1().Text(), "");
    // The queue has ended, and not in success.
    EXPECT_EQ(w->StaticText4().Text(), "ダウンロード終了（エラー 1件）");
    EXPECT_EQ(w->StaticText5().Text(), "") << "no name of a file that was not saved";
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, Failures, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------ answers that end badly

class BadAnswers : public DownloadWindowEngine,
                   public ::testing::WithParamInterface<
                       std::tuple<bm::test::BadAnswer, bool /*curl*/, bool /*split*/>> {};

// A server that never answers, falls silent, closes or resets: the item ends
// within its time-out with a history line that names the cause, and the next
// item starts; with either engine, with the split probe or without.
TEST_P(BadAnswers, EndTheItemWithAHistoryLineAndTheQueueGoesOn) {
    const auto& [bad, curl, split] = GetParam();
    pref->Retry = 0;
    pref->TimeOut = 1;
    w->CheckBox2().SetValue(curl);
    w->MP_BunkatuCheck(split);
    ScriptedServer server;
    server.setDefaultCase(bad.answer);
    const std::string badURL = "http://127.0.0.1:" + std::to_string(server.port()) + "/bad.bin";
    const std::string good = nginx_->url("/small.bin");
    ASSERT_TRUE(run(badURL + "\r" + good)) << w->StaticText4().Text();

    const std::vector<std::string> line = bm::test::HistoryLineOf(history(), badURL);
    ASSERT_GE(line.size(), 2u) << history();
    EXPECT_EQ(line.size(), 5u) << "one line for the item: " << history();
    EXPECT_TRUE(line[1].starts_with("Error ") && line[1].size() > 6) << line[1];
    if (bad.cause) {
        EXPECT_EQ(line[1], std::string("Error ") + bad.cause);
    }
    EXPECT_EQ(bm::test::HistoryLineOf(history(), good).at(1), "OK") << history();
    EXPECT_EQ(bm::test::firstDifference(folder() + "/small.bin", nginx_->root() + "/small.bin"),
              -1);
}

class RefusedResumes : public DownloadWindowEngine,
                       public ::testing::WithParamInterface<
                           std::tuple<bm::test::RefusedResume, bool /*curl*/, bool /*split*/>> {};

// A resume the server does not grant ends with the server's whole file or
// with an error that leaves the file as it was: never complete with the old
// part, in either engine, with the split probe or without.
TEST_P(RefusedResumes, NeverCompleteTheOldPart) {
    const auto& [c, curl, split] = GetParam();
    pref->Retry = 0;
    pref->SameFileName = 0;
    w->CheckBox2().SetValue(curl);
    w->MP_BunkatuCheck(split);
    ASSERT_TRUE(rt::FolderItem(folder()).CreateAsFolder());
    const std::string before = c.existing();
    ASSERT_TRUE(bm::test::writeFileBytes(folder() + "/part.bin", before));
    ScriptedServer server;
    server.setDefaultCase(bm::test::RefusedResumeServer(c));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/part.bin";
    ASSERT_TRUE(run(url)) << w->StaticText4().Text();

    const std::string after = readFileBytes(folder() + "/part.bin");
    const std::vector<std::string> line = bm::test::HistoryLineOf(history(), url);
    ASSERT_GE(line.size(), 2u) << history();
    if (c.whole) {
        EXPECT_EQ(line[1], "OK");
        EXPECT_EQ(w->StaticText4().Text(), "ダウンロード完了");
        bm::test::ExpectRefusedResumeWhole(folder(), "part.bin", line, before);
    } else {
        EXPECT_TRUE(line[1].starts_with("Error ") && line[1] != "Error 同一ファイル存在")
            << line[1];
        EXPECT_EQ(w->StaticText4().Text(), "ダウンロード終了（エラー 1件）");
        EXPECT_TRUE(after == before) << after.size() << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, RefusedResumes,
                         ::testing::Combine(::testing::ValuesIn(bm::test::kRefusedResumes),
                                            ::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Curl" : "Socket") +
                                    (std::get<2>(info.param) ? "Probed" : "Unprobed");
                         });

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, BadAnswers,
                         ::testing::Combine(::testing::ValuesIn(bm::test::BadAnswers()),
                                            ::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Curl" : "Socket") +
                                    (std::get<2>(info.param) ? "Probed" : "Unprobed");
                         });

// A connection closed in the middle of the body: the item is started again
// and, under policy 0, resumes the file from where it broke off.
TEST_F(DownloadWindowEngine, AConnectionClosedMidBodyResumes) {
    ScriptedServer server;
    // The server names no version: the resume compares the overlap before
    // the part's end first, and the part is longer than that overlap.
    constexpr std::size_t kSize = OverlapProof::kBytes + 100000;
    constexpr std::size_t kCutAt = OverlapProof::kBytes + 40000;
    constexpr std::size_t kFrom = kCutAt - OverlapProof::kBytes;
    const std::string body = bm::test::testBytes(kSize, 5);
    const std::string total = std::to_string(kSize);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + total + "\r\n\r\n";
    ServerCase whole;
    whole.reply = {head + body};
    ServerCase cut;
    cut.reply = {head, body};
    cut.cutBodyAfter = kCutAt;
    ServerCase rest;
    rest.reply = {
        "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(kSize - kFrom) +
            "\r\nContent-Range: bytes " + std::to_string(kFrom) + "-" + std::to_string(kSize - 1) +
            "/" + total + "\r\n\r\n",
        body.substr(kFrom)};
    // Probe, download cut short; probe, the answer that shows the file is
    // still there, and the range request for the rest.
    for (const ServerCase& c : {whole, cut, whole, whole, rest})
        server.enqueue(c);
    pref->ReTryTimerTicks = 200;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/cut.bin";
    ASSERT_TRUE(run(url)) << w->StaticText4().Text();
    EXPECT_TRUE(readFileBytes(folder() + "/cut.bin") == body);
    server.waitForRequests(5, 5000);
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_NE(requests[4].find("Range: bytes=" + std::to_string(kFrom) + "-"), std::string::npos)
        << requests[4];
    EXPECT_TRUE(shown("Socket Error /リトライ1/2"));
    EXPECT_NE(history().find("\tOK\tcut.bin\t"), std::string::npos) << history();
}

// The file changes after the retry's first look and says so with a new ETag:
// the retry's resume names the version the part on disk came from, and the
// server's whole answer to it is written anew; the two versions are never
// joined. The server honours If-Range as servers do and sends the range to a
// request without one. (A change that the first look already shows is caught
// by the version the file keeps, without a resume.)
TEST_F(DownloadWindowEngine, AClosedDownloadOfAChangedFileIsNeverJoined) {
    ScriptedServer server;
    constexpr std::size_t kSize = 100000;
    std::atomic<int> served{0};
    ServerCase changing;
    changing.respond = [&](const std::string& request) -> std::vector<std::string> {
        // The probe, the download cut short, and the retry's probe and first
        // look see version 1, then version 2.
        const int n = served++;
        const auto answer = bm::test::versionedFileAnswer(request, n < 4 ? 1 : 2, kSize);
        return {answer.head, n == 1 ? answer.body.substr(0, 40000) : answer.body};
    };
    server.setDefaultCase(changing);
    pref->ReTryTimerTicks = 200;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/cut.bin";
    ASSERT_TRUE(run(url)) << w->StaticText4().Text();
    const std::vector<std::string> requests = server.requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                            [](const std::string& r) {
                                return r.find("Range: bytes=40000-\r\n") != std::string::npos &&
                                       r.find("If-Range: \"v1\"\r\n") != std::string::npos;
                            }))
        << "no resume named the first version: " << ::testing::PrintToString(requests);
    EXPECT_TRUE(readFileBytes(folder() + "/cut.bin") == bm::test::versionBytes(2, kSize))
        << "the saved file is not the second version whole";
    EXPECT_NE(history().find("\tOK\tcut.bin\t"), std::string::npos) << history();
}

TEST_F(DownloadWindowEngine, ConnectionsClosedAgainAndAgainEndTheItem) {
    ScriptedServer server;
    ServerCase cut;
    cut.reply = {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n",
                 bm::test::testBytes(100000, 6)};
    cut.cutBodyAfter = 1000;
    server.setDefaultCase(cut);
    pref->ReTryTimerTicks = 200;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/cut.bin";
    ASSERT_TRUE(run(url)) << w->StaticText4().Text();
    EXPECT_TRUE(shown("Socket Error /リトライ1/2"));
    EXPECT_TRUE(shown("Socket Error /リトライ2/2"));
    // Three tries, each a probe and at most two connections of the download.
    EXPECT_LE(server.connectionCount(), 9);
    EXPECT_NE(myglobal::g_ErrorLog.find("Download Error - " + url + "    Socket Error"),
              std::string::npos)
        << myglobal::g_ErrorLog;
    EXPECT_NE(history().find("\tError Socket Error\tcut.bin\t"), std::string::npos) << history();
}

// Makes server answer every request with the next version of a file that
// says so with a new ETag and Last-Modified each time, each answer held while
// `hold` says so; the URL of that file.
std::string serveChangingFile(ScriptedServer& server,
                              std::function<bool(const std::string&)> hold = {}) {
    auto requests = std::make_shared<std::atomic<int>>(0);
    ServerCase changing;
    changing.respond = [requests](const std::string& request) {
        const auto answer = bm::test::versionedFileAnswer(request, ++*requests, 600000);
        return std::vector<std::string>{answer.head, answer.body};
    };
    changing.holdWhile = std::move(hold);
    server.setDefaultCase(changing);
    return "http://127.0.0.1:" + std::to_string(server.port()) + "/changing.bin";
}

// Segments of two versions are never joined: every segment names the
// version the probe saw, gets the whole new file instead of its part, stores
// nothing of it, and the item fails.
class ChangingFile : public DownloadWindowEngine, public ::testing::WithParamInterface<bool> {};

// A request of one of the five segments: a range other than the probe's.
bool isSegmentRequest(const std::string& r) {
    return r.find("\r\nRange: ") != std::string::npos &&
           r.find("\r\nRange: bytes=0-\r\n") == std::string::npos &&
           r.find("\r\nRange: bytes=10240-\r\n") == std::string::npos;
}

int segmentRequestsOf(const ScriptedServer& server) {
    const std::vector<std::string> requests = server.requests();
    return static_cast<int>(std::count_if(requests.begin(), requests.end(), isSegmentRequest));
}

TEST_P(ChangingFile, IsNeverPiecedTogetherFromTwoVersions) {
    w->CheckBox2().SetValue(GetParam());
    ScriptedServer server;
    // No segment is answered before all five have asked: the first answer
    // fails the item and stops the others, which must have named their
    // version by then for the rows below to see it.
    const std::string url = serveChangingFile(server, [&server](const std::string& r) {
        return isSegmentRequest(r) && segmentRequestsOf(server) < 5;
    });
    ASSERT_TRUE(run(url)) << w->StaticText4().Text();
    EXPECT_EQ(history().find("\tOK"), std::string::npos) << history();
    EXPECT_FALSE(rt::FolderItem(folder() + "/changing.bin").Exists());
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(
            rt::FolderItem(folder() + "/~changing.bin/segment" + std::to_string(i)).Exists());
    for (const std::string& r : server.requests())
        if (isSegmentRequest(r))
            EXPECT_NE(r.find("\r\nIf-Range: \"v1\"\r\n"), std::string::npos) << r;
    EXPECT_GE(segmentRequestsOf(server), 5);
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, ChangingFile, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Curl" : "Socket"; });

// A split download stopped part way leaves its segment files behind; when the
// server's file has changed before the download is started again, the
// segments begun for the old version are fetched anew, never resumed.
TEST_F(DownloadWindowEngine, SegmentsOfAnOlderVersionAreNotResumed) {
    pref->SameFileName = 0;
    const std::string segments = folder() + "/~big.bin";
    std::filesystem::create_directories(segments);
    const std::string older = bm::test::testBytes(300000, 99);
    for (int i = 0; i < 5; ++i) {
        const std::string path = segments + "/segment" + std::to_string(i);
        ASSERT_TRUE(bm::test::writeFileBytes(path, older));
        if (!rt::FolderItem(path).SetAttribute(BegunVersion::kAttribute, "\"an older version\""))
            GTEST_SKIP() << "this file system keeps no extended attributes";
    }
    ASSERT_TRUE(run(nginx_->url("/big.bin"))) << w->StaticText4().Text();
    EXPECT_EQ(bm::test::firstDifference(nginx_->root() + "/big.bin", folder() + "/big.bin"), -1);
    EXPECT_NE(history().find("\tOK\tbig.bin\t"), std::string::npos) << history();
}

// A split download whose last segment the server refuses only once the
// other four are whole on disk (every other request is answered as a server
// of one version of the file answers it), with no retry. An answer that says
// nothing about the file's version leaves the finished segments for the next
// try; only an answer of other bytes than the range (the whole file, a part
// from elsewhere or of another version) shows that they may be of a version
// the server no longer sends, and takes them. Either way the history names
// the cause.
struct RefusedSegmentCase {
    const char* name;
    // The answer to the last segment's request.
    std::string answer;
    // The history's "Error ..." text in each engine.
    const char* socketText;
    const char* curlText;
    bool kept;
};

// The name of a row of a table run in both engines.
template <typename Info> std::string inEngine(const Info& info, const std::string& row) {
    return std::string(std::get<0>(info.param) ? "Curl" : "Socket") + row;
}

void PrintTo(const RefusedSegmentCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr std::size_t kRefusedSize = 600000;

std::string partOf(const std::string& etag, std::size_t first, std::size_t last,
                   const std::string& body) {
    return "HTTP/1.1 206 Partial Content\r\nETag: " + etag +
           "\r\nContent-Length: " + std::to_string(last - first + 1) + "\r\nContent-Range: bytes " +
           std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(kRefusedSize) +
           "\r\n\r\n" + body.substr(first, last - first + 1);
}

const RefusedSegmentCase kRefusedSegments[] = {
    {"TooManyRequests", "HTTP/1.1 429 Too Many Requests\r\nContent-Length: 0\r\n\r\n", "429", "429",
     true},
    {"UnavailableForLegalReasons",
     "HTTP/1.1 451 Unavailable For Legal Reasons\r\nContent-Length: 0\r\n\r\n", "451", "451", true},
    {"WebServerDown", "HTTP/1.1 521 Web Server Is Down\r\nContent-Length: 0\r\n\r\n", "521", "521",
     true},
    {"NoContent", "HTTP/1.1 204 No Content\r\n\r\n", "204", "204", true},
    // curl refuses any redirect it is not told to follow as an unusable URL.
    {"OddRedirect", "HTTP/1.1 399 Odd\r\nContent-Length: 0\r\n\r\n", "399", "URL異常", true},
    {"LengthThatCannotBeKnown",
     "HTTP/1.1 206 Partial Content\r\nContent-Length: 5\r\nContent-Length: 6\r\n"
     "Content-Range: bytes 480001-599999/600000\r\n\r\nabcde",
     "ヘッダ Error", "Socket Error", true},
    {"WholeFile", "", "200", "200", false},
    {"PartFromElsewhere", partOf("\"v1\"", 0, 119999, bm::test::versionBytes(1, kRefusedSize)),
     "206", "206", false},
    {"PartOfAnotherVersion",
     partOf("\"v2\"", 480001, kRefusedSize - 1, bm::test::versionBytes(2, kRefusedSize)), "206",
     "206", false},
};

class RefusedSegment : public DownloadWindowEngine,
                       public ::testing::WithParamInterface<std::tuple<bool, RefusedSegmentCase>> {
};

TEST_P(RefusedSegment, LeavesTheFinishedSegmentsUnlessTheAnswerShowsAnotherVersion) {
    const bool curl = std::get<0>(GetParam());
    const RefusedSegmentCase& c = std::get<1>(GetParam());
    w->CheckBox2().SetValue(curl);
    pref->Retry = 0;
    const SegmentPlan plan = SegmentPlan::For(static_cast<double>(kRefusedSize));
    const std::string segments = folder() + "/~split.bin";
    auto refuse = std::make_shared<std::atomic<bool>>(true);
    ScriptedServer server;
    server.setDefaultCase(bm::test::RefusedLastSegment(kRefusedSize, segments, c.answer, refuse));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/split.bin";
    ASSERT_TRUE(run(url)) << w->StaticText4().Text();

    const std::string text = curl ? c.curlText : c.socketText;
    EXPECT_NE(history().find("\tError " + text + "\tsplit.bin\t"), std::string::npos) << history();
    EXPECT_EQ(history().find("\tOK\t"), std::string::npos) << history();
    EXPECT_FALSE(rt::FolderItem(folder() + "/split.bin").Exists());
    const std::string file = bm::test::versionBytes(1, kRefusedSize);
    for (int i = 0; i < 4; ++i) {
        const std::string path = segments + "/segment" + std::to_string(i);
        if (c.kept) {
            EXPECT_TRUE(readFileBytes(path) ==
                        file.substr(static_cast<std::size_t>(plan.first[i]),
                                    static_cast<std::size_t>(plan.length[i])))
                << "segment " << i << " is not kept whole";
        } else {
            EXPECT_FALSE(rt::FolderItem(path).Exists()) << "segment " << i;
        }
    }
    if (!c.kept)
        return;
    // The next try finishes the file from them.
    *refuse = false;
    ASSERT_TRUE(run(url)) << w->StaticText4().Text();
    EXPECT_TRUE(readFileBytes(folder() + "/split.bin") == file) << "not the file whole";
    EXPECT_NE(history().find("\tOK\tsplit.bin\t"), std::string::npos) << history();
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, RefusedSegment,
                         ::testing::Combine(::testing::Values(false, true),
                                            ::testing::ValuesIn(kRefusedSegments)),
                         [](const auto& info) {
                             return inEngine(info, std::get<1>(info.param).name);
                         });

// A split download keeps its segments in the one segment folder the engines
// and the join agree on, whatever the file's name and however the segments
// reach the file: a name too long for "~" and itself to fit one name, and
// segment requests redirected while the engine follows redirects itself
// (the header set carries a credential line), all of them or some.
struct OwnFolderCase {
    const char* name;
    std::string path;
    // The first bytes of the ranges whose requests are redirected; empty for
    // none, kEverySegment for all of them.
    std::set<long long> redirected;
};

constexpr long long kEverySegment = -2;
constexpr std::size_t kOwnFolderSize = 600000;

const OwnFolderCase kOwnFolderCases[] = {
    {"LongName", "/" + std::string(251, 'A') + ".bin", {}},
    {"RedirectedSegments", "/split.bin", {kEverySegment}},
    {"SomeRedirectedSegments",
     "/split.bin",
     {static_cast<long long>(SegmentPlan::For(kOwnFolderSize).first[1]),
      static_cast<long long>(SegmentPlan::For(kOwnFolderSize).first[3])}},
};

void PrintTo(const OwnFolderCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitIntoItsOwnFolder
    : public DownloadWindowEngine,
      public ::testing::WithParamInterface<std::tuple<bool, OwnFolderCase>> {};

TEST_P(SplitIntoItsOwnFolder, JoinsTheWholeFileAndLeavesNothingElse) {
    const bool curl = std::get<0>(GetParam());
    const OwnFolderCase& c = std::get<1>(GetParam());
    w->CheckBox2().SetValue(curl);
    pref->Retry = 0;
    pref->CustomHeaderCheck = 1;
    pref->CustomHeaderUse[7] = 1;
    pref->CustomHeader[7] = "Authorization: Bearer TOKEN7";
    const std::string file = bm::test::testBytes(kOwnFolderSize, 9);
    ScriptedServer server;
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    const ServerCase ranged = bm::test::RangedFile(kOwnFolderSize, 9);
    auto segmentRequests = std::make_shared<std::atomic<int>>(0);
    ServerCase start = ranged;
    start.respond = [c, base, ranged, segmentRequests](const std::string& request) {
        const std::string range = bm::test::HeaderOf(request, "Range");
        // The window's own looks ("bytes=0-", "bytes=10240-") are answered;
        // a segment's range request may be redirected.
        const bool segment = request.starts_with("GET ") && range.starts_with("bytes=") &&
                             range != "bytes=0-" && range != "bytes=10240-";
        if (segment) {
            ++*segmentRequests;
            const long long first = std::stoll(range.substr(6));
            if (c.redirected.count(kEverySegment) > 0 || c.redirected.count(first) > 0)
                return std::vector<std::string>{"HTTP/1.1 302 Found\r\nLocation: " + base +
                                                "/store/split.bin\r\nContent-Length: 0\r\n\r\n"};
        }
        return ranged.respond(request);
    };
    server.setRoute(c.path, start);
    server.setRoute("/store/split.bin", ranged);
    ASSERT_TRUE(run(base + c.path)) << w->StaticText4().Text();

    EXPECT_GT(*segmentRequests, 0) << "not split";
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(folder()))
        entries.push_back(e.path().filename().string());
    ASSERT_EQ(entries.size(), 1u) << ::testing::PrintToString(entries);
    const std::string name = c.path.substr(c.path.rfind('/') + 1);
    EXPECT_EQ(entries.front(), name);
    EXPECT_TRUE(readFileBytes(folder() + "/" + name) == file) << "not the file whole";
    const std::string lines = history();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_NE(lines.find("\tOK\t" + name + "\t"), std::string::npos) << lines;
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, SplitIntoItsOwnFolder,
                         ::testing::Combine(::testing::Values(false, true),
                                            ::testing::ValuesIn(kOwnFolderCases)),
                         [](const auto& info) {
                             return inEngine(info, std::get<1>(info.param).name);
                         });

// Another item of the same name (another window's) splits its own file into
// "~split.bin" while this one's segments go into the next folder; that item
// joins its file as "split.bin" and removes its folder while this one's
// segments are written. This item's join, and a segment started again
// after a cut, take the folder its segments began in, not the name that
// came free, and the file is joined under a name of its own, which its
// history line names; the other item's file is never touched. In either
// engine, with and without a validator.
struct BesideSplitCase {
    const char* name;
    bool etag;
    // The third segment's first answer is cut half way: it starts again.
    bool cut;
};

const BesideSplitCase kBesideSplitCases[] = {
    {"WithoutValidators", false, false},
    {"WithAValidator", true, false},
    {"ASegmentCutAndStartedAgain", true, true},
};

void PrintTo(const BesideSplitCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitBesideAnotherItemsSplit
    : public DownloadWindowEngine,
      public ::testing::WithParamInterface<std::tuple<bool, BesideSplitCase>> {};

TEST_P(SplitBesideAnotherItemsSplit, JoinsFromTheFolderItsSegmentsBeganIn) {
    const bool curl = std::get<0>(GetParam());
    const BesideSplitCase& row = std::get<1>(GetParam());
    w->CheckBox2().SetValue(curl);
    pref->Retry = row.cut ? 2 : 0;
    const std::string other = OwnFile::KeyOf("http://elsewhere.test/split.bin");
    const rt::FolderItem othersSegments(folder() + "/~split.bin");
    ASSERT_TRUE(std::filesystem::create_directories(othersSegments.Path()));
    ASSERT_TRUE(OwnFile::Begin(othersSegments, other, NameSafety::SegmentFolderName("split.bin")));
    const std::string othersFile = bm::test::testBytes(1000, 77);

    const std::size_t size = kOwnFolderSize;
    const std::string file = bm::test::testBytes(size, 9);
    const std::string cutRange =
        "bytes=" + std::to_string(static_cast<long long>(SegmentPlan::For(size).first[2])) + "-";
    ScriptedServer server;
    const ServerCase ranged = bm::test::RangedFile(size, 9);
    ServerCase c = ranged;
    auto cut = std::make_shared<std::atomic<bool>>(!row.cut);
    c.respond = [ranged, row, cut, cutRange](const std::string& request) {
        std::vector<std::string> reply = ranged.respond(request);
        std::string& answer = reply.front();
        if (row.etag)
            answer.insert(answer.find("\r\n") + 2, "ETag: \"v1\"\r\n");
        const std::string range = bm::test::HeaderOf(request, "Range");
        if (range.starts_with(cutRange) && !cut->exchange(true))
            answer.resize(answer.size() - 50000);
        // A segment's answer: its head and first bytes, then the rest.
        if (request.starts_with("GET ") && range.starts_with("bytes=") && range != "bytes=0-" &&
            range != "bytes=10240-") {
            const std::size_t split = answer.find("\r\n\r\n") + 4 + 1000;
            reply = {answer.substr(0, split), answer.substr(split)};
        }
        return reply;
    };
    // The rest of every segment's answer waits until all five segments have
    // their files, that is until each has chosen its folder; then the other
    // item's join is done.
    auto joined = std::make_shared<std::atomic<bool>>(false);
    const std::string base = folder();
    c.holdRestWhile = [joined, base, other, othersFile] {
        if (!*joined) {
            for (int i = 0; i <= 4; ++i)
                if (!std::filesystem::exists(base + "/~split1.bin/segment" + std::to_string(i)))
                    return true;
            const rt::FolderItem joinedFile(base + "/split.bin");
            bm::test::writeFileBytes(joinedFile.Path().string(), othersFile);
            OwnFile::Begin(joinedFile, other, "split.bin");
            OwnFile::Finished(joinedFile, other);
            OwnFile::RemoveFolder(rt::FolderItem(base + "/~split.bin"));
            *joined = true;
        }
        return false;
    };
    server.setRoute("/split.bin", c);
    ASSERT_TRUE(run("http://127.0.0.1:" + std::to_string(server.port()) + "/split.bin"))
        << w->StaticText4().Text();

    ASSERT_TRUE(*joined) << "not split";
    ASSERT_TRUE(*cut) << "the segment was not cut";
    EXPECT_EQ(bm::test::FileNamesIn(folder()),
              (std::vector<std::string>{"split.bin", "split1.bin"}));
    EXPECT_TRUE(readFileBytes(folder() + "/split.bin") == othersFile) << "the other's file";
    EXPECT_TRUE(readFileBytes(folder() + "/split1.bin") == file) << "not the file whole";
    const std::string lines = history();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_NE(lines.find("\tOK\tsplit1.bin\t"), std::string::npos) << lines;
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, SplitBesideAnotherItemsSplit,
                         ::testing::Combine(::testing::Values(false, true),
                                            ::testing::ValuesIn(kBesideSplitCases)),
                         [](const auto& info) {
                             return inEngine(info, std::get<1>(info.param).name);
                         });

// One item's file through the single-download window, in either engine,
// split or over one connection, under each same-name policy, with the user's
// file already there (the file's first bytes, as a download begun earlier
// leaves them), a redirect of every request, a connection cut half way
// through the first transfer's body and a retry, a part this program began
// for another version than the server's (its version note says so), the
// file already whole on disk (same version), a stop of the window's button
// while the transfer is held half way and a start again (with the user's
// file there too, except under "don't download", where no transfer begins
// that could be stopped), or the name held by another download of this
// program (a claim, as a slot of the multi-download window holds it). After
// each row: the item's own whole file under the name its policy gives and
// one "OK" line naming it, or, skipped under "don't download", no history
// line; the user's file intact unless the policy continues or replaces it;
// nothing else left in the folder (no numbered, written-aside or segment
// file). A stopped transfer, a single file or a segment in either engine, is
// continued from where it stopped.
// A name another download holds is never written by this item, split or
// not: it takes the numbered name under 0, 2 and 3, and is skipped under 1.
enum class SingleEvent {
    None,
    UserFile,
    Redirect,
    CutAndRetry,
    UserFileCutAndRetry,
    OtherVersion,
    AlreadyWhole,
    StopAndStart,
    UserFileStopAndStart,
    SameNameInAnotherWindow,
};

struct SingleOwnFileRow {
    const char* name;
    SingleEvent event;
    int policy;
    // The file the item ends with, "" when it is skipped.
    const char* written;
    bool userFileKept;
};

const SingleOwnFileRow kSingleOwnFileRows[] = {
    {"NonePolicy0", SingleEvent::None, 0, "f.bin", false},
    {"NonePolicy2", SingleEvent::None, 2, "f.bin", false},
    {"NonePolicy3", SingleEvent::None, 3, "f.bin", false},
    {"RedirectPolicy0", SingleEvent::Redirect, 0, "f.bin", false},
    {"RedirectPolicy2", SingleEvent::Redirect, 2, "f.bin", false},
    {"RedirectPolicy3", SingleEvent::Redirect, 3, "f.bin", false},
    {"UserFilePolicy0", SingleEvent::UserFile, 0, "f.bin", false},
    {"UserFilePolicy1", SingleEvent::UserFile, 1, "", true},
    {"UserFilePolicy2", SingleEvent::UserFile, 2, "f.bin", false},
    {"UserFilePolicy3", SingleEvent::UserFile, 3, "f1.bin", true},
    {"CutAndRetryPolicy0", SingleEvent::CutAndRetry, 0, "f.bin", false},
    {"CutAndRetryPolicy2", SingleEvent::CutAndRetry, 2, "f.bin", false},
    {"CutAndRetryPolicy3", SingleEvent::CutAndRetry, 3, "f.bin", false},
    {"UserFileCutAndRetryPolicy0", SingleEvent::UserFileCutAndRetry, 0, "f.bin", false},
    {"UserFileCutAndRetryPolicy2", SingleEvent::UserFileCutAndRetry, 2, "f.bin", false},
    {"UserFileCutAndRetryPolicy3", SingleEvent::UserFileCutAndRetry, 3, "f1.bin", true},
    // Noted with another version and no item (an older release's file, a
    // copy): the user's, never written over in place under the resuming
    // policy.
    {"OtherVersionPolicy0", SingleEvent::OtherVersion, 0, "f1.bin", true},
    {"OtherVersionPolicy1", SingleEvent::OtherVersion, 1, "", true},
    {"OtherVersionPolicy2", SingleEvent::OtherVersion, 2, "f.bin", false},
    {"OtherVersionPolicy3", SingleEvent::OtherVersion, 3, "f1.bin", true},
    {"AlreadyWholePolicy0", SingleEvent::AlreadyWhole, 0, "f.bin", true},
    {"AlreadyWholePolicy1", SingleEvent::AlreadyWhole, 1, "", true},
    {"AlreadyWholePolicy2", SingleEvent::AlreadyWhole, 2, "f.bin", true},
    {"AlreadyWholePolicy3", SingleEvent::AlreadyWhole, 3, "f1.bin", true},
    {"StopAndStartPolicy0", SingleEvent::StopAndStart, 0, "f.bin", false},
    {"StopAndStartPolicy1", SingleEvent::StopAndStart, 1, "f.bin", false},
    {"StopAndStartPolicy2", SingleEvent::StopAndStart, 2, "f.bin", false},
    {"StopAndStartPolicy3", SingleEvent::StopAndStart, 3, "f.bin", false},
    {"UserFileStopAndStartPolicy0", SingleEvent::UserFileStopAndStart, 0, "f.bin", false},
    {"UserFileStopAndStartPolicy2", SingleEvent::UserFileStopAndStart, 2, "f.bin", false},
    {"UserFileStopAndStartPolicy3", SingleEvent::UserFileStopAndStart, 3, "f1.bin", true},
    {"SameNameInAnotherWindowPolicy0", SingleEvent::SameNameInAnotherWindow, 0, "f1.bin", true},
    {"SameNameInAnotherWindowPolicy1", SingleEvent::SameNameInAnotherWindow, 1, "", true},
    {"SameNameInAnotherWindowPolicy2", SingleEvent::SameNameInAnotherWindow, 2, "f1.bin", true},
    {"SameNameInAnotherWindowPolicy3", SingleEvent::SameNameInAnotherWindow, 3, "f1.bin", true},
};

void PrintTo(const SingleOwnFileRow& row, std::ostream* os) {
    *os << row.name;
}

class SingleOwnFile : public DownloadWindowEngine,
                      public ::testing::WithParamInterface<
                          std::tuple<bool /*curl*/, bool /*split*/, SingleOwnFileRow>> {};

TEST_P(SingleOwnFile, EndsWithItsOwnWholeFileAndNothingElse) {
    const bool curl = std::get<0>(GetParam());
    const bool split = std::get<1>(GetParam());
    const SingleOwnFileRow& row = std::get<2>(GetParam());
    const SingleEvent event = row.event;
    const bool userFile =
        event == SingleEvent::UserFile || event == SingleEvent::UserFileCutAndRetry ||
        event == SingleEvent::OtherVersion || event == SingleEvent::AlreadyWhole ||
        event == SingleEvent::SameNameInAnotherWindow || event == SingleEvent::UserFileStopAndStart;
    const bool cut = event == SingleEvent::CutAndRetry || event == SingleEvent::UserFileCutAndRetry;
    const bool versioned = event == SingleEvent::OtherVersion || event == SingleEvent::AlreadyWhole;
    const bool stop =
        event == SingleEvent::StopAndStart || event == SingleEvent::UserFileStopAndStart;
    w->CheckBox2().SetValue(curl);
    pref->Retry = cut ? 1 : 0;
    pref->ReTryTimerTicks = 0;
    pref->SameFileName = row.policy;
    // Small writes: a transfer held half way has its bytes on disk.
    if (stop)
        pref->DownloadBufferSize = 16;
    const std::size_t size = split ? 600000 : 200000;
    const std::string body =
        versioned ? bm::test::versionBytes(1, size) : bm::test::testBytes(size, 12);
    std::filesystem::create_directories(folder());
    // A part of another version holds other bytes than the server's file.
    const std::string userBytes = event == SingleEvent::OtherVersion ? bm::test::testBytes(5000, 99)
                                  : event == SingleEvent::AlreadyWhole ? body
                                                                       : body.substr(0, 5000);
    FileClaims::Claim other;
    if (userFile) {
        ASSERT_TRUE(bm::test::writeFileBytes(folder() + "/f.bin", userBytes));
    }
    if (versioned && !rt::FolderItem(folder() + "/f.bin")
                          .SetAttribute(BegunVersion::kAttribute,
                                        event == SingleEvent::OtherVersion ? "\"v0\"" : "\"v1\""))
        GTEST_SKIP() << "this file system keeps no extended attributes";
    if (event == SingleEvent::SameNameInAnotherWindow) {
        other = FileClaims::Take(rt::FolderItem(folder() + "/f.bin"));
        ASSERT_TRUE(other.Held());
    }
    ScriptedServer server;
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    const ServerCase file = bm::test::RangedFile(size, 12);
    ServerCase start = file;
    // The first answer after the probe's is cut half way through its body.
    auto answered = std::make_shared<std::atomic<int>>(0);
    // Every answer of a stopped row sends its head and its body's first
    // 50,000 bytes, then holds the rest until the window has been stopped;
    // in the socket engine 50,000 bytes past the overlap it compares with
    // the end of a part no strong version vouches for (the server names
    // none), so that the part is longer than that overlap.
    const std::size_t overlap = !curl ? static_cast<std::size_t>(OverlapProof::kBytes) : 0;
    const std::size_t kHeldAfter = overlap + 50000;
    auto held = std::make_shared<std::atomic<bool>>(stop);
    start.respond = [&, answered](const std::string& request) -> std::vector<std::string> {
        if (event == SingleEvent::Redirect)
            return {"HTTP/1.1 302 Found\r\nLocation: " + base +
                    "/store/f.bin\r\nContent-Length: 0\r\n\r\n"};
        std::vector<std::string> answer;
        if (versioned) {
            const bm::test::VersionedAnswer a = bm::test::versionedFileAnswer(request, 1, size);
            answer = {a.head, a.body};
        } else {
            answer = file.respond(request);
        }
        const bool cutThis = cut && (*answered)++ == 1;
        return bm::test::CutOrHeld(answer, cutThis, stop ? kHeldAfter : 0);
    };
    start.holdRestWhile = [held] {
        return held->load();
    };
    server.setRoute("/a/f.bin", start);
    server.setRoute("/store/f.bin", file);
    const std::string url = base + "/a/f.bin";
    // The parts a stopped transfer leaves: the five segments in their folder
    // (a part begun under the resuming policy is gone on with over one
    // connection), or the one file the item writes, beside the user's file
    // unless it continues it.
    const bool segments = split && !(userFile && row.policy == 0);
    const auto partsNow = [&] {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder(), ec)) {
            const std::string name = e.path().filename().string();
            if (!e.is_regular_file(ec))
                continue;
            if (segments ? name.starts_with("segment")
                         : e.path().parent_path() == folder() &&
                               !(userFile && row.policy != 0 && name == "f.bin"))
                out.push_back(e.path().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    std::vector<std::uintmax_t> begun;
    if (stop) {
        w->MP_ReadDownloadList(url, "", false);
        w->PushButton1().Push();
        ASSERT_TRUE(spinUntil(
            [&] {
                const std::vector<std::string> parts = partsNow();
                std::error_code ec;
                return parts.size() == (segments ? 5u : 1u) &&
                       std::all_of(parts.begin(), parts.end(), [&](const std::string& p) {
                           return std::filesystem::file_size(p, ec) >= overlap + 40000 && !ec;
                       });
            },
            30000))
            << w->StaticText4().Text();
        w->PushButton1().Push();
        ASSERT_FALSE(w->p_DownloadStartCheck);
        for (const std::string& p : partsNow())
            begun.push_back(std::filesystem::file_size(p));
        *held = false;
        w->PushButton1().Push();
        ASSERT_TRUE(spinUntil([&] { return idle(); }, 60000)) << w->StaticText4().Text();
    } else {
        ASSERT_TRUE(run(url)) << w->StaticText4().Text();
    }

    if (cut) {
        // The probe and the transfer (or its five segments), and a retry.
        EXPECT_GT(*answered, segments ? 6 : 2) << "nothing was tried again";
    }
    if (stop) {
        // What the server served after the start again: the first part goes
        // on from its end, in the socket engine from the overlap before it.
        const std::uintmax_t from = curl ? begun.front()
                                         : static_cast<std::uintmax_t>(OverlapProof::From(
                                               static_cast<std::int64_t>(begun.front())));
        EXPECT_TRUE(bm::test::AskedFrom(server.requests(), from))
            << "stopped at " << begun.front() << ": "
            << ::testing::PrintToString(server.requests());
    }
    bm::test::ExpectOwnFileEnding(folder(), history(),
                                  {.userFileKept = row.userFileKept,
                                   .userBytes = userBytes,
                                   .written = row.written,
                                   .body = body});
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, SingleOwnFile,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool(),
                                            ::testing::ValuesIn(kSingleOwnFileRows)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Curl" : "Socket") +
                                    (std::get<1>(info.param) ? "Split" : "Whole") +
                                    std::get<2>(info.param).name;
                         });

// A part the item's stop left, over one connection or as its five segments,
// is continued at the next start only as far as it is proven: a strong tag
// its notes name lets it go on from its end; with no version, a weak tag or
// a date only, each continue asks from the overlap before its end and
// compares it first, so a file changed under the same name (or none) is
// begun anew rather than spliced. Its one history line is "OK" for a file
// equal to the server's.
class SingleValidatorResume
    : public DownloadWindowEngine,
      public ::testing::WithParamInterface<std::tuple<bool /*split*/, bm::test::ValidatorRow>> {};

TEST_P(SingleValidatorResume, ContinuesOnlyWhatItHasProven) {
    const auto& [split, row] = GetParam();
    w->CheckBox2().SetValue(false);
    pref->Retry = 0;
    pref->ReTryTimerTicks = 0;
    pref->SameFileName = 0;
    // Small writes: a transfer held part way has its bytes on disk.
    pref->DownloadBufferSize = 16;
    w->MP_BunkatuCheck(split);
    std::filesystem::create_directories(folder());
    const std::size_t size = split ? 600000 : 200000;
    // Each answer of the first run sends its first bytes, past the overlap,
    // then holds the rest until the window has been stopped.
    const std::size_t heldAfter = OverlapProof::kBytes + 20000;
    auto version = std::make_shared<std::atomic<int>>(1);
    auto held = std::make_shared<std::atomic<bool>>(true);
    ServerCase file;
    file.respond = [kind = row.validator, size, heldAfter, version,
                    held](const std::string& request) {
        const bm::test::VersionedAnswer a =
            bm::test::ValidatorAnswer(request, kind, *version, size);
        if (*held && a.body.size() > heldAfter)
            return std::vector<std::string>{a.head + a.body.substr(0, heldAfter),
                                            a.body.substr(heldAfter)};
        return std::vector<std::string>{a.head + a.body};
    };
    file.holdRestWhile = [held] {
        return held->load();
    };
    ScriptedServer server;
    server.setDefaultCase(file);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/f.bin";
    const auto parts = [&] {
        std::vector<std::uintmax_t> sizes;
        std::error_code ec;
        for (int i = 0; i < (split ? 5 : 1); ++i) {
            const std::string path =
                split ? folder() + "/~f.bin/segment" + std::to_string(i) : folder() + "/f.bin";
            const std::uintmax_t n = std::filesystem::file_size(path, ec);
            if (ec)
                return std::vector<std::uintmax_t>{};
            sizes.push_back(n);
        }
        return sizes;
    };
    w->MP_ReadDownloadList(url, "", false);
    w->PushButton1().Push();
    ASSERT_TRUE(spinUntil(
        [&] {
            const std::vector<std::uintmax_t> now = parts();
            return !now.empty() && std::all_of(now.begin(), now.end(), [](std::uintmax_t n) {
                return n >= OverlapProof::kBytes + 8192;
            });
        },
        30000))
        << w->StaticText4().Text();
    w->PushButton1().Push();
    ASSERT_FALSE(w->p_DownloadStartCheck);
    // The first part: the file, or the first segment, which begins at byte 0.
    const std::uintmax_t begun = parts().front();
    const std::size_t firstRun = server.requests().size();
    if (row.changed)
        *version = 2;
    *held = false;
    w->PushButton1().Push();
    ASSERT_TRUE(spinUntil([&] { return idle(); }, 60000)) << w->StaticText4().Text();

    EXPECT_EQ(w->StaticText4().Text(), "ダウンロード完了");
    const std::vector<std::string> all = server.requests();
    const std::vector<std::string> again(all.begin() + static_cast<std::ptrdiff_t>(firstRun),
                                         all.end());
    const bool fromTheEnd = row.validator == bm::test::Validator::StrongTag && !row.changed;
    EXPECT_EQ(bm::test::AskedFrom(again, begun), fromTheEnd)
        << "stopped at " << begun << ": " << ::testing::PrintToString(again);
    if (bm::test::ComparedFirst(row.validator)) {
        const auto from =
            static_cast<std::uintmax_t>(OverlapProof::From(static_cast<std::int64_t>(begun)));
        EXPECT_TRUE(bm::test::AskedFrom(again, from))
            << "stopped at " << begun << ": " << ::testing::PrintToString(again);
    }
    bm::test::ExpectOwnFileEnding(folder(), history(),
                                  {.userFileKept = false,
                                   .userBytes = "",
                                   .written = "f.bin",
                                   .body = bm::test::versionBytes(*version, size)});
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, SingleValidatorResume,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::ValuesIn(bm::test::kValidatorRows)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Split" : "Whole") +
                                    std::get<1>(info.param).name;
                         });

// A file another download of this program writes now (here held by a claim,
// as a slot of the multi-download window holds it) is never replaced by this
// window's item under policy 2, split or not, in either engine: the item's
// file keeps the numbered name it was written under, and its "OK" line names
// that file.
class ReplacingAFileBeingWritten
    : public DownloadWindowEngine,
      public ::testing::WithParamInterface<std::tuple<bool /*curl*/, bool /*split*/>> {};

TEST_P(ReplacingAFileBeingWritten, LeavesItToItsWriter) {
    const auto& [curl, split] = GetParam();
    w->CheckBox2().SetValue(curl);
    pref->Retry = 0;
    pref->SameFileName = 2;
    const std::size_t size = split ? 600000 : 100000;
    const std::string body = bm::test::testBytes(size, 13);
    std::filesystem::create_directories(folder());
    ASSERT_TRUE(bm::test::writeFileBytes(folder() + "/f.bin", "another item's file"));
    FileClaims::Claim other = FileClaims::Take(rt::FolderItem(folder() + "/f.bin"));
    ASSERT_TRUE(other.Held());
    ScriptedServer server;
    server.setDefaultCase(bm::test::RangedFile(size, 13));
    ASSERT_TRUE(run("http://127.0.0.1:" + std::to_string(server.port()) + "/f.bin"))
        << w->StaticText4().Text();

    EXPECT_TRUE(readFileBytes(folder() + "/f.bin") == "another item's file")
        << "the file being written was replaced";
    EXPECT_TRUE(readFileBytes(folder() + "/f1.bin") == body) << "f1.bin is not the file whole";
    EXPECT_EQ(bm::test::FileNamesIn(folder()), (std::vector<std::string>{"f.bin", "f1.bin"}));
    EXPECT_NE(history().find("\tOK\tf1.bin\t"), std::string::npos) << history();
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, ReplacingAFileBeingWritten,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Curl" : "Socket") +
                                    (std::get<1>(info.param) ? "Split" : "Whole");
                         });

// Every numbered name taken (the search's bound lowered to three names, all
// of them on disk) where the policy needs one: numbering (3), writing aside
// to replace (2), or resuming a file another download writes now (0, held
// here by a claim as a slot of the multi-download window holds it). The item
// fails with one history line that names the cause, split or not, in either
// engine, and every file stays as it was.
using bm::test::kNoFreeNameRows;
using bm::test::NoFreeNameRow;

class NoFreeNumberedName : public DownloadWindowEngine,
                           public ::testing::WithParamInterface<
                               std::tuple<bool /*curl*/, bool /*split*/, NoFreeNameRow>> {
protected:
    void TearDown() override {
        NameSafety::SetNumberedNameLimitForTests(0);
        DownloadWindowEngine::TearDown();
    }
};

TEST_P(NoFreeNumberedName, FailsNamingTheCause) {
    const auto& [curl, split, row] = GetParam();
    w->CheckBox2().SetValue(curl);
    pref->Retry = 0;
    pref->SameFileName = row.policy;
    std::filesystem::create_directories(folder());
    NameSafety::SetNumberedNameLimitForTests(3);
    const std::vector<std::string> names{"f.bin", "f1.bin", "f2.bin", "f3.bin"};
    for (const std::string& name : names)
        ASSERT_TRUE(bm::test::writeFileBytes(folder() + "/" + name, "the user's " + name));
    FileClaims::Claim other;
    if (row.claimed) {
        other = FileClaims::Take(rt::FolderItem(folder() + "/f.bin"));
        ASSERT_TRUE(other.Held());
    }
    ScriptedServer server;
    server.setDefaultCase(bm::test::RangedFile(split ? 600000 : 100000, 14));
    ASSERT_TRUE(run("http://127.0.0.1:" + std::to_string(server.port()) + "/f.bin"))
        << w->StaticText4().Text();

    const std::string lines = history();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_NE(lines.find("\tError 同一ファイル存在\t"), std::string::npos) << lines;
    for (const std::string& name : names)
        EXPECT_EQ(readFileBytes(folder() + "/" + name), "the user's " + name);
    EXPECT_EQ(bm::test::FileNamesIn(folder()), names);
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, NoFreeNumberedName,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool(),
                                            ::testing::ValuesIn(kNoFreeNameRows)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Curl" : "Socket") +
                                    (std::get<1>(info.param) ? "Split" : "Whole") +
                                    std::get<2>(info.param).name;
                         });

// The second look before a split (from byte 10240) names the version the
// first one saw: a file changed in between is answered whole, is not split,
// and comes in one piece of one version.
TEST_F(DownloadWindowEngine, SecondLookAtAChangedFileNamesTheFirstVersion) {
    pref->BunkatsuMaeCheck = 1;
    ScriptedServer server;
    const std::string url = serveChangingFile(server);
    ASSERT_TRUE(run(url)) << w->StaticText4().Text();
    bool secondLook = false;
    for (const std::string& r : server.requests()) {
        if (r.find("\r\nRange: bytes=10240-\r\n") != std::string::npos) {
            secondLook = true;
            EXPECT_NE(r.find("\r\nIf-Range: \"v1\"\r\n"), std::string::npos) << r;
        } else {
            EXPECT_TRUE(r.find("\r\nRange: ") == std::string::npos ||
                        r.find("\r\nRange: bytes=0-\r\n") != std::string::npos)
                << "split after a changed second look: " << r;
        }
    }
    EXPECT_TRUE(secondLook);
    ASSERT_EQ(server.requests().size(), 3u);
    // The third answer (version 3) whole.
    EXPECT_TRUE(readFileBytes(folder() + "/changing.bin") == bm::test::versionBytes(3, 600000));
    EXPECT_NE(history().find("\tOK\tchanging.bin\t"), std::string::npos) << history();
}

// Segments that fail at every start are fetched again only a bounded number
// of times, each after the retry interval; then the item is given up.
TEST_F(DownloadWindowEngine, FailingSegmentsAreRestartedABoundedNumberOfTimes) {
    ScriptedServer server;
    ServerCase probe;
    probe.reply = {"HTTP/1.1 206 Partial Content\r\nContent-Length: 600000\r\n"
                   "Content-Range: bytes 0-599999/600000\r\n\r\n",
                   bm::test::testBytes(600000, 9)};
    server.enqueue(probe);
    ServerCase missing;
    missing.reply = {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"};
    server.setDefaultCase(missing);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/gone.bin";
    ASSERT_TRUE(run(url)) << w->StaticText4().Text();
    // The probe, and at most three starts of each segment.
    EXPECT_LE(server.connectionCount(), 16);
    EXPECT_GE(server.connectionCount(), 4);
    EXPECT_NE(
        myglobal::g_ErrorLog.find("Download Error - Segment(0)    " + url + "    404 Not Found"),
        std::string::npos)
        << myglobal::g_ErrorLog;
    EXPECT_NE(myglobal::g_ErrorLog.find("  Download Error - " + url + "    404 Not Found\r"),
              std::string::npos)
        << myglobal::g_ErrorLog;
    EXPECT_NE(history().find("\tError 404 Not Found\tgone.bin\t"), std::string::npos) << history();
    EXPECT_FALSE(rt::FolderItem(folder() + "/gone.bin").Exists());
}

// An address nothing here fetches is given up with its log lines; the queue
// does not stall on it. The intake refuses such a scheme, so it can only come
// typed into the current-URL field.
TEST_F(DownloadWindowEngine, AnItemThatStartsNothingIsLoggedAndSkipped) {
    w->EditField1().SetText("mms://127.0.0.1/stream");
    ASSERT_TRUE(run(nginx_->url("/small.bin"))) << w->StaticText4().Text();
    EXPECT_NE(myglobal::g_ErrorLog.find("Download Error - mms://127.0.0.1/stream    URL異常"),
              std::string::npos)
        << myglobal::g_ErrorLog;
    EXPECT_NE(history().find("\tError URL異常\t\tmms://127.0.0.1/stream\t"), std::string::npos)
        << history();
    EXPECT_EQ(bm::test::firstDifference(nginx_->root() + "/small.bin", folder() + "/small.bin"),
              -1);
}

// The join begins as the last segment ends, in either engine: no check tick
// is waited for while the segments are already whole on disk.
TEST_P(SplitDownload, TheJoinBeginsAsTheLastSegmentEnds) {
    w->CheckBox2().SetValue(GetParam());
    w->MP_ReadDownloadList(nginx_->url("/mid.bin"), "", false);
    w->PushButton1().Push();
    bool ticking = false;
    ASSERT_TRUE(spinUntil(
        [&] {
            ticking = ticking || w->SegmentCheckTimer().Mode() != rt::Timer::ModeOff;
            return idle();
        },
        60000))
        << w->StaticText4().Text();
    EXPECT_FALSE(ticking) << "the join waited for the check timer";
    EXPECT_EQ(bm::test::firstDifference(nginx_->root() + "/mid.bin", folder() + "/mid.bin"), -1);
}

// A stop or the window's close during the join, at each point the join
// passes: before the move nothing is moved, segment 0 keeps the segments
// appended so far and the others are left whole, and the next start puts the
// file together from them without asking the server for any segment again;
// once the file is moved the join is finished and logged all the same. The
// join is held at the point while the stop comes (a stop right after the
// move is queued at the move).
struct JoinCutCase {
    const char* name;
    FileJointThread::Point at;
    enum Cut { Stop, CloseWindow, StopOnceMoved } cut;
    // The time the join passes the point it is held at, and the segments
    // appended by then.
    int nth = 1;
    int appended = 0;
};

void PrintTo(const JoinCutCase& c, std::ostream* os) {
    *os << c.name;
}

const JoinCutCase kJoinCuts[] = {
    {"StopBeforeTheFirstAppend", FileJointThread::Point::Begin, JoinCutCase::Stop},
    {"StopAfterSegment1sAppend", FileJointThread::Point::SegmentAppended, JoinCutCase::Stop, 1, 1},
    {"StopAfterSegment2sAppend", FileJointThread::Point::SegmentAppended, JoinCutCase::Stop, 2, 2},
    {"StopAfterSegment3sAppend", FileJointThread::Point::SegmentAppended, JoinCutCase::Stop, 3, 3},
    {"StopAfterSegment4sAppend", FileJointThread::Point::SegmentAppended, JoinCutCase::Stop, 4, 4},
    {"StopAfterTheAppends", FileJointThread::Point::Appended, JoinCutCase::Stop, 1, 4},
    {"StopBeforeTheMove", FileJointThread::Point::Moving, JoinCutCase::Stop, 1, 4},
    {"WindowClosedAfterSegment2sAppend", FileJointThread::Point::SegmentAppended,
     JoinCutCase::CloseWindow, 2, 2},
    {"WindowClosedBeforeTheMove", FileJointThread::Point::Moving, JoinCutCase::CloseWindow, 1, 4},
    {"StopRightAfterTheMove", FileJointThread::Point::Moving, JoinCutCase::StopOnceMoved, 1, 4},
};

class JoinCut : public DownloadWindowEngine,
                public ::testing::WithParamInterface<std::tuple<bool, JoinCutCase>> {};

TEST_P(JoinCut, LeavesTheSegmentsForTheNextStartOrFinishesTheJoin) {
    const bool curl = std::get<0>(GetParam());
    const JoinCutCase& c = std::get<1>(GetParam());
    w->CheckBox2().SetValue(curl);
    const std::string url = nginx_->url("/mid.bin");
    std::function<void()> there;
    if (c.cut == JoinCutCase::StopOnceMoved)
        there = [this] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [this] { w->PushButton1().Push(); },
                Qt::QueuedConnection);
        };
    {
        bm::test::JoinPointHold hold(c.at, c.nth, there);
        w->MP_ReadDownloadList(url, "", false);
        w->PushButton1().Push();
        ASSERT_TRUE(spinUntil([&] { return hold.reached(); }, 60000)) << w->StaticText4().Text();
        if (c.cut == JoinCutCase::Stop)
            w->PushButton1().Push();
        if (c.cut == JoinCutCase::CloseWindow) {
            const auto life = w->Life();
            w->Close();
            ASSERT_TRUE(spinUntil([&] { return life.expired(); }));
            w = DownloadWindow::New();
            w->CheckBox2().SetValue(curl);
        }
        if (c.cut != JoinCutCase::CloseWindow) {
            ASSERT_TRUE(spinUntil([&] { return w->StaticText4().Text() == "中止"; }))
                << w->StaticText4().Text();
        }
    }
    if (c.cut == JoinCutCase::StopOnceMoved) {
        EXPECT_EQ(bm::test::firstDifference(nginx_->root() + "/mid.bin", folder() + "/mid.bin"),
                  -1);
        EXPECT_FALSE(rt::FolderItem(folder() + "/~mid.bin").Exists());
        const std::string h = history();
        EXPECT_NE(h.find("\tOK\tmid.bin\t" + url), std::string::npos) << h;
        EXPECT_EQ(h.find("\tOK\t"), h.rfind("\tOK\t")) << h;
        // The item is done: a start does not fetch it again.
        EXPECT_EQ(w->EditField1().Text(), "");
        ASSERT_TRUE(run(nginx_->url("/small.bin"))) << w->StaticText4().Text();
        EXPECT_FALSE(rt::FolderItem(folder() + "/mid1.bin").Exists());
        return;
    }
    EXPECT_FALSE(rt::FolderItem(folder() + "/mid.bin").Exists());
    EXPECT_EQ(history().find("\tOK\t"), std::string::npos) << history();
    const std::string file = readFileBytes(nginx_->root() + "/mid.bin");
    const SegmentPlan plan = SegmentPlan::For(static_cast<double>(file.size()));
    const auto held = static_cast<std::size_t>(plan.first[c.appended] + plan.length[c.appended]);
    EXPECT_TRUE(readFileBytes(folder() + "/~mid.bin/segment0") == file.substr(0, held))
        << "segment 0 does not hold the segments appended";
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(rt::FolderItem(folder() + "/~mid.bin/segment" + std::to_string(i)).Exists(),
                  i > c.appended)
            << "segment " << i;
    // The next start finishes the file, fetching no segment again (after a
    // stop the item stopped is queued again too, and finds its file whole
    // past its last byte).
    nginx_->clearAccessLog();
    ASSERT_TRUE(run(url)) << w->StaticText4().Text();
    EXPECT_EQ(bm::test::firstDifference(nginx_->root() + "/mid.bin", folder() + "/mid.bin"), -1);
    EXPECT_FALSE(rt::FolderItem(folder() + "/~mid.bin").Exists());
    EXPECT_NE(history().find("\tOK\tmid.bin\t" + url), std::string::npos) << history();
    std::vector<std::string> asked;
    for (const std::string& r : ranges("/mid.bin"))
        if (!r.empty() && r != "bytes=0-" && r != "bytes=10240-" &&
            r != "bytes=" + std::to_string(file.size()) + "-")
            asked.push_back(r);
    EXPECT_TRUE(asked.empty()) << asked.size() << " segments asked for again, first "
                               << (asked.empty() ? "" : asked.front());
}

// What a join cut off by the program's end leaves (no stop took its appends
// back): segment 0 holding part of the appends with the other segments
// beside it, or, as an older join left it, the whole file with the others
// gone. The next start cuts segment 0 back to its range and finishes the
// file.
class CutOffJoin : public DownloadWindowEngine,
                   public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(CutOffJoin, IsFinishedByTheNextStart) {
    const bool curl = std::get<0>(GetParam());
    const bool othersGone = std::get<1>(GetParam());
    w->CheckBox2().SetValue(curl);
    const std::string file = readFileBytes(nginx_->root() + "/mid.bin");
    const SegmentPlan plan = SegmentPlan::For(static_cast<double>(file.size()));
    const std::string segments = folder() + "/~mid.bin";
    std::filesystem::create_directories(segments);
    const auto end2 = static_cast<std::size_t>(plan.first[2] + plan.length[2] / 2);
    ASSERT_TRUE(
        bm::test::writeFileBytes(segments + "/segment0", othersGone ? file : file.substr(0, end2)));
    for (int i = 1; i < 5 && !othersGone; ++i)
        ASSERT_TRUE(
            bm::test::writeFileBytes(segments + "/segment" + std::to_string(i),
                                     file.substr(static_cast<std::size_t>(plan.first[i]),
                                                 static_cast<std::size_t>(plan.length[i]))));
    const std::string url = nginx_->url("/mid.bin");
    // As the item's segments engines began them.
    ASSERT_TRUE(bm::test::NoteAsItemsSegments(segments, url, "mid.bin"));
    ASSERT_TRUE(run(url)) << w->StaticText4().Text();
    EXPECT_EQ(bm::test::firstDifference(nginx_->root() + "/mid.bin", folder() + "/mid.bin"), -1);
    EXPECT_FALSE(rt::FolderItem(segments).Exists());
    EXPECT_NE(history().find("\tOK\tmid.bin\t" + url), std::string::npos) << history();
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, CutOffJoin,
                         ::testing::Combine(::testing::Values(false, true),
                                            ::testing::Values(false, true)),
                         [](const auto& info) {
                             return inEngine(info, std::get<1>(info.param)
                                                       ? "WholeFileInSegmentZero"
                                                       : "PartOfTheAppends");
                         });

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, JoinCut,
                         ::testing::Combine(::testing::Values(false, true),
                                            ::testing::ValuesIn(kJoinCuts)),
                         [](const auto& info) {
                             return inEngine(info, std::get<1>(info.param).name);
                         });

// ------------------------------------------------------------ start and stop

TEST_F(DownloadWindowEngine, TheButtonStartsAndStopsAndTheSplitBoxSwitchesSplitting) {
    w->CheckBox1().SetValue(false);
    EXPECT_EQ(w->p_bunkatuDL, 1);
    w->CheckBox1().SetValue(true);
    EXPECT_EQ(w->p_bunkatuDL, 0);
    EXPECT_TRUE(w->PushButton1().Enabled());
    EXPECT_TRUE(w->CheckBox1().Enabled());
    const std::string url = nginx_->url("/slow/small.bin");
    w->MP_ReadDownloadList(url, "", false);
    w->PushButton1().Push();
    ASSERT_TRUE(spinUntil([&] { return w->StaticText5().Text() == "small.bin"; }));
    EXPECT_EQ(w->PushButton1().Caption(), "中止");
    EXPECT_TRUE(w->p_DownloadStartCheck);
    w->PushButton1().Push();
    EXPECT_EQ(w->StaticText4().Text(), "中止");
    EXPECT_EQ(w->PushButton1().Caption(), "ダウンロード");
    EXPECT_FALSE(w->p_DownloadStartCheck);
    EXPECT_EQ(w->EditField1().Text(), url) << "a stop keeps the current item";
    // Started again, the item runs to its end.
    ASSERT_TRUE(spinUntil(
        [&] {
            if (!w->p_DownloadStartCheck && w->StaticText4().Text() == "中止")
                w->PushButton1().Push();
            return idle();
        },
        20000));
    EXPECT_EQ(bm::test::firstDifference(nginx_->root() + "/small.bin", folder() + "/small.bin"),
              -1);
}

// The end status counts the items of the run that failed; a run where every
// item completed ends with "ダウンロード完了". The name shown is that of the
// last file saved, and is cleared by an item that failed after it.
TEST_F(DownloadWindowEngine, TheEndStatusCountsTheFailedItems) {
    pref->Retry = 0;
    pref->SameFileName = 3;
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        const char* status;
        const char* shownName;
    };
    for (const Case& c : {Case{"AllGood", {"/small.bin"}, "ダウンロード完了", "small.bin"},
                          Case{"OneOfTwoFailed",
                               {"/small.bin", "/missing.bin"},
                               "ダウンロード終了（エラー 1件）",
                               ""},
                          Case{"TwoFailedThenOneGood",
                               {"/missing.bin", "/forbidden.bin", "/small.bin"},
                               "ダウンロード終了（エラー 2件）",
                               "small2.bin"}}) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (const std::string& p : c.paths)
            text += (text.empty() ? "" : "\r") + nginx_->url(p);
        ASSERT_TRUE(run(text)) << w->StaticText4().Text();
        EXPECT_EQ(w->StaticText4().Text(), c.status);
        EXPECT_EQ(w->StaticText5().Text(), c.shownName);
        // A new run counts afresh.
        statuses.clear();
    }
}

// A file already whole on disk under policy 0 ends its item complete without
// a second copy, whether it would be split or not, in either engine. One
// begun for another version than the server's, though as long, is no whole
// file: it is fetched again and written anew (the joined file takes its
// place), never joined beside it under a numbered name.
struct WholeOnDiskCase {
    const char* name;
    // mid.bin is split, small.bin (below the split size) is not.
    const char* file;
    bool curl;
    bool otherVersion;
};

const WholeOnDiskCase kWholeOnDisk[] = {
    {"SplitSizeSocket", "mid", false, false},          {"SplitSizeCurl", "mid", true, false},
    {"OneConnectionSocket", "small", false, false},    {"OneConnectionCurl", "small", true, false},
    {"SplitSizeOfAnotherVersion", "mid", false, true},
};

class WholeOnDisk : public DownloadWindowEngine,
                    public ::testing::WithParamInterface<WholeOnDiskCase> {};

TEST_P(WholeOnDisk, IsCompleteWithoutASecondCopy) {
    const WholeOnDiskCase& c = GetParam();
    pref->SameFileName = 0;
    w->CheckBox2().SetValue(c.curl);
    w->MP_BunkatuCheck(true);
    const std::string name = std::string(c.file) + ".bin";
    const std::string numbered = folder() + "/" + c.file + "1.bin";
    std::filesystem::create_directories(folder());
    std::filesystem::copy_file(nginx_->root() + "/" + name, folder() + "/" + name);
    if (c.otherVersion &&
        !rt::FolderItem(folder() + "/" + name).SetAttribute(BegunVersion::kAttribute, "\"old\""))
        GTEST_SKIP() << "this file system keeps no extended attributes";
    const std::string url = nginx_->url("/" + name);
    ASSERT_TRUE(run(url)) << w->StaticText4().Text();

    EXPECT_EQ(w->StaticText4().Text(), "ダウンロード完了");
    EXPECT_EQ(bm::test::firstDifference(nginx_->root() + "/" + name, folder() + "/" + name), -1);
    const std::vector<std::string> line = bm::test::HistoryLineOf(history(), url);
    ASSERT_GE(line.size(), 3u) << history();
    EXPECT_EQ(line[1], "OK");
    EXPECT_EQ(line[2], name);
    EXPECT_FALSE(rt::FolderItem(numbered).Exists());
    EXPECT_EQ(w->StaticText5().Text(), name) << "the name of the file complete";
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, WholeOnDisk, ::testing::ValuesIn(kWholeOnDisk),
                         [](const auto& info) { return std::string(info.param.name); });

// Policy 1 over a file already there: the item ends as the user chose, the
// file untouched, and neither the status nor the logs count it as a failure;
// in either engine, with the split probe or without. The URL that really
// fails is the one error counted.
class SkippedSameName
    : public DownloadWindowEngine,
      public ::testing::WithParamInterface<std::tuple<bool /*curl*/, bool /*split*/>> {};

TEST_P(SkippedSameName, IsNoError) {
    const auto& [curl, split] = GetParam();
    pref->Retry = 0;
    pref->SameFileName = 1;
    w->CheckBox2().SetValue(curl);
    w->MP_BunkatuCheck(split);
    std::filesystem::create_directories(folder());
    ASSERT_TRUE(bm::test::writeFileBytes(folder() + "/small.bin", "old file"));
    const std::string skipped = nginx_->url("/small.bin");
    ASSERT_TRUE(run(skipped + "\r" + nginx_->url("/missing.bin"))) << w->StaticText4().Text();

    EXPECT_EQ(w->StaticText4().Text(), "ダウンロード終了（エラー 1件）");
    EXPECT_EQ(readFileBytes(folder() + "/small.bin"), "old file");
    EXPECT_FALSE(rt::FolderItem(folder() + "/small1.bin").Exists());
    const std::vector<std::string> line = bm::test::HistoryLineOf(history(), skipped);
    EXPECT_FALSE(line.size() >= 2 && line[1].starts_with("Error")) << history();
    EXPECT_EQ(myglobal::g_ErrorLog.find(skipped), std::string::npos) << myglobal::g_ErrorLog;
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, SkippedSameName,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Curl" : "Socket") +
                                    (std::get<1>(info.param) ? "Probed" : "Unprobed");
                         });

// Policy 0 over the item's own file already there that was begun for
// another version (a part of the server's present file would be continued):
// the split download writes it anew, the joined file taking its place once
// whole, and the window shows the name the file is saved under.
TEST_F(DownloadWindowEngine, TheNameShownIsTheNameSaved) {
    pref->SameFileName = 0;
    std::filesystem::create_directories(folder());
    ASSERT_TRUE(bm::test::writeFileBytes(folder() + "/mid.bin", "old file"));
    if (!rt::FolderItem(folder() + "/mid.bin")
             .SetAttribute(BegunVersion::kAttribute, "\"an older version\""))
        GTEST_SKIP() << "this file system keeps no extended attributes";
    ASSERT_TRUE(OwnFile::Begin(rt::FolderItem(folder() + "/mid.bin"),
                               OwnFile::KeyOf(nginx_->url("/mid.bin")), "mid.bin"));
    ASSERT_TRUE(run(nginx_->url("/mid.bin"))) << w->StaticText4().Text();
    EXPECT_EQ(bm::test::firstDifference(nginx_->root() + "/mid.bin", folder() + "/mid.bin"), -1);
    EXPECT_EQ(bm::test::FileNamesIn(folder()), std::vector<std::string>{"mid.bin"});
    EXPECT_EQ(w->StaticText5().Text(), "mid.bin");
    EXPECT_NE(history().find("\tOK\tmid.bin\t"), std::string::npos) << history();
}

// Policy 2 over one connection: the finished file takes the old one's place
// only after the socket has written its comment and set its date, so both
// stay with the file.
TEST_F(DownloadWindowEngine, ReplacingKeepsTheSocketsFinishing) {
    pref->SameFileName = 2;
    pref->FileComment = 1;
    pref->ModifiedDate = 1;
    const std::string served = nginx_->root() + "/dated.bin";
    ASSERT_TRUE(bm::test::writeFileBytes(served, bm::test::testBytes(20000, 4)));
    const rt::FolderItem::Date when = std::chrono::floor<std::chrono::seconds>(
        std::chrono::system_clock::now() - std::chrono::hours(24 * 400));
    ASSERT_TRUE(rt::FolderItem(served).SetModificationDate(when));
    std::filesystem::create_directories(folder());
    ASSERT_TRUE(bm::test::writeFileBytes(folder() + "/dated.bin", "old file"));
    const bool comments = rt::FolderItem(folder() + "/dated.bin").SetComment("probe");
    const std::string url = nginx_->url("/dated.bin");
    ASSERT_TRUE(run(url)) << w->StaticText4().Text();
    const rt::FolderItem saved(folder() + "/dated.bin");
    EXPECT_EQ(bm::test::firstDifference(served, saved.Path().string()), -1);
    EXPECT_FALSE(rt::FolderItem(folder() + "/dated1.bin").Exists());
    const auto seconds = [](auto t) {
        return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    };
    EXPECT_EQ(seconds(saved.ModificationDate()), seconds(when));
    if (comments) {
        EXPECT_EQ(saved.Comment(), url);
    }
    EXPECT_EQ(myglobal::g_ErrorLog.find("Comment write Error"), std::string::npos)
        << myglobal::g_ErrorLog;
    EXPECT_EQ(w->StaticText5().Text(), "dated.bin");
}

// ------------------------------------------------------ same-name policies

// Policy 2 keeps the user's file until the new one is whole, on every way an
// item goes over one connection: without the probe (splitting off, a form
// body, the restart after the probe's first 403) and after it, in either
// engine. A server that always stops half way makes the item fail: the old
// file stays as it was, and no part is left under a numbered name.
struct KeptFileCase {
    const char* name;
    bool curl;
    bool split;
    bool formBody;
    bool forbiddenFirst;
};

void PrintTo(const KeptFileCase& c, std::ostream* os) {
    *os << c.name;
}

const KeptFileCase kKeptFiles[] = {
    {"SocketUnprobed", false, false, false, false},
    {"CurlUnprobed", true, false, false, false},
    {"SocketProbed", false, true, false, false},
    {"CurlProbed", true, true, false, false},
    {"SocketFormBody", false, true, true, false},
    {"CurlFormBody", true, true, true, false},
    {"SocketAfterTheProbes403", false, true, false, true},
    {"CurlAfterTheProbes403", true, true, false, true},
};

class ReplacedFile : public DownloadWindowEngine,
                     public ::testing::WithParamInterface<KeptFileCase> {};

TEST_P(ReplacedFile, StaysUntilTheNewOneIsWhole) {
    const KeptFileCase& c = GetParam();
    pref->SameFileName = 2;
    pref->Retry = 1;
    w->CheckBox2().SetValue(c.curl);
    w->MP_BunkatuCheck(c.split);
    ASSERT_TRUE(rt::FolderItem(folder()).CreateAsFolder());
    ASSERT_TRUE(bm::test::writeFileBytes(folder() + "/f.bin", "old file"));
    ScriptedServer server;
    if (c.forbiddenFirst) {
        ServerCase forbidden;
        forbidden.reply = {"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"};
        server.enqueue(forbidden);
    }
    server.setDefaultCase(bm::test::ClosesHalfWay());
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/f.bin";
    w->MP_ReadDownloadList(url, "", false);
    if (c.formBody)
        w->p_ListInfo->SetValue(w->p_StageIndex + "#23", "a=1");
    w->PushButton1().Push();
    ASSERT_TRUE(spinUntil([&] { return idle(); }, 60000)) << w->StaticText4().Text();

    EXPECT_TRUE(readFileBytes(folder() + "/f.bin") == "old file") << "the old file was changed";
    EXPECT_EQ(bm::test::FileNamesIn(folder()), std::vector<std::string>{"f.bin"});
    EXPECT_EQ(w->StaticText4().Text(), "ダウンロード終了（エラー 1件）");
    if (c.formBody) {
        const std::vector<std::string> requests = server.requests();
        EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const std::string& r) {
            return r.starts_with("POST ") && r.ends_with("\r\n\r\na=1");
        })) << ::testing::PrintToString(requests);
    }
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, ReplacedFile, ::testing::ValuesIn(kKeptFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// The settings' proxy switched on and leading to none (an empty choice, or
// "ランダム" with no proxy list): the item fails, with either engine, probed
// or not; the probe, the download and the segments never go to the site
// directly in the proxy's place.
struct LeadsNowhereCase {
    const char* name;
    std::string choice;
    bool curl;
    bool split;
};

const LeadsNowhereCase kLeadsNowhere[] = {
    {"RandomWithoutAListSocket", "ランダム", false, false},
    {"RandomWithoutAListSocketProbed", "ランダム", false, true},
    {"RandomWithoutAListCurl", "ランダム", true, false},
    {"RandomWithoutAListCurlProbed", "ランダム", true, true},
    {"EmptyChoiceSocket", "", false, false},
    {"EmptyChoiceCurlProbed", "", true, true},
};

class ProxyLeadingNowhere : public DownloadWindowEngine,
                            public ::testing::WithParamInterface<LeadsNowhereCase> {};

TEST_P(ProxyLeadingNowhere, FailsTheItemAndNeverGoesDirect) {
    const LeadsNowhereCase& c = GetParam();
    pref->ProxyCheck = 1;
    pref->Proxy = c.choice;
    pref->Retry = 0;
    w->CheckBox2().SetValue(c.curl);
    w->MP_BunkatuCheck(c.split);
    ScriptedServer server;
    ServerCase ok;
    ok.reply = {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"};
    server.setDefaultCase(ok);

    ASSERT_TRUE(run("http://127.0.0.1:" + std::to_string(server.port()) + "/f.bin"))
        << w->StaticText4().Text();

    EXPECT_EQ(w->StaticText4().Text(), "ダウンロード終了（エラー 1件）");
    EXPECT_EQ(server.connectionCount(), 0) << "went to the site directly";
    EXPECT_FALSE(rt::FolderItem(folder() + "/f.bin").Exists());
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, ProxyLeadingNowhere,
                         ::testing::ValuesIn(kLeadsNowhere),
                         [](const auto& info) { return std::string(info.param.name); });

// A retry goes on with the item's own file rather than treat it as a file
// that was there before: policy 2 replaces the old file with the whole new
// one, policy 3 finishes its numbered file; no other file is left, in either
// engine, with the probe or without.
class OwnFileRetried : public DownloadWindowEngine,
                       public ::testing::WithParamInterface<
                           std::tuple<int /*policy*/, bool /*curl*/, bool /*split*/>> {};

TEST_P(OwnFileRetried, GoesOnWithTheItemsOwnFile) {
    const auto& [policy, curl, split] = GetParam();
    pref->SameFileName = policy;
    pref->Retry = 1;
    w->CheckBox2().SetValue(curl);
    w->MP_BunkatuCheck(split);
    ASSERT_TRUE(rt::FolderItem(folder()).CreateAsFolder());
    ASSERT_TRUE(bm::test::writeFileBytes(folder() + "/g.bin", "old file"));
    ScriptedServer server;
    server.setDefaultCase(bm::test::HalfWayThenTheRest(false));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/g.bin";
    ASSERT_TRUE(run(url)) << w->StaticText4().Text();

    EXPECT_TRUE(shown("Socket Error /リトライ1/1"));
    EXPECT_EQ(w->StaticText4().Text(), "ダウンロード完了");
    const std::string body = bm::test::HalfWayBody();
    if (policy == 2) {
        EXPECT_TRUE(readFileBytes(folder() + "/g.bin") == body);
        EXPECT_EQ(bm::test::FileNamesIn(folder()), std::vector<std::string>{"g.bin"});
        EXPECT_EQ(w->StaticText5().Text(), "g.bin");
    } else {
        EXPECT_TRUE(readFileBytes(folder() + "/g.bin") == "old file") << "the old file was changed";
        EXPECT_TRUE(readFileBytes(folder() + "/g1.bin") == body);
        EXPECT_EQ(bm::test::FileNamesIn(folder()), (std::vector<std::string>{"g.bin", "g1.bin"}));
    }
    // The retry asked for the rest of its part, the socket engine from the
    // overlap before its end: the server names no version.
    const std::uintmax_t from =
        curl ? bm::test::kHalfWayCut
             : static_cast<std::uintmax_t>(OverlapProof::From(bm::test::kHalfWayCut));
    EXPECT_TRUE(bm::test::AskedFrom(server.requests(), from))
        << ::testing::PrintToString(server.requests());
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, OwnFileRetried,
                         ::testing::Combine(::testing::Values(2, 3), ::testing::Bool(),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return "Policy" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "Curl" : "Socket") +
                                    (std::get<2>(info.param) ? "Probed" : "Unprobed");
                         });

// Stopped with part of the new file on disk and started again, an item
// under policy 2 goes on with that part and then replaces the old file.
class StoppedReplacement : public DownloadWindowEngine,
                           public ::testing::WithParamInterface<bool /*curl*/> {};

TEST_P(StoppedReplacement, GoesOnWithItsPartAfterAStop) {
    pref->SameFileName = 2;
    // Small writes: the part is on disk while the server is silent.
    pref->DownloadBufferSize = 16;
    w->CheckBox2().SetValue(GetParam());
    w->MP_BunkatuCheck(true);
    ASSERT_TRUE(rt::FolderItem(folder()).CreateAsFolder());
    ASSERT_TRUE(bm::test::writeFileBytes(folder() + "/h.bin", "old file"));
    ScriptedServer server;
    server.setDefaultCase(bm::test::HalfWayThenTheRest(true));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/h.bin";
    w->MP_ReadDownloadList(url, "", false);
    w->PushButton1().Push();
    ASSERT_TRUE(spinUntil([&] { return bm::test::LargestFileIn(folder()) >= 49152; }, 30000));
    w->PushButton1().Push();
    ASSERT_FALSE(w->p_DownloadStartCheck);
    w->PushButton1().Push();
    ASSERT_TRUE(spinUntil([&] { return idle(); }, 60000)) << w->StaticText4().Text();

    EXPECT_EQ(w->StaticText4().Text(), "ダウンロード完了");
    EXPECT_TRUE(readFileBytes(folder() + "/h.bin") == bm::test::HalfWayBody());
    EXPECT_EQ(bm::test::FileNamesIn(folder()), std::vector<std::string>{"h.bin"});
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, StoppedReplacement, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Curl" : "Socket"; });

// The item's own same-name policy holds over the settings' on every path of
// the window: the probe that decides on a split download, the segments, the
// join and the connection alone. A file big enough to be split, with a file
// of the same name already there.
using bm::test::kOwnPolicies;
using bm::test::OwnPolicyCase;

class ItemOwnPolicy : public DownloadWindowEngine,
                      public ::testing::WithParamInterface<OwnPolicyCase> {};

TEST_P(ItemOwnPolicy, HoldsOverTheSettings) {
    const OwnPolicyCase& c = GetParam();
    pref->SameFileName = c.outer;
    w->CheckBox2().SetValue(c.curl);
    w->MP_BunkatuCheck(true);
    ASSERT_TRUE(rt::FolderItem(folder()).CreateAsFolder());
    ASSERT_TRUE(bm::test::writeFileBytes(folder() + "/p.bin", "the user's file"));
    const std::string body = bm::test::testBytes(600000, 31);
    ScriptedServer server;
    ServerCase ranged;
    ranged.respond = [body](const std::string& request) {
        const bm::test::VersionedAnswer a = bm::test::rangedAnswer(request, body);
        return std::vector<std::string>{a.head, a.body};
    };
    server.setDefaultCase(ranged);
    w->MP_ReadDownloadList("http://127.0.0.1:" + std::to_string(server.port()) + "/p.bin", "",
                           false);
    w->p_ListInfo->SetValue(w->p_StageIndex + "#22", std::to_string(c.item));
    w->PushButton1().Push();
    ASSERT_TRUE(spinUntil([&] { return idle(); }, 60000)) << w->StaticText4().Text();

    EXPECT_EQ(w->StaticText4().Text(), "ダウンロード完了");
    switch (c.result) {
    case OwnPolicyCase::Kept:
        EXPECT_TRUE(readFileBytes(folder() + "/p.bin") == "the user's file") << "replaced";
        EXPECT_EQ(bm::test::FileNamesIn(folder()), std::vector<std::string>{"p.bin"});
        break;
    case OwnPolicyCase::Replaced:
        EXPECT_TRUE(readFileBytes(folder() + "/p.bin") == body) << "the old file stayed";
        EXPECT_EQ(bm::test::FileNamesIn(folder()), std::vector<std::string>{"p.bin"});
        break;
    case OwnPolicyCase::Numbered:
        EXPECT_TRUE(readFileBytes(folder() + "/p.bin") == "the user's file") << "replaced";
        EXPECT_TRUE(readFileBytes(folder() + "/p1.bin") == body);
        EXPECT_EQ(bm::test::FileNamesIn(folder()), (std::vector<std::string>{"p.bin", "p1.bin"}));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, ItemOwnPolicy, ::testing::ValuesIn(kOwnPolicies),
                         [](const auto& info) { return std::string(info.param.name); });

// The version a file is continued for belongs to that file: an item whose
// first connection closes before any answer retries its own whole file with
// the version it holds, never with the version of the item before it. Were
// the earlier item's named, the server would send its whole file and the
// cut-off answer would leave the user's whole file half as long.
class VersionPerFile : public DownloadWindowEngine,
                       public ::testing::WithParamInterface<bool /*curl*/> {};

TEST_P(VersionPerFile, NothingCarriesToTheNextItem) {
    pref->SameFileName = 0;
    pref->Retry = 1;
    w->CheckBox2().SetValue(GetParam());
    w->MP_BunkatuCheck(true);
    ASSERT_TRUE(rt::FolderItem(folder()).CreateAsFolder());
    const std::string first = bm::test::testBytes(20000, 41);
    const std::string second = bm::test::testBytes(60000, 42);
    ASSERT_TRUE(bm::test::writeFileBytes(folder() + "/two.bin", second));
    ScriptedServer server;
    // The first item's first whole answer is cut: its retry continues its
    // file, so both engines know the version it holds.
    auto cutOnce = std::make_shared<std::atomic<bool>>(true);
    ServerCase one;
    one.respond = [first, cutOnce](const std::string& request) {
        bm::test::VersionedAnswer a = bm::test::rangedAnswer(request, first, "ETag: \"v1\"\r\n");
        if (a.head.starts_with("HTTP/1.1 200") && !request.starts_with("HEAD ") &&
            cutOnce->exchange(false))
            a.body.resize(10000);
        return std::vector<std::string>{a.head, a.body};
    };
    server.setRoute("/one.bin", one);
    auto asked = std::make_shared<std::atomic<int>>(0);
    ServerCase two;
    two.respond = [second, asked](const std::string& request) {
        if ((*asked)++ == 0)
            return std::vector<std::string>{};
        bm::test::VersionedAnswer a = bm::test::rangedAnswer(request, second, "ETag: \"v2\"\r\n");
        // An answer from the first byte is cut off half way.
        if (a.body.size() == second.size())
            a.body.resize(30000);
        return std::vector<std::string>{a.head, a.body};
    };
    server.setRoute("/two.bin", two);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    ASSERT_TRUE(run(base + "/one.bin\r" + base + "/two.bin")) << w->StaticText4().Text();

    EXPECT_TRUE(readFileBytes(folder() + "/one.bin") == first);
    EXPECT_EQ(readFileBytes(folder() + "/two.bin").size(), second.size());
    EXPECT_TRUE(readFileBytes(folder() + "/two.bin") == second) << "the whole file was cut";
    for (const std::string& r : server.requests()) {
        if (r.find("/two.bin") != std::string::npos) {
            EXPECT_EQ(r.find("\"v1\""), std::string::npos) << r;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, VersionPerFile, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Curl" : "Socket"; });

// Policy 2 across a program restart: the part written aside (or the five
// segments of a split download) left by a crash in the middle of the item
// are found again by the next start of the same item and continued from
// where they stopped, or, when the server's file has changed since, written
// anew; the user's file is replaced once the new one is whole, and nothing
// else is left in the folder.
struct RestartCase {
    const char* name;
    bool curl;
    bool split;
    // The server's file is another version after the restart.
    bool changed = false;
    // The user's file is gone after the restart: the part becomes the file.
    bool oldGone = false;
    // Splitting is on after the restart: the part over one connection is
    // still gone on with, over one connection.
    bool splitAtRestart = false;
    // Whether the part that stopped half way is continued from its end.
    bool continued = true;
};

void PrintTo(const RestartCase& c, std::ostream* os) {
    *os << c.name;
}

const RestartCase kRestarts[] = {
    {.name = "SocketOneConnection", .curl = false, .split = false},
    {.name = "CurlOneConnection", .curl = true, .split = false},
    {.name = "SocketSplit", .curl = false, .split = true},
    {.name = "CurlSplit", .curl = true, .split = true},
    {.name = "SocketOneConnectionChanged",
     .curl = false,
     .split = false,
     .changed = true,
     .continued = false},
    {.name = "CurlOneConnectionChanged",
     .curl = true,
     .split = false,
     .changed = true,
     .continued = false},
    {.name = "SocketSplitChanged",
     .curl = false,
     .split = true,
     .changed = true,
     .continued = false},
    {.name = "SocketOneConnectionOldFileGone", .curl = false, .split = false, .oldGone = true},
    {.name = "CurlOneConnectionOldFileGone", .curl = true, .split = false, .oldGone = true},
    {.name = "SocketOneConnectionThenSplitting",
     .curl = false,
     .split = false,
     .splitAtRestart = true},
    {.name = "CurlOneConnectionThenSplitting",
     .curl = true,
     .split = false,
     .splitAtRestart = true},
};

class ReplacementAfterRestart : public DownloadWindowEngine,
                                public ::testing::WithParamInterface<RestartCase> {
protected:
    void configure(bool split) {
        pref->SameFileName = 2;
        // Small writes: the part is on disk while the server is silent.
        pref->DownloadBufferSize = 16;
        w->CheckBox2().SetValue(GetParam().curl);
        w->MP_BunkatuCheck(split);
    }
};

TEST_P(ReplacementAfterRestart, GoesOnWithWhatTheCrashLeft) {
    const RestartCase& c = GetParam();
    configure(c.split);
    ASSERT_TRUE(rt::FolderItem(folder()).CreateAsFolder());
    ASSERT_TRUE(bm::test::writeFileBytes(folder() + "/h.bin", "old file"));
    const std::size_t size = c.split || c.splitAtRestart ? 600000 : bm::test::kHalfWaySize;
    // Answers from the first byte stop half way and fall silent until the
    // program has "crashed"; every answer is whole after.
    auto cut = std::make_shared<std::atomic<bool>>(true);
    auto version = std::make_shared<std::atomic<int>>(1);
    const ServerCase served =
        bm::test::HalfWayWhile(cut, [size, version](const std::string& request) {
            return bm::test::versionedFileAnswer(request, *version, size);
        });
    ScriptedServer server;
    server.setDefaultCase(served);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/h.bin";
    w->MP_ReadDownloadList(url, "", false);
    w->PushButton1().Push();
    // The part that stops half way: the one file beside the user's, or the
    // first segment.
    const auto part = [&] {
        return bm::test::PartBeside(folder(), "h.bin", c.split);
    };
    ASSERT_TRUE(spinUntil([&] { return part() >= 49152; }, 30000));

    bm::test::CrashLeftovers left(folder(), home.root + "/kept", "h.bin");
    const auto life = w->Life();
    w->Close();
    ASSERT_TRUE(spinUntil([&] { return life.expired(); }));
    left.Restore();
    const std::uintmax_t begun = part();
    ASSERT_GE(begun, 49152u);
    ASSERT_LE(begun, static_cast<std::uintmax_t>(bm::test::kHalfWayCut));
    *cut = false;
    if (c.changed)
        *version = 2;
    if (c.oldGone)
        std::filesystem::remove(folder() + "/h.bin");
    const std::string body = bm::test::versionBytes(*version, size);
    server.clear();
    server.setDefaultCase(served);

    w = DownloadWindow::New();
    configure(c.split || c.splitAtRestart);
    ASSERT_TRUE(run(url)) << w->StaticText4().Text();

    EXPECT_EQ(w->StaticText4().Text(), "ダウンロード完了");
    EXPECT_TRUE(readFileBytes(folder() + "/h.bin") == body) << "the old file stayed";
    EXPECT_EQ(bm::test::FileNamesIn(folder()), std::vector<std::string>{"h.bin"});
    EXPECT_FALSE(std::filesystem::exists(folder() + "/~h.bin"));
    EXPECT_EQ(bm::test::AskedFrom(server.requests(), begun), c.continued)
        << "continued from " << begun << ": " << ::testing::PrintToString(server.requests());
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, ReplacementAfterRestart,
                         ::testing::ValuesIn(kRestarts),
                         [](const auto& info) { return std::string(info.param.name); });

// A stopped item the user leaves (its URL cleared, the next row started)
// takes its part written aside with it; the user's file stays.
TEST_F(DownloadWindowEngine, AnItemLeftAfterAStopLeavesNoPartWrittenAside) {
    pref->SameFileName = 2;
    pref->DownloadBufferSize = 16;
    w->MP_BunkatuCheck(false);
    ASSERT_TRUE(rt::FolderItem(folder()).CreateAsFolder());
    ASSERT_TRUE(bm::test::writeFileBytes(folder() + "/h.bin", "old file"));
    ScriptedServer server;
    server.setDefaultCase(bm::test::HalfWayThenTheRest(true));
    w->MP_ReadDownloadList("http://127.0.0.1:" + std::to_string(server.port()) + "/h.bin\r" +
                               nginx_->url("/small.bin"),
                           "", false);
    w->PushButton1().Push();
    ASSERT_TRUE(spinUntil([&] { return bm::test::LargestFileIn(folder()) >= 49152; }, 30000));
    w->PushButton1().Push();
    ASSERT_FALSE(w->p_DownloadStartCheck);
    w->EditField1().SetText("");
    w->PushButton1().Push();
    ASSERT_TRUE(spinUntil([&] { return idle(); }, 60000)) << w->StaticText4().Text();

    EXPECT_TRUE(readFileBytes(folder() + "/h.bin") == "old file") << "the old file was changed";
    EXPECT_EQ(bm::test::FileNamesIn(folder()), (std::vector<std::string>{"h.bin", "small.bin"}));
}

// Policy 2 with the extension found after the probe (the window's probe saw
// no type; the socket finds it from the saved bytes, curl from the type its
// own look is told): the new file takes the old one's place under the name
// the engine finally gave it, the extension kept, and a file of the user's
// that merely begins like the numbered name is left alone.
class ReplacedFileExtension : public DownloadWindowEngine,
                              public ::testing::WithParamInterface<bool /*curl*/> {};

TEST_P(ReplacedFileExtension, KeepsTheEnginesFinalName) {
    // As the program does at start-up: the file type is found from its bytes.
    transfer::InstallEngineHooks();
    pref->SameFileName = 2;
    pref->KakuchoshiSuisoku = 1;
    w->CheckBox2().SetValue(GetParam());
    w->MP_BunkatuCheck(true);
    ASSERT_TRUE(rt::FolderItem(folder()).CreateAsFolder());
    ASSERT_TRUE(bm::test::writeFileBytes(folder() + "/dl", "old file"));
    ASSERT_TRUE(bm::test::writeFileBytes(folder() + "/dl1.aaa", "the user's"));
    const std::string body = std::string("\x89PNG\r\n\x1a\n", 8) + bm::test::testBytes(20000, 9);
    ScriptedServer server;
    ServerCase png;
    // The body comes after the head, so no first read holds its bytes; only
    // a HEAD request is told the type.
    png.respond = [body](const std::string& request) {
        const bool head = request.starts_with("HEAD ");
        return std::vector<std::string>{
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
                (head ? "Content-Type: image/tiff\r\n" : "") + "\r\n",
            head ? std::string() : body};
    };
    png.chunkDelayMs = 100;
    server.setDefaultCase(png);
    ASSERT_TRUE(run("http://127.0.0.1:" + std::to_string(server.port()) + "/dl"))
        << w->StaticText4().Text();

    // Curl names the file by the type it is told (the type table's "tif"),
    // the socket by the bytes it saved.
    const std::string name = GetParam() ? "dl.tif" : "dl.png";
    EXPECT_TRUE(readFileBytes(folder() + "/" + name) == body);
    EXPECT_EQ(readFileBytes(folder() + "/dl1.aaa"), "the user's");
    EXPECT_EQ(bm::test::FileNamesIn(folder()), (std::vector<std::string>{name, "dl1.aaa"}));
    EXPECT_EQ(w->StaticText5().Text(), name);
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, ReplacedFileExtension, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Curl" : "Socket"; });

// A type outside the type table gives the name no extension, neither in the
// window's probe nor in the engine that downloads after it.
class UnlistedType : public DownloadWindowEngine,
                     public ::testing::WithParamInterface<bool /*curl*/> {};

TEST_P(UnlistedType, GivesTheNameNoExtension) {
    transfer::InstallEngineHooks();
    pref->KakuchoshiSuisoku = 1;
    w->CheckBox2().SetValue(GetParam());
    ASSERT_TRUE(run(nginx_->url("/octets"))) << w->StaticText4().Text();
    EXPECT_EQ(bm::test::FileNamesIn(folder()), std::vector<std::string>{"octets"});
    EXPECT_TRUE(readFileBytes(folder() + "/octets") == bm::test::testBytes(1000, 9));
    EXPECT_EQ(w->StaticText5().Text(), "octets");
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, UnlistedType, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Curl" : "Socket"; });

// An ftp:// item goes to curl without the probe: under policy 2 its file is
// written aside as well and replaces the old one once whole, a retry goes on
// with it, and the old file stays as it was when no try gets past half way.
TEST_F(DownloadWindowEngine, AnFtpItemReplacesTheOldFileOnlyWhenWhole) {
    pref->SameFileName = 2;
    pref->Retry = 1;
    const std::string body = bm::test::HalfWayBody();
    struct Case {
        const char* name;
        long long cutAfter;
        bool eachRetrieval;
        const char* status;
        bool replaced;
    };
    for (const Case& c :
         {Case{"NeverPastHalfWay", bm::test::kHalfWayCut, false, "ダウンロード終了（エラー 1件）",
               false},
          Case{"ResumedByTheRetry", bm::test::kHalfWayCut, true, "ダウンロード完了", true},
          Case{"Whole", 1LL << 40, false, "ダウンロード完了", true}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(folder());
        ASSERT_TRUE(bm::test::writeFileBytes(folder() + "/f.bin", "old file"));
        bm::test::FtpServer ftp(body, c.cutAfter, c.eachRetrieval);
        ASSERT_TRUE(run("ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/f.bin"))
            << w->StaticText4().Text();
        EXPECT_EQ(w->StaticText4().Text(), c.status);
        EXPECT_TRUE(readFileBytes(folder() + "/f.bin") == (c.replaced ? body : "old file"));
        EXPECT_EQ(bm::test::FileNamesIn(folder()), std::vector<std::string>{"f.bin"});
        statuses.clear();
    }
}

// An ftp:// item whose download the program's crash cut off, queued again
// in a new window: the part is continued only for the version of the
// server's file (MDTM and SIZE) it was begun for; a changed file, a server
// that names no time and a part longer than the file are written anew, whole,
// and the queue completes.
class FtpRestart : public DownloadWindowEngine,
                   public ::testing::WithParamInterface<bm::test::FtpChangeRow> {
protected:
    void configure() {
        pref->SameFileName = 0;
        pref->Retry = 0;
    }
};

TEST_P(FtpRestart, GoesOnWithAPartOnlyForItsVersion) {
    const bm::test::FtpChangeRow& row = GetParam();
    const std::string file = folder() + "/f.bin";
    configure();
    bm::test::FtpServer ftp(bm::test::testBytes(bm::test::kFtpSize, bm::test::kFtpSeed), 1LL << 40);
    ftp.holdAfter(row.held);
    const std::string url = ftp.url("f.bin");
    w->MP_ReadDownloadList(url, "", false);
    w->PushButton1().Push();
    ASSERT_TRUE(spinUntil(
        [&] { return bm::test::FtpPartSize(file) >= static_cast<std::uintmax_t>(row.held); },
        30000));

    bm::test::CrashLeftovers left(folder(), home.root + "/kept", "");
    const auto life = w->Life();
    w->Close();
    ASSERT_TRUE(spinUntil([&] { return life.expired(); }));
    left.Restore();
    bm::test::ChangeAfterTheCrash(row, ftp, file);

    w = DownloadWindow::New();
    configure();
    ASSERT_TRUE(run(url)) << w->StaticText4().Text();
    EXPECT_EQ(w->StaticText4().Text(), "ダウンロード完了");
    EXPECT_EQ(bm::test::FileNamesIn(folder()), std::vector<std::string>{"f.bin"});
    bm::test::ExpectTheServersFile(row, ftp, file, history(), url);
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, FtpRestart,
                         ::testing::ValuesIn(bm::test::kFtpChangeRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A file of the item's name that nothing ties to the item, under the
// continuing policy: either engine continues it only once its last bytes
// prove to be the server's, and otherwise leaves it whole and saves the
// server's file under the numbered name.
class UnprovenFile
    : public DownloadWindowEngine,
      public ::testing::WithParamInterface<std::tuple<bool /*curl*/, bm::test::UnprovenFileRow>> {};

TEST_P(UnprovenFile, IsContinuedOnlyWhenItsLastBytesAreTheServers) {
    const auto& [curl, row] = GetParam();
    pref->Retry = 0;
    pref->SameFileName = 0;
    w->CheckBox2().SetValue(curl);
    w->MP_BunkatuCheck(false);
    ASSERT_TRUE(rt::FolderItem(folder()).CreateAsFolder());
    ASSERT_TRUE(bm::test::writeFileBytes(folder() + "/f.bin", row.userBytes()));
    ScriptedServer server;
    server.setRoute("/f.bin", row.server());
    ASSERT_TRUE(run("http://127.0.0.1:" + std::to_string(server.port()) + "/f.bin"))
        << w->StaticText4().Text();
    EXPECT_EQ(w->StaticText4().Text(), "ダウンロード完了");
    bm::test::ExpectUnprovenEnding(row, folder(), history(), server.requests());
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, UnprovenFile,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::ValuesIn(bm::test::kUnprovenFileRows)),
                         bm::test::EngineRowName());

// A user's file of the item's name before an ftp server, under the
// continuing policy: continued only once its last bytes are the server's,
// else left whole beside the numbered name.
class FtpUsersFile : public DownloadWindowEngine,
                     public ::testing::WithParamInterface<bm::test::FtpUsersFileRow> {};

TEST_P(FtpUsersFile, IsContinuedOnlyWhenItsLastBytesAreTheServers) {
    const bm::test::FtpUsersFileRow& row = GetParam();
    pref->Retry = 0;
    pref->SameFileName = 0;
    ASSERT_TRUE(rt::FolderItem(folder()).CreateAsFolder());
    ASSERT_TRUE(bm::test::writeFileBytes(folder() + "/f.bin", row.bytes));
    bm::test::FtpServer ftp(bm::test::FtpBody(), 1LL << 40);
    ASSERT_TRUE(run(ftp.url("f.bin"))) << w->StaticText4().Text();
    EXPECT_EQ(w->StaticText4().Text(), "ダウンロード完了");
    bm::test::ExpectFtpUsersFileEnding(row, ftp, folder(), history());
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, FtpUsersFile,
                         ::testing::ValuesIn(bm::test::kFtpUsersFileRows),
                         [](const auto& info) { return std::string(info.param.name); });

// An ftp server's "no such file" and its refusal of the login read as the
// missing file and the refused authorisation of every other server: the
// missing file is tried again as a 404 is, the refused login is not, and
// neither leaves a file behind.
TEST_F(DownloadWindowEngine, AnFtpServersRefusalsReadAsTheProgramsOwnErrors) {
    struct Case {
        const char* name;
        const char* missing;
        const char* password;
        const char* text;
        bool retried;
    };
    for (const Case& c : {Case{"NoSuchFile", "nosuch.bin", "", "404 Not Found", true},
                          Case{"LoginRefused", "", "right", "BASIC認証エラー", false}}) {
        SCOPED_TRACE(c.name);
        myglobal::g_ErrorLog.clear();
        rt::FolderItem(home.root + "/logs/backuplog.txt").Delete();
        statuses.clear();
        bm::test::FtpServer ftp("body", 1LL << 40);
        ftp.setMissing(c.missing);
        ftp.setPassword(c.password);
        const std::string url = "ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/nosuch.bin";
        ASSERT_TRUE(run("ftp://u:wrong@127.0.0.1:" + std::to_string(ftp.port()) + "/nosuch.bin"))
            << w->StaticText4().Text();

        EXPECT_EQ(w->StaticText4().Text(), "ダウンロード終了（エラー 1件）");
        std::vector<std::string> retries;
        for (const std::string& t : statuses)
            if (t.find(" /リトライ") != std::string::npos)
                retries.push_back(t);
        const std::string text = c.text;
        const std::vector<std::string> expected =
            c.retried ? std::vector<std::string>{text + " /リトライ1/2", text + " /リトライ2/2"}
                      : std::vector<std::string>{};
        EXPECT_EQ(retries, expected);
        const std::vector<std::string> line = bm::test::HistoryLineOf(history(), url);
        ASSERT_EQ(line.size(), 5u) << history();
        EXPECT_EQ(line[1], "Error " + std::string(c.text));
        EXPECT_EQ(line[2], "nosuch.bin");
        EXPECT_EQ(bm::test::FileNamesIn(folder()), std::vector<std::string>{})
            << "a file was left behind";
    }
}

// A split download stopped with the window's button while every segment has
// begun (the server holds the rest of each range) and started again goes on
// with the segment files from their ends: the server sends each byte once,
// and the file is whole.
class StoppedSplit : public DownloadWindowEngine,
                     public ::testing::WithParamInterface<bool /*curl*/> {};

TEST_P(StoppedSplit, GoesOnWithTheBegunSegments) {
    pref->SameFileName = 0;
    // Small writes: what has arrived is on disk while the server holds.
    pref->DownloadBufferSize = 16;
    w->CheckBox2().SetValue(GetParam());
    w->MP_BunkatuCheck(true);
    static constexpr std::size_t kSize = 600000;
    static constexpr std::size_t kFirst = 49152;
    auto hold = std::make_shared<std::atomic<bool>>(true);
    auto served = std::make_shared<std::atomic<std::size_t>>(0);
    // What a segment's answer sends before the server holds it.
    auto firstChunk = std::make_shared<std::atomic<std::size_t>>(kFirst);
    ServerCase site;
    site.respond = [served, firstChunk](const std::string& request) {
        const bm::test::VersionedAnswer a = bm::test::versionedFileAnswer(request, 1, kSize);
        const std::string range = bm::test::HeaderOf(request, "Range");
        // The window's looks before it splits ask from 0 or 10240 to the end;
        // a segment names its end, or begins elsewhere.
        const bool segment = request.starts_with("GET ") && !range.empty() && range != "bytes=0-" &&
                             range != "bytes=10240-";
        if (!segment)
            return std::vector<std::string>{a.head + a.body};
        *served += a.body.size();
        const std::size_t first = std::min(firstChunk->load(), a.body.size());
        return std::vector<std::string>{a.head + a.body.substr(0, first), a.body.substr(first)};
    };
    site.holdRestWhile = [hold] {
        return hold->load();
    };
    ScriptedServer server;
    server.setDefaultCase(site);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/s.bin";
    // Nothing until all five are there: a size not read is no size.
    const auto segmentBytes = [&] {
        std::vector<std::uintmax_t> sizes;
        for (int i = 0; i < 5; ++i) {
            std::error_code ec;
            sizes.push_back(
                std::filesystem::file_size(folder() + "/~s.bin/segment" + std::to_string(i), ec));
            if (ec)
                return std::vector<std::uintmax_t>{};
        }
        return sizes;
    };
    w->MP_ReadDownloadList(url, "", false);
    w->PushButton1().Push();
    ASSERT_TRUE(spinUntil(
        [&] {
            const std::vector<std::uintmax_t> sizes = segmentBytes();
            return sizes.size() == 5 && std::all_of(sizes.begin(), sizes.end(),
                                                    [](auto n) { return n >= kFirst - 16384; });
        },
        30000));
    w->PushButton1().Push();
    ASSERT_FALSE(w->p_DownloadStartCheck);
    const std::vector<std::uintmax_t> begun = segmentBytes();
    ASSERT_EQ(begun.size(), 5u) << "the stop left no segments";
    std::size_t saved = 0;
    for (const std::uintmax_t n : begun)
        saved += n;
    *served = 0;

    // Started again and held after a few more bytes of each segment: the
    // progress of each counts the bytes its file held before, as what the
    // window shows of the whole does.
    *firstChunk = 1024;
    w->PushButton1().Push();
    EXPECT_TRUE(spinUntil(
        [&] {
            for (int i = 0; i < 5; ++i)
                if (w->p_DownloadSize[i] < static_cast<double>(begun[static_cast<std::size_t>(i)]))
                    return false;
            return true;
        },
        20000))
        << "a continued segment's progress left out its begun bytes: "
        << ::testing::PrintToString(
               std::vector<double>(w->p_DownloadSize.begin(), w->p_DownloadSize.end()));
    *hold = false;
    ASSERT_TRUE(spinUntil([&] { return idle(); }, 60000)) << w->StaticText4().Text();
    EXPECT_EQ(w->StaticText4().Text(), "ダウンロード完了");
    EXPECT_TRUE(readFileBytes(folder() + "/s.bin") == bm::test::versionBytes(1, kSize));
    EXPECT_EQ(bm::test::FileNamesIn(folder()), std::vector<std::string>{"s.bin"});
    EXPECT_FALSE(std::filesystem::exists(folder() + "/~s.bin"));
    EXPECT_EQ(*served, kSize - saved) << "the begun segments were asked again";
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, StoppedSplit, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Curl" : "Socket"; });

// The descriptors of this process open on the folder `path`, there or
// removed. (The join's segments it unlinked are closed on a thread of their
// own, at a time of its own.)
std::vector<std::string> openDescriptorsOf(const std::string& path) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const std::filesystem::path target = std::filesystem::read_symlink(e.path(), ec);
        if (!ec && (target == path || target == path + " (deleted)"))
            found.push_back(target.string());
    }
    return found;
}

// A split download that completes lets go of its segment folder: nothing
// holds it open once it is gone, no claim keeps its name, and the next split
// of that name has it again, in either engine and whether or not the folder
// keeps extended attributes.
class FinishedSplit
    : public DownloadWindowEngine,
      public ::testing::WithParamInterface<std::tuple<bool /*curl*/, bool /*store*/>> {};

TEST_P(FinishedSplit, HoldsNothingOfItsSegmentFolder) {
    const bm::test::NoAttributes noAttributes(std::get<1>(GetParam()));
    pref->SameFileName = 2;
    pref->Retry = 0;
    w->CheckBox2().SetValue(std::get<0>(GetParam()));
    w->MP_BunkatuCheck(true);
    std::filesystem::create_directories(folder());
    ScriptedServer server;
    bm::test::TwoItemsOneName pair(600000, true);
    pair.Serve(server);
    const std::string a = bm::test::TwoItemsOneName::URL(server, 'a');
    const std::string b = bm::test::TwoItemsOneName::URL(server, 'b');
    ASSERT_TRUE(run(a)) << w->StaticText4().Text();

    EXPECT_FALSE(std::filesystem::exists(folder() + "/~f.bin"));
    EXPECT_EQ(openDescriptorsOf(folder() + "/~f.bin"), std::vector<std::string>{});
    EXPECT_FALSE(FileClaims::Claimed(rt::FolderItem(folder() + "/~f.bin")));

    // The next item of that name splits into "~f.bin" again, and replaces
    // the first's file once joined.
    bool numberedFolder = false;
    const auto watchFolder = [&] {
        numberedFolder = numberedFolder || std::filesystem::exists(folder() + "/~f1.bin");
        return idle();
    };
    w->MP_ReadDownloadList(b, "", false);
    w->PushButton1().Push();
    ASSERT_TRUE(spinUntil(watchFolder, 60000)) << w->StaticText4().Text();
    EXPECT_FALSE(numberedFolder) << "the second split took a numbered segment folder";
    bm::test::ExpectItemsEnding(folder(), history(), {{'a', pair.Body('a')}, {'b', pair.Body('b')}},
                                {{'a', a}, {'b', b}},
                                {{{"f.bin", 'b'}}, {{"f.bin", 'a'}, {"f.bin", 'b'}}});
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, FinishedSplit,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Curl" : "Socket") +
                                    (std::get<1>(info.param) ? "Store" : "Attributes");
                         });

// Another item's file of the same name, met by the single-download window
// over one connection and split: finished by an item before it, left half
// way by an item stopped in another window (the program ended), or locked
// by another copy of the program. An item only ever continues, writes or is
// counted complete on its own file, and nothing else is left, in either
// engine; the stopped item, started again, ends with its own file whole.
enum class SingleOtherEvent {
    Finished,
    StoppedPart,
    AnotherProcess,
    Restart,
    RestartChanged,
    // A finished file, and a part stopped half way, on a volume taken away
    // while the program notes a file elsewhere, and brought back.
    FinishedVolumeAway,
    RestartVolumeAway,
    // The item finishes; the server's file changes to another of the same
    // length; the item is given again.
    FinishedThenChanged,
};

struct SingleOtherRow {
    const char* name;
    SingleOtherEvent event;
    int policy;
    bool versions;
    bool userFile;
    bm::test::ItemsEnding end;
    // Where a split download ends otherwise (the stopped item's segments,
    // in a folder of their own, leave the file's name to the other item).
    std::optional<bm::test::ItemsEnding> splitEnd{};
    // The download folder keeps no extended attributes.
    bool noAttributes = false;
    // The files take the server's date (Pref.ModifiedDate).
    bool serversDate = false;
};

void PrintTo(const SingleOtherRow& row, std::ostream* os) {
    *os << row.name;
}

const SingleOtherRow kSingleOtherRows[] = {
    {"FinishedPolicy0",
     SingleOtherEvent::Finished,
     0,
     true,
     false,
     {{{"f.bin", 'a'}, {"f1.bin", 'b'}}, {{"f.bin", 'a'}, {"f1.bin", 'b'}}}},
    {"FinishedPolicy0NoValidators",
     SingleOtherEvent::Finished,
     0,
     false,
     false,
     {{{"f.bin", 'a'}, {"f1.bin", 'b'}}, {{"f.bin", 'a'}, {"f1.bin", 'b'}}}},
    {"FinishedPolicy1",
     SingleOtherEvent::Finished,
     1,
     true,
     false,
     {{{"f.bin", 'a'}}, {{"f.bin", 'a'}}}},
    {"FinishedPolicy2",
     SingleOtherEvent::Finished,
     2,
     false,
     false,
     {{{"f.bin", 'b'}}, {{"f.bin", 'a'}, {"f.bin", 'b'}}}},
    {"FinishedPolicy3",
     SingleOtherEvent::Finished,
     3,
     false,
     false,
     {{{"f.bin", 'a'}, {"f1.bin", 'b'}}, {{"f.bin", 'a'}, {"f1.bin", 'b'}}}},
    {"StoppedPartPolicy0",
     SingleOtherEvent::StoppedPart,
     0,
     false,
     false,
     {{{"f.bin", 'a'}, {"f1.bin", 'b'}}, {{"f1.bin", 'b'}, {"f.bin", 'a'}}},
     bm::test::ItemsEnding{{{"f.bin", 'b'}, {"f1.bin", 'a'}}, {{"f.bin", 'b'}, {"f1.bin", 'a'}}}},
    {"StoppedPartPolicy2",
     SingleOtherEvent::StoppedPart,
     2,
     false,
     true,
     {{{"f.bin", 'a'}}, {{"f.bin", 'b'}, {"f.bin", 'a'}}}},
    {"StoppedPartPolicy3",
     SingleOtherEvent::StoppedPart,
     3,
     false,
     true,
     {{{"f.bin", 'u'}, {"f1.bin", 'a'}, {"f2.bin", 'b'}}, {{"f2.bin", 'b'}, {"f1.bin", 'a'}}},
     bm::test::ItemsEnding{{{"f.bin", 'u'}, {"f1.bin", 'b'}, {"f2.bin", 'a'}},
                           {{"f1.bin", 'b'}, {"f2.bin", 'a'}}}},
    {"AnotherProcessPolicy0",
     SingleOtherEvent::AnotherProcess,
     0,
     false,
     true,
     {{{"f.bin", 'u'}, {"f1.bin", 'a'}}, {{"f1.bin", 'a'}}}},
    // The item's own numbered part, stopped half way, is the one its start
    // after a restart goes on with: no second numbered file.
    {"RestartPolicy3",
     SingleOtherEvent::Restart,
     3,
     false,
     true,
     {{{"f.bin", 'u'}, {"f1.bin", 'a'}}, {{"f1.bin", 'a'}}}},
    {"FinishedPolicy0NoAttributes",
     SingleOtherEvent::Finished,
     0,
     false,
     false,
     {{{"f.bin", 'a'}, {"f1.bin", 'b'}}, {{"f.bin", 'a'}, {"f1.bin", 'b'}}},
     std::nullopt,
     true},
    {"StoppedPartPolicy0NoAttributes",
     SingleOtherEvent::StoppedPart,
     0,
     false,
     false,
     {{{"f.bin", 'a'}, {"f1.bin", 'b'}}, {{"f1.bin", 'b'}, {"f.bin", 'a'}}},
     bm::test::ItemsEnding{{{"f.bin", 'b'}, {"f1.bin", 'a'}}, {{"f.bin", 'b'}, {"f1.bin", 'a'}}},
     true},
    {"RestartPolicy3NoAttributes",
     SingleOtherEvent::Restart,
     3,
     false,
     true,
     {{{"f.bin", 'u'}, {"f1.bin", 'a'}}, {{"f1.bin", 'a'}}},
     std::nullopt,
     true},
    // A new version on the server after the restart: the part is written
    // anew, never the old head joined to the new tail.
    {"RestartChangedNoAttributes",
     SingleOtherEvent::RestartChanged,
     0,
     true,
     false,
     {{{"f.bin", 'a'}}, {{"f.bin", 'a'}}},
     std::nullopt,
     true},
    {"FinishedVolumeAwayNoAttributes",
     SingleOtherEvent::FinishedVolumeAway,
     0,
     false,
     false,
     {{{"f.bin", 'a'}, {"f1.bin", 'b'}}, {{"f.bin", 'a'}, {"f1.bin", 'b'}}},
     std::nullopt,
     true},
    {"RestartVolumeAwayPolicy3NoAttributes",
     SingleOtherEvent::RestartVolumeAway,
     3,
     false,
     true,
     {{{"f.bin", 'u'}, {"f1.bin", 'a'}}, {{"f1.bin", 'a'}}},
     std::nullopt,
     true},
    // The program's own date on the finished file: still the item's own,
    // whole, never resumed by the other.
    {"FinishedServersDatePolicy0NoAttributes",
     SingleOtherEvent::Finished,
     0,
     true,
     false,
     {{{"f.bin", 'a'}, {"f1.bin", 'b'}}, {{"f.bin", 'a'}, {"f1.bin", 'b'}}},
     std::nullopt,
     true,
     true},
    // The finished file (a joined split too) names its version: another of
    // the same length is fetched anew, never counted complete on the old.
    {"FinishedThenChanged",
     SingleOtherEvent::FinishedThenChanged,
     0,
     true,
     false,
     {{{"f.bin", 'a'}}, {{"f.bin", 'a'}, {"f.bin", 'a'}}}},
    {"FinishedThenChangedNoAttributes",
     SingleOtherEvent::FinishedThenChanged,
     0,
     true,
     false,
     {{{"f.bin", 'a'}}, {{"f.bin", 'a'}, {"f.bin", 'a'}}},
     std::nullopt,
     true},
};

class SingleOtherItemsFile : public DownloadWindowEngine,
                             public ::testing::WithParamInterface<
                                 std::tuple<bool /*curl*/, bool /*split*/, SingleOtherRow>> {
protected:
    void configure() {
        w->CheckBox2().SetValue(std::get<0>(GetParam()));
        w->MP_BunkatuCheck(std::get<1>(GetParam()));
    }
    // The window closed as by the program's end, and a new one.
    void reopen() {
        const auto life = w->Life();
        w->Close();
        ASSERT_TRUE(spinUntil([&] { return life.expired(); }));
        w = DownloadWindow::New();
        configure();
    }
};

TEST_P(SingleOtherItemsFile, IsNeverContinuedWrittenOrCountedComplete) {
    const bool split = std::get<1>(GetParam());
    const SingleOtherRow& row = std::get<2>(GetParam());
    const std::size_t size = split ? 600000 : 100000;
    const bm::test::NoAttributes noAttributes(row.noAttributes);
    pref->SameFileName = row.policy;
    pref->Retry = 0;
    pref->ModifiedDate = row.serversDate ? 1 : 0;
    configure();
    std::filesystem::create_directories(folder());
    const std::string userBytes = "the user's own f.bin";
    if (row.userFile) {
        ASSERT_TRUE(bm::test::writeFileBytes(folder() + "/f.bin", userBytes));
    }
    ScriptedServer server;
    bm::test::TwoItemsOneName pair(size, row.versions);
    const bool stops = row.event == SingleOtherEvent::StoppedPart ||
                       row.event == SingleOtherEvent::Restart ||
                       row.event == SingleOtherEvent::RestartChanged ||
                       row.event == SingleOtherEvent::RestartVolumeAway;
    if (stops) {
        // Past the engine's buffer, and within a segment: every transfer of
        // it stops part way, with bytes on disk.
        pair.heldAfter = split ? size / 10 : size / 2;
        *pair.held = true;
        // Small writes: the held transfer has its bytes on disk.
        pref->DownloadBufferSize = 16;
    }
    pair.Serve(server);
    const std::string a = bm::test::TwoItemsOneName::URL(server, 'a');
    const std::string b = bm::test::TwoItemsOneName::URL(server, 'b');
    std::unique_ptr<bm::test::LockedByAnotherProcess> locked;
    switch (row.event) {
    case SingleOtherEvent::Finished:
        ASSERT_TRUE(run(a + "\r" + b)) << w->StaticText4().Text();
        break;
    case SingleOtherEvent::FinishedVolumeAway:
        ASSERT_TRUE(run(a)) << w->StaticText4().Text();
        bm::test::VolumeAwayAndBack(folder(), home.root + "/elsewhere");
        ASSERT_TRUE(run(b)) << w->StaticText4().Text();
        break;
    case SingleOtherEvent::FinishedThenChanged:
        ASSERT_TRUE(run(a)) << w->StaticText4().Text();
        *pair.aVersion = 3;
        ASSERT_TRUE(run(a)) << w->StaticText4().Text();
        break;
    case SingleOtherEvent::AnotherProcess:
        locked = std::make_unique<bm::test::LockedByAnotherProcess>(folder() + "/f.bin");
        ASSERT_TRUE(spinUntil([&] {
            const int fd = ::open((folder() + "/f.bin").c_str(), O_RDONLY | O_CLOEXEC);
            const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            ::close(fd);
            return busy;
        }));
        ASSERT_TRUE(run(a)) << w->StaticText4().Text();
        break;
    case SingleOtherEvent::Restart:
    case SingleOtherEvent::RestartChanged:
    case SingleOtherEvent::RestartVolumeAway:
    case SingleOtherEvent::StoppedPart: {
        // a stops half way and its window is closed; b runs in another; then
        // a again in a third.
        w->MP_ReadDownloadList(a, "", false);
        w->PushButton1().Push();
        const auto written = [&] {
            std::uintmax_t most = 0;
            std::error_code ec;
            for (const auto& e : std::filesystem::recursive_directory_iterator(folder(), ec))
                if (e.is_regular_file(ec) && (!row.userFile || e.path().filename() != "f.bin"))
                    most = std::max(most, e.file_size(ec));
            return most;
        };
        ASSERT_TRUE(spinUntil([&] { return written() >= 8192; }, 30000)) << w->StaticText4().Text();
        w->PushButton1().Push();
        reopen();
        if (row.event == SingleOtherEvent::RestartVolumeAway)
            bm::test::VolumeAwayAndBack(folder(), home.root + "/elsewhere");
        *pair.held = false;
        if (row.event == SingleOtherEvent::StoppedPart) {
            ASSERT_TRUE(run(b)) << w->StaticText4().Text();
            bm::test::ExpectOkFileHolds(folder(), history(), b, pair.Body('b'));
            reopen();
        }
        if (row.event == SingleOtherEvent::RestartChanged)
            *pair.aVersion = 3;
        statuses.clear();
        ASSERT_TRUE(run(a)) << w->StaticText4().Text();
        break;
    }
    }

    bm::test::ExpectItemsEnding(
        folder(), history(), {{'a', pair.Body('a')}, {'b', pair.Body('b')}, {'u', userBytes}},
        {{'a', a}, {'b', b}}, split && row.splitEnd ? *row.splitEnd : row.end);
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, SingleOtherItemsFile,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool(),
                                            ::testing::ValuesIn(kSingleOtherRows)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Curl" : "Socket") +
                                    (std::get<1>(info.param) ? "Split" : "Whole") +
                                    std::get<2>(info.param).name;
                         });

// Two windows split files of one name from two URLs at once, the server
// naming versions: the first's join waits while the second fetches and joins
// its own. Each item's segments lie in a folder of their own, held by their
// window until the join, so neither is written by the other, and each item
// ends with its own file whole, in either engine.
class TwoWindowsSplitOneName : public DownloadWindowEngine,
                               public ::testing::WithParamInterface<bool /*curl*/> {};

TEST_P(TwoWindowsSplitOneName, EachJoinsItsOwnSegments) {
    constexpr std::size_t kSize = 600000;
    std::filesystem::create_directories(folder());
    ScriptedServer server;
    bm::test::TwoItemsOneName pair(kSize, true);
    pair.Serve(server);
    const std::string a = bm::test::TwoItemsOneName::URL(server, 'a');
    const std::string b = bm::test::TwoItemsOneName::URL(server, 'b');
    w->CheckBox2().SetValue(GetParam());
    DownloadWindow* second = DownloadWindow::New();
    second->CheckBox2().SetValue(GetParam());
    {
        bm::test::JoinPointHold hold(FileJointThread::Point::Begin);
        w->MP_ReadDownloadList(a, "", false);
        w->PushButton1().Push();
        ASSERT_TRUE(spinUntil([&] { return hold.reached(); }, 60000)) << w->StaticText4().Text();
        second->MP_ReadDownloadList(b, "", false);
        second->PushButton1().Push();
        ASSERT_TRUE(spinUntil(
            [&] {
                return !second->p_DownloadStartCheck &&
                       second->StaticText4().Text().starts_with("ダウンロード");
            },
            60000))
            << second->StaticText4().Text();
        hold.Release();
        ASSERT_TRUE(spinUntil([&] { return idle(); }, 60000)) << w->StaticText4().Text();
    }
    const auto life = second->Life();
    second->Close();
    ASSERT_TRUE(spinUntil([&] { return life.expired(); }));

    bm::test::ExpectItemsEnding(
        folder(), history(), {{'a', pair.Body('a')}, {'b', pair.Body('b')}}, {{'a', a}, {'b', b}},
        {{{"f.bin", 'b'}, {"f1.bin", 'a'}}, {{"f.bin", 'b'}, {"f1.bin", 'a'}}});
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, TwoWindowsSplitOneName, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Curl" : "Socket"; });

// An item's split is stopped half way while another item of the same name
// finishes the file its segments were to be joined into and removes its own
// segment folder (the one that had made this item's segments take a
// numbered folder). Started again, the item takes a numbered name for its
// file, and still goes on with the segments in the folder they were begun
// in: no second segment folder is begun, a stop again leaves that one
// folder alone, and the file is joined whole under the new name, in either
// engine.
struct SplitStoppedCase {
    const char* name;
    // Stops before the item is let finish: the second one while the start
    // again is held half way too.
    int stops;
};

const SplitStoppedCase kSplitStoppedCases[] = {
    {"StartedAgainOnce", 1},
    {"StoppedAgainHalfWay", 2},
};

void PrintTo(const SplitStoppedCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitStoppedBesideAnotherItemsSplit
    : public DownloadWindowEngine,
      public ::testing::WithParamInterface<std::tuple<bool, SplitStoppedCase>> {};

TEST_P(SplitStoppedBesideAnotherItemsSplit, GoesOnWithItsOwnSegmentFolder) {
    const bool curl = std::get<0>(GetParam());
    const SplitStoppedCase& row = std::get<1>(GetParam());
    w->CheckBox2().SetValue(curl);
    pref->Retry = 0;
    pref->ReTryTimerTicks = 0;
    pref->SameFileName = 0;
    // Small writes: a segment held half way has its bytes on disk.
    pref->DownloadBufferSize = 16;
    const std::string other = OwnFile::KeyOf("http://elsewhere.test/f.bin");
    const rt::FolderItem othersSegments(folder() + "/~f.bin");
    ASSERT_TRUE(std::filesystem::create_directories(othersSegments.Path()));
    ASSERT_TRUE(OwnFile::Begin(othersSegments, other, NameSafety::SegmentFolderName("f.bin")));
    const std::string othersFile = bm::test::testBytes(1000, 77);

    const std::size_t size = kOwnFolderSize;
    const std::string body = bm::test::testBytes(size, 12);
    ScriptedServer server;
    const ServerCase file = bm::test::RangedFile(size, 12);
    ServerCase c = file;
    // Every answer sends its head and its body's first bytes, then holds the
    // rest while `held`: a segment's first answer more than the overlap a
    // continue compares, so that a continue asks from within what was
    // begun; any later answer (a continue, the curl engine's look at the
    // overlap) only a few bytes, so that it is held too.
    constexpr std::size_t kHeldAfter = 90000;
    constexpr std::size_t kLaterHeldAfter = 10000;
    auto held = std::make_shared<std::atomic<bool>>(true);
    c.respond = [file](const std::string& request) {
        const std::string range = bm::test::HeaderOf(request, "Range");
        const std::size_t from = std::strtoull(range.c_str() + std::strlen("bytes="), nullptr, 10);
        const SegmentPlan plan = SegmentPlan::For(static_cast<double>(kOwnFolderSize));
        const bool segmentsStart = std::find(plan.first.begin(), plan.first.end(),
                                             static_cast<double>(from)) != plan.first.end();
        return bm::test::CutOrHeld(file.respond(request), false,
                                   segmentsStart ? kHeldAfter : kLaterHeldAfter);
    };
    c.holdRestWhile = [held] {
        return held->load();
    };
    server.setRoute("/a/f.bin", c);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/a/f.bin";
    const std::string mine = folder() + "/~f1.bin";
    // Nothing until all five are there: a size not read is no size.
    const auto segmentSizes = [&] {
        std::vector<std::uintmax_t> sizes;
        for (int i = 0; i <= 4; ++i) {
            std::error_code ec;
            sizes.push_back(std::filesystem::file_size(mine + "/segment" + std::to_string(i), ec));
            if (ec)
                return std::vector<std::uintmax_t>{};
        }
        return sizes;
    };
    // Lets every held answer go and waits until the server has ended them.
    const auto release = [&] {
        *held = false;
        ASSERT_TRUE(spinUntil([&] { return server.connectionsNow().open == 0; }, 30000));
    };

    w->MP_ReadDownloadList(url, "", false);
    w->PushButton1().Push();
    ASSERT_TRUE(spinUntil(
        [&] {
            const std::vector<std::uintmax_t> sizes = segmentSizes();
            return sizes.size() == 5 &&
                   std::all_of(sizes.begin(), sizes.end(), [](auto s) { return s >= 80000; });
        },
        30000))
        << w->StaticText4().Text() << " "
        << ::testing::PrintToString(bm::test::EntriesIn(folder()));
    // The other item's join.
    const rt::FolderItem othersJoined(folder() + "/f.bin");
    ASSERT_TRUE(bm::test::writeFileBytes(othersJoined.Path().string(), othersFile));
    ASSERT_TRUE(OwnFile::Begin(othersJoined, other, "f.bin"));
    OwnFile::Finished(othersJoined, other);
    OwnFile::RemoveFolder(othersSegments);
    w->PushButton1().Push();
    ASSERT_FALSE(w->p_DownloadStartCheck);
    const std::uintmax_t begun = segmentSizes().at(0);
    release();

    for (int stop = 2; stop <= row.stops; ++stop) {
        // Started again and held half way: the segments go on where they
        // were begun.
        *held = true;
        w->PushButton1().Push();
        ASSERT_TRUE(spinUntil(
            [&] {
                const ScriptedServer::Connections now = server.connectionsNow();
                return std::count_if(now.held.begin(), now.held.end(), [](const auto& h) {
                           return h.partWay && bm::test::HeaderOf(h.request, "Range") != "bytes=0-";
                       }) == 5;
            },
            30000))
            << w->StaticText4().Text() << " "
            << ::testing::PrintToString(bm::test::EntriesIn(folder()));
        EXPECT_EQ(bm::test::EntriesIn(folder()), (std::vector<std::string>{"f.bin", "~f1.bin"}))
            << "started again";
        w->PushButton1().Push();
        ASSERT_FALSE(w->p_DownloadStartCheck);
        EXPECT_EQ(bm::test::EntriesIn(folder()), (std::vector<std::string>{"f.bin", "~f1.bin"}))
            << "stopped again";
        release();
    }
    w->PushButton1().Push();
    ASSERT_TRUE(spinUntil([&] { return idle(); }, 60000)) << w->StaticText4().Text();

    // The socket engine's continue asks from the overlap before the bytes
    // begun; the curl engine asks for the overlap alone, then from there.
    const std::uintmax_t askedFrom =
        curl ? begun
             : static_cast<std::uintmax_t>(OverlapProof::From(static_cast<std::int64_t>(begun)));
    EXPECT_TRUE(bm::test::AskedFrom(server.requests(), askedFrom))
        << "segment 0 stopped at " << begun << ": " << ::testing::PrintToString(server.requests());
    EXPECT_EQ(bm::test::EntriesIn(folder()), (std::vector<std::string>{"f.bin", "f1.bin"}));
    EXPECT_TRUE(readFileBytes(folder() + "/f.bin") == othersFile) << "the other's file";
    EXPECT_TRUE(readFileBytes(folder() + "/f1.bin") == body) << "not the file whole";
    const std::string lines = history();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_NE(lines.find("\tOK\tf1.bin\t"), std::string::npos) << lines;
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, SplitStoppedBesideAnotherItemsSplit,
                         ::testing::Combine(::testing::Values(false, true),
                                            ::testing::ValuesIn(kSplitStoppedCases)),
                         [](const auto& info) {
                             return inEngine(info, std::get<1>(info.param).name);
                         });

// The program ended between the join's move of the file and its removal of
// the segment folder (the segments went as they were appended): the next
// start of the item completes the file already whole and takes the segment
// folder it left along, in either engine.
class JoinEndedAfterTheMove : public DownloadWindowEngine,
                              public ::testing::WithParamInterface<bool /*curl*/> {};

TEST_P(JoinEndedAfterTheMove, TheNextStartLeavesNothingBehind) {
    w->CheckBox2().SetValue(GetParam());
    const std::string url = nginx_->url("/mid.bin");
    std::unique_ptr<bm::test::CrashLeftovers> left;
    {
        // What the program's end would leave at that point: the moved file
        // and the segment folder beside it.
        bm::test::JoinPointHold hold(FileJointThread::Point::Moved, [&] {
            left = std::make_unique<bm::test::CrashLeftovers>(folder(), home.root + "/kept",
                                                              "mid.bin");
        });
        ASSERT_TRUE(run(url)) << w->StaticText4().Text();
        ASSERT_TRUE(hold.reached());
    }
    const auto life = w->Life();
    w->Close();
    ASSERT_TRUE(spinUntil([&] { return life.expired(); }));
    // The folder holds no file by then: it is put back with its notes.
    std::filesystem::create_directories(folder() + "/~mid.bin");
    left->Restore();
    ASSERT_TRUE(OwnFile::Pending(rt::FolderItem(folder() + "/~mid.bin"), OwnFile::KeyOf(url), ""));

    w = DownloadWindow::New();
    w->CheckBox2().SetValue(GetParam());
    statuses.clear();
    ASSERT_TRUE(run(url)) << w->StaticText4().Text();

    EXPECT_EQ(bm::test::firstDifference(nginx_->root() + "/mid.bin", folder() + "/mid.bin"), -1);
    EXPECT_EQ(bm::test::EntriesIn(folder()), std::vector<std::string>{"mid.bin"});
    const std::string h = history();
    EXPECT_EQ(std::count(h.begin(), h.end(), '\n'), 2) << h;
    EXPECT_EQ(h.find("\tOK\tmid1.bin"), std::string::npos) << h;
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, JoinEndedAfterTheMove, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Curl" : "Socket"; });

// A download-folder script chosen in the settings and the folder rule 0: the
// probe decides the same-name policy on the folder the engines save into,
// the script's. Under the overwriting policy a user's file there is replaced
// by the split download once whole; a file of that name in the download
// folder above is another folder's and stays as it is, in either engine.
class ProbesTheFolderTheEnginesSaveInto
    : public DownloadWindowEngine,
      public ::testing::WithParamInterface<std::tuple<bool /*curl*/, bool /*userFileInScripts*/>> {
};

TEST_P(ProbesTheFolderTheEnginesSaveInto, ReplacesOnlyTheFileThere) {
    const auto [curl, inScripts] = GetParam();
    ScriptHooks::SetFolderScriptRunner(
        [](const std::string&, const std::string&) { return std::string("same/"); });
    pref->ScriptDLFolder = {"'Same;script"};
    pref->ScriptSelDLFolder = "Same";
    pref->DirectoryDownload = 0;
    pref->SameFileName = 2;
    w->CheckBox2().SetValue(curl);
    std::filesystem::create_directories(folder() + "/same");
    const std::string user = folder() + (inScripts ? "/same/mid.bin" : "/mid.bin");
    ASSERT_TRUE(bm::test::writeFileBytes(user, "the user's own mid.bin"));

    const bool ran = run(nginx_->url("/mid.bin"));
    ScriptHooks::SetFolderScriptRunner(nullptr);
    ASSERT_TRUE(ran) << w->StaticText4().Text();

    EXPECT_EQ(bm::test::firstDifference(nginx_->root() + "/mid.bin", folder() + "/same/mid.bin"),
              -1);
    EXPECT_EQ(bm::test::EntriesIn(folder() + "/same"), std::vector<std::string>{"mid.bin"});
    if (inScripts) {
        EXPECT_EQ(bm::test::EntriesIn(folder()), std::vector<std::string>{"same"});
    } else {
        EXPECT_EQ(readFileBytes(user), "the user's own mid.bin");
        EXPECT_EQ(bm::test::EntriesIn(folder()), (std::vector<std::string>{"mid.bin", "same"}));
    }
    EXPECT_NE(history().find("\tOK\tmid.bin\t"), std::string::npos) << history();
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, ProbesTheFolderTheEnginesSaveInto,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Curl" : "Socket") +
                                    (std::get<1>(info.param) ? "UserFileInTheScriptsFolder"
                                                             : "UserFileInTheFolderAbove");
                         });
// Over TLS a body without a length is whole only when the server's
// close_notify ends it; a TCP end without it is a cut: the item fails with
// Socket Error and keeps what came, as a reset does over plain HTTP.
struct TlsEndCase {
    const char* name;
    bool chunked;
    bool closeNotify;
    const char* history; // the history line's status
    std::size_t kept;    // bytes the server sent of its body (npos: all)
};
void PrintTo(const TlsEndCase& c, std::ostream* os) {
    *os << c.name;
}

const TlsEndCase kTlsEnds[] = {
    {"ClosedInOrder", false, true, "OK", 200000},
    {"CutWithoutTheClose", false, false, "Error Socket Error", 60000},
    // A chunked body is whole with its last chunk; cut before it, it keeps
    // the data that came.
    {"ChunkedClosedInOrder", true, true, "OK", std::string::npos},
    {"ChunkedCutWithoutTheClose", true, false, "Error Socket Error", 60000},
};

class DownloadWindowTlsEnd : public DownloadWindowEngine,
                             public ::testing::WithParamInterface<TlsEndCase> {};

TEST_P(DownloadWindowTlsEnd, OnlyTheServersCloseEndsABodyWithoutALength) {
    const TlsEndCase& c = GetParam();
    bm::test::TestCertificates certs;
    ASSERT_TRUE(certs.ok()) << certs.error();
    const bm::test::TrustedTestCA trusted(certs);
    ASSERT_TRUE(trusted.ok());
    const std::string body = bm::test::testBytes(200000, 44);
    const std::string coded = c.chunked ? bm::test::chunkedCoding(body) : body;
    ScriptedServer server(certs.serverPem(), certs.serverKey());
    ASSERT_NE(server.port(), 0);
    // The probe and the download get the same answer.
    ServerCase sc;
    sc.name = c.name;
    sc.reply = {c.chunked ? "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          : "HTTP/1.0 200 OK\r\n\r\n",
                coded};
    if (!c.closeNotify) {
        sc.cutBodyAfter = 60000;
        sc.endWithoutTlsClose = true;
    }
    server.setDefaultCase(sc);
    pref->Retry = 0;
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/tls.bin";
    ASSERT_TRUE(run(url)) << w->StaticText4().Text();
    EXPECT_EQ(history().substr(0, history().find("\ttls.bin\t")),
              history().substr(0, history().find('\t')) + "\t" + c.history)
        << history();
    const std::string kept =
        c.chunked ? bm::test::chunkedDataIn(coded, c.kept) : body.substr(0, c.kept);
    EXPECT_TRUE(readFileBytes(folder() + "/tls.bin") == kept)
        << readFileBytes(folder() + "/tls.bin").size();
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, DownloadWindowTlsEnd, ::testing::ValuesIn(kTlsEnds),
                         [](const auto& info) { return std::string(info.param.name); });

// A chunked body is whole only where its framing holds, plain and over TLS,
// in either engine: a length beside the chunks announces nothing, and a last
// chunk with other bytes after its "0" or data without its CR LF is a cut
// body that keeps what came.
class DownloadWindowChunkedFraming
    : public DownloadWindowEngine,
      public ::testing::WithParamInterface<bm::test::ChunkedFramingRun> {};

TEST_P(DownloadWindowChunkedFraming, IsWholeOnlyWhereItHolds) {
    const auto& [framing, tls, curl] = GetParam();
    bm::test::TestCertificates certs;
    ASSERT_TRUE(certs.ok()) << certs.error();
    const bm::test::TrustedTestCA trusted(certs);
    ASSERT_TRUE(trusted.ok());
    qputenv("CURL_CA_BUNDLE", QByteArray::fromStdString(certs.caPem()));
    const std::string body = bm::test::testBytes(200000, 48);
    auto server = tls ? std::make_unique<ScriptedServer>(certs.serverPem(), certs.serverKey())
                      : std::make_unique<ScriptedServer>();
    ASSERT_NE(server->port(), 0);
    // The probe and the download get the same answer.
    ServerCase sc;
    sc.name = framing.name;
    sc.reply = {bm::test::chunkedFramingAnswer(framing, body)};
    server->setDefaultCase(sc);
    pref->Retry = 0;
    w->CheckBox2().SetValue(curl);
    const std::string url = std::string(tls ? "https" : "http") +
                            "://127.0.0.1:" + std::to_string(server->port()) + "/framed.bin";
    const bool ended = run(url);
    qunsetenv("CURL_CA_BUNDLE");
    ASSERT_TRUE(ended) << w->StaticText4().Text();

    const std::vector<std::string> line = bm::test::HistoryLineOf(history(), url);
    ASSERT_GE(line.size(), 2u) << history();
    EXPECT_EQ(line[1], framing.whole ? "OK" : "Error Socket Error") << history();
    EXPECT_TRUE(readFileBytes(folder() + "/framed.bin") == body)
        << readFileBytes(folder() + "/framed.bin").size();
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, DownloadWindowChunkedFraming,
                         ::testing::ValuesIn(bm::test::chunkedFramingRuns()),
                         bm::test::chunkedFramingRunName);

// A server whose certificate has expired: in either engine (the window
// probes with its own socket) the item fails with Socket Error in its history
// line and the window's own error-log line, as before, while the error log
// names the reason in a line of its own at each try, and the status line
// shows it while the retry waits (held there by the test clock).
class RefusedCertificate : public DownloadWindowEngine,
                           public ::testing::WithParamInterface<bool /*curl*/> {};

TEST_P(RefusedCertificate, NamesItsReasonInTheErrorLogAndTheStatusLine) {
    const bool curl = GetParam();
    bm::test::TestCertificates certs;
    ASSERT_TRUE(certs.ok()) << certs.error();
    const bm::test::TrustedTestCA trusted(certs);
    ASSERT_TRUE(trusted.ok());
    const auto [pem, key] =
        certs.issue("expired", {"IP:127.0.0.1"}, bm::test::TestCertificates::Validity::Expired);
    ASSERT_FALSE(pem.empty()) << certs.error();
    ScriptedServer server(pem, key);
    ASSERT_NE(server.port(), 0);
    server.setDefaultCase({.name = "expired", .reply = {"HTTP/1.1 200 OK\r\n\r\nhello"}});
    w->CheckBox2().SetValue(curl);
    pref->Retry = 1;
    constexpr int kRetryWait = 777;
    pref->ReTryTimerTicks = kRetryWait;
    rt::TimerTestClock clock(
        [](int period) { return period == kRetryWait ? rt::TimerTestClock::kHeld : period; });
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/x.bin";
    const std::string reason = "The certificate has expired.";
    w->MP_ReadDownloadList(url, "", false);
    w->PushButton1().Push();
    const std::string retrying = "Socket Error - " + reason + " /リトライ1/1";
    ASSERT_TRUE(spinUntil([&] { return w->StaticText4().Text() == retrying; }))
        << w->StaticText4().Text();
    clock.Advance(kRetryWait);
    ASSERT_TRUE(spinUntil([&] { return idle(); })) << w->StaticText4().Text();

    EXPECT_EQ(history().substr(history().find('\t')), "\tError Socket Error\t\t" + url + "\t\n");
    const std::string& log = myglobal::g_ErrorLog;
    const std::string refusal = "  TLS Certificate Error - " + url + "    " + reason + "\r";
    const std::size_t first = log.find(refusal);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(refusal, first + 1), std::string::npos) << "one for each try: " << log;
    EXPECT_NE(log.find("  Download Error - " + url + "    Socket Error\r"), std::string::npos)
        << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\r'), 3) << log;
    EXPECT_TRUE(server.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowEngine, RefusedCertificate, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Curl" : "Socket"; });

// Over TLS the probe, the second look and the five segments of every split
// item offer sessions kept since the first connection to the server: only
// the queue's very first connection makes a full handshake, though the five
// segments start together and a TLS 1.3 ticket serves one connection; in
// TLS 1.2 the session comes with the handshake, before the certificate is
// checked.
TEST_F(DownloadWindowEngine, ASplitsConnectionsOverTlsResumeTheFirstConnectionsSession) {
    bm::test::TestCertificates certs;
    ASSERT_TRUE(certs.ok()) << certs.error();
    const bm::test::TrustedTestCA trusted(certs);
    ASSERT_TRUE(trusted.ok());
    constexpr int kItems = 4;
    for (const char* protocols : {"TLSv1.3", "TLSv1.2"}) {
        SCOPED_TRACE(protocols);
        // A server of its own: no session of the other row is its.
        NginxOptions o;
        o.certPem = certs.serverPem();
        o.keyPem = certs.serverKey();
        o.tlsProtocols = protocols;
        NginxServer tls(o);
        ASSERT_TRUE(tls.ok()) << tls.error();
        std::string urls;
        for (int i = 1; i <= kItems; ++i) {
            const std::string name = "s" + std::to_string(i) + ".bin";
            bm::test::writeTestFile(tls.root(), name, 1u << 20, static_cast<std::uint64_t>(i));
            urls += tls.url("/" + name) + "\n";
        }
        statuses.clear();
        ASSERT_TRUE(run(urls)) << w->StaticText4().Text();
        EXPECT_EQ(w->StaticText4().Text(), "ダウンロード完了");
        for (int i = 1; i <= kItems; ++i) {
            const std::string name = "s" + std::to_string(i) + ".bin";
            EXPECT_EQ(bm::test::firstDifference(tls.root() + "/" + name, folder() + "/" + name), -1)
                << name;
        }
        const auto log = tls.accessLog();
        std::size_t segments = 0;
        for (const auto& e : log) {
            EXPECT_EQ(e.tlsProtocol, protocols) << e.line;
            segments += e.status == 206 && e.header("range") != "bytes=0-" &&
                        e.header("range") != "bytes=10240-";
        }
        EXPECT_EQ(segments, static_cast<std::size_t>(5 * kItems)) << "not split";
        const bm::test::TlsHandshakes h = bm::test::HandshakesIn(log);
        EXPECT_GE(h.connections, segments);
        EXPECT_EQ(h.full(), 1u) << h.text();
    }
}

// Over TLS too each segment of the socket engine's split is decrypted into
// its file off the window's thread, and the joined file is byte for byte.
TEST_F(DownloadWindowEngine, ASplitOverTlsIsDecryptedOffTheWindowThread) {
    bm::test::TestCertificates certs;
    ASSERT_TRUE(certs.ok()) << certs.error();
    const bm::test::TrustedTestCA trusted(certs);
    ASSERT_TRUE(trusted.ok());
    NginxOptions o;
    o.certPem = certs.serverPem();
    o.keyPem = certs.serverKey();
    NginxServer tls(o);
    ASSERT_TRUE(tls.ok()) << tls.error();
    constexpr std::size_t kSize = 20u << 20;
    bm::test::writeTestFile(tls.root(), "tls.bin", kSize, 45);
    const bm::test::PumpedBytes pumped;
    ASSERT_TRUE(run(tls.url("/tls.bin"))) << w->StaticText4().Text();
    EXPECT_EQ(bm::test::firstDifference(tls.root() + "/tls.bin", folder() + "/tls.bin"), -1);
    EXPECT_NE(history().find("\tOK\ttls.bin\t"), std::string::npos) << history();
    EXPECT_FALSE(pumped.onMadeThread());
    EXPECT_GE(pumped.threads(), 2u);
    // Before each hand-over at most what a socket holds unread (twice
    // kMaxUnread) passed the window's thread.
    EXPECT_GE(pumped.total(), static_cast<std::int64_t>(kSize - 5 * 2 * rt::TCPSocket::kMaxUnread));
}

} // namespace
