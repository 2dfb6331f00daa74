#include "transfer/curlShell.h"
#include "net/BegunVersion.h"
#include "net/DownloadErrors.h"
#include "net/NameSafety.h"
#include "net/OwnFile.h"
#include "net/ScriptHooks.h"
#include "runtime/Thread.h"
#include "support/DecidedSegments.h"
#include "support/NginxServer.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/SegmentJoin.h"
#include "support/Spin.h"
#include "support/TestFiles.h"
#include "support/VersionedFile.h"
#include "transfer/CurlRecorder.h"
#include "transfer/FileJointThread.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <sys/file.h>
#include <unistd.h>

namespace {

using namespace bm::test;

constexpr std::size_t kBigSize = 20 * 1024 * 1024;
constexpr std::uint64_t kBigSeed = 3;
constexpr std::size_t kSmallSize = 200000;
constexpr std::uint64_t kSmallSeed = 5;
// Slow enough for several progress ticks of a 20 MB file.
constexpr int kSlowRate = 8 * 1024 * 1024;

NginxOptions site() {
    NginxOptions o;
    o.slow("/slow/", kSlowRate);
    o.slow("/crawl/", 256 * 1024);
    // Several seconds for the small file: a second engine started after the
    // first's first progress tick (curl reports every 500 ms) still meets the
    // first one writing, however slowly a loaded machine starts curl.
    o.slow("/creep/", 80 * 1024);
    o.fixedStatus("/broken", 500);
    o.redirect("/moved", 302, "/small.bin");
    o.at("/@good/small.bin").file = "small.bin";
    for (const auto& [path, value] : std::vector<std::pair<std::string, std::string>>{
             {"/cd/up", "attachment; filename=\"../../x.bin\""},
             {"/cd/absolute", "attachment; filename=/tmp/evil.bin"},
             {"/cd/sub", "attachment; filename=a/b.bin"},
             {"/cd/dots", "attachment; filename=.."},
             {"/cd/query", "attachment; filename=\"dl.cgi?id=1&file=report.pdf\""},
             {"/cd/sjis", "attachment; filename=\"\x95\xF1\x8D\x90.bin\""}}) {
        o.at(path).file = "small.bin";
        o.contentDisposition(path, value);
    }
    return o;
}

// One nginx for the suite, serving a 20 MB and a 200 kB file.
class CurlShellDownload : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = std::make_unique<NginxServer>(site());
        if (server_->ok()) {
            writeTestFile(server_->root(), "big.bin", kBigSize, kBigSeed);
            writeTestFile(server_->root(), "small.bin", kSmallSize, kSmallSeed);
            writeTestFile(server_->root(), "pic.txt", 1000, 7);
            writeTestFile(server_->root(), "photo.jpeg", 1000, 7);
            writeTestFile(server_->root(), "x.tar.gz", 1000, 7);
            // Served as application/octet-stream, a type outside the table.
            writeTestFile(server_->root(), "octets", 1000, 7);
        }
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(server_->ok()) << server_->error();
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkdir("downloads"));
        server_->clearAccessLog();
    }

    std::string folder() const { return dir_.filePath("downloads").toStdString(); }
    std::string inFolder(const std::string& name) const { return folder() + "/" + name; }
    static std::string url(const std::string& path) { return server_->url(path); }

    // Starts `e` on `path` and waits for its end.
    void run(curlShell& e, CurlEvents& ev, const std::string& path) {
        record(e, ev);
        e.MP_DownloadStart(url(path), rt::FolderItem(folder()), "", 0, "");
        ASSERT_TRUE(waitForEnd(ev)) << "no final event";
    }

    static inline std::unique_ptr<NginxServer> server_;
    QTemporaryDir dir_;
    ScopedPref pref_;
};

TEST_F(CurlShellDownload, ATwentyMegabyteFileArrivesWholeWithProgressThatOnlyRises) {
    curlShell e;
    CurlEvents ev;
    run(e, ev, "/slow/big.bin");
    ASSERT_TRUE(ev.completed) << ev.error << " " << ev.reason;
    EXPECT_EQ(sha1OfFile(inFolder("big.bin")), sha1Of(testBytes(kBigSize, kBigSeed)));
    EXPECT_EQ(ev.total, static_cast<double>(kBigSize));
    EXPECT_FALSE(ev.hashChecked);
    EXPECT_EQ(ev.fileName, "big.bin");
    EXPECT_EQ(ev.folder, rt::FolderItem(folder()));
    EXPECT_TRUE(ev.started);
    EXPECT_EQ(ev.startName, "big.bin");

    ASSERT_GE(ev.percents.size(), 2u);
    for (std::size_t i = 1; i < ev.percents.size(); ++i) {
        EXPECT_LE(ev.percents[i - 1], ev.percents[i]) << "tick " << i;
    }
    EXPECT_EQ(ev.percents.back(), 100);
    EXPECT_EQ(ev.sizes.back(), "20.0MB / 20.0MB");
    EXPECT_EQ(ev.received.back(), "20.0MB");
}

TEST_F(CurlShellDownload, ATruncatedCopyIsResumedFromItsEnd) {
    const std::size_t have = kSmallSize / 4;
    ASSERT_TRUE(writeFileBytes(inFolder("small.bin"), testBytes(have, kSmallSeed)));
    curlShell e;
    e.SameFileName = 0;
    CurlEvents ev;
    run(e, ev, "/small.bin");
    ASSERT_TRUE(ev.completed) << ev.error;
    EXPECT_EQ(sha1OfFile(inFolder("small.bin")), sha1Of(testBytes(kSmallSize, kSmallSeed)));

    // No note ties the copy to the server's file: its bytes are compared
    // with the server's first (a copy shorter than the overlap from its
    // first byte), then the rest is appended.
    ASSERT_TRUE(server_->waitForAccessLogLines(3));
    const auto log = server_->accessLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].method, "HEAD");
    EXPECT_EQ(log[1].header("Range"), "bytes=0-" + std::to_string(have - 1));
    EXPECT_EQ(log[1].bytesSent, static_cast<long long>(have));
    EXPECT_EQ(log[2].header("Range"), "bytes=" + std::to_string(have) + "-");
    EXPECT_EQ(log[2].bytesSent, static_cast<long long>(kSmallSize - have));
}

// The curl engine against the scripted server, with a file on disk that
// names the version it was begun for.
class CurlShellVersion : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    std::string path(const std::string& name) const {
        return dir_.path().toStdString() + "/" + name;
    }
    // Writes `bytes` as `name`, noted as begun for version "v1"; false where
    // the file system keeps no extended attributes.
    bool notedFile(const std::string& name, const std::string& bytes) {
        return writeFileBytes(path(name), bytes) &&
               rt::FolderItem(path(name)).SetAttribute(BegunVersion::kAttribute, "\"v1\"");
    }
    std::string noted(const std::string& name) const {
        return rt::FolderItem(path(name)).Attribute(BegunVersion::kAttribute);
    }
    // Starts `e` on `name` at the server and waits for its end.
    // A segment goes into the folder decided for its split.
    void run(curlShell& e, CurlEvents& ev, const std::string& name) {
        record(e, ev);
        const std::string item = "http://127.0.0.1:" + std::to_string(server_.port()) + "/" + name;
        if (e.BunkatuCheck)
            HandDecided(e, item, rt::FolderItem(dir_.path().toStdString()));
        e.MP_DownloadStart(item, rt::FolderItem(dir_.path().toStdString()), "", 0, "");
        ASSERT_TRUE(waitForEnd(ev)) << "no final event";
    }

    ScopedPref pref_;
    QTemporaryDir dir_;
    ScriptedServer server_;
};

// A run that was to continue a file and got no answer at all (after a restart,
// when no IfRange is known) cannot say which version the file holds: the
// version the file names stays as it was.
TEST_F(CurlShellVersion, ARunWithoutAnAnswerLeavesTheVersionTheFileNames) {
    if (!notedFile("v.bin", testBytes(100, 3)))
        GTEST_SKIP() << "this file system keeps no extended attributes";
    ServerCase c;
    c.respond = [](const std::string& request) -> std::vector<std::string> {
        if (request.starts_with("HEAD "))
            return {"HTTP/1.1 200 OK\r\nContent-Length: 300\r\nETag: \"v1\"\r\n\r\n"};
        return {};
    };
    server_.setDefaultCase(c);
    curlShell e;
    e.SameFileName = 0;
    CurlEvents ev;
    run(e, ev, "v.bin");
    EXPECT_FALSE(ev.completed);
    EXPECT_TRUE(readFileBytes(path("v.bin")) == testBytes(100, 3));
    EXPECT_EQ(noted("v.bin"), "\"v1\"");
}

// A server that ignores If-Range sends a part of its new version and then
// falls silent: the part is taken off the file as soon as its head is seen,
// not when (if ever) curl ends. The file is the item's own part, whose notes
// prove it of version 1: it is continued without comparing its last bytes.
TEST_F(CurlShellVersion, APartOfAnotherVersionIsTakenOffAsSoonAsItsHeadIsSeen) {
    const std::string part = versionBytes(1, 20000).substr(0, 1000);
    if (!notedFile("f.bin", part))
        GTEST_SKIP() << "this file system keeps no extended attributes";
    ASSERT_TRUE(OwnFile::Begin(
        rt::FolderItem(path("f.bin")),
        OwnFile::KeyOf("http://127.0.0.1:" + std::to_string(server_.port()) + "/f.bin"), "f.bin"));
    ServerCase c;
    c.keepOpen = true;
    c.respond = [](const std::string& request) -> std::vector<std::string> {
        const VersionedAnswer a = switchingFileAnswer(request, 20000, false);
        if (request.find("\r\nRange: ") == std::string::npos)
            return {a.head};
        return {a.head + a.body.substr(0, 500)};
    };
    server_.setDefaultCase(c);
    curlShell e;
    e.SameFileName = 0;
    CurlEvents ev;
    run(e, ev, "f.bin");
    EXPECT_FALSE(ev.completed);
    EXPECT_EQ(ev.error, 5);
    EXPECT_TRUE(readFileBytes(path("f.bin")) == part);
    EXPECT_EQ(noted("f.bin"), "\"v1\"");
}

// A segment asks for its range of the version the probe saw; a server that
// ignores If-Range sends the range of its new version, which is no part of
// this file: nothing of it stays.
TEST_F(CurlShellVersion, ASegmentOfAnotherVersionIsNotKept) {
    ServerCase c;
    c.respond = [](const std::string& request) -> std::vector<std::string> {
        const VersionedAnswer a = switchingFileAnswer(request, 20000, false);
        return {a.head + a.body};
    };
    server_.setDefaultCase(c);
    curlShell e;
    e.ID = 2;
    e.StartFileSize = 8000;
    e.SegmentSize = 4000;
    e.SaveFileName = "f.bin";
    e.BunkatuCheck = true;
    e.FileName = "segment2";
    e.IfRange = "\"v1\"";
    CurlEvents ev;
    run(e, ev, "f.bin");
    EXPECT_FALSE(ev.completed);
    EXPECT_EQ(ev.error, 5);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path("~f.bin/segment2"))));
}

TEST_F(CurlShellDownload, AWholeCopyResumedIsCompleteAndUnchanged) {
    ASSERT_TRUE(writeFileBytes(inFolder("small.bin"), testBytes(kSmallSize, kSmallSeed)));
    curlShell e;
    CurlEvents ev;
    run(e, ev, "/small.bin");
    ASSERT_TRUE(ev.completed) << ev.error;
    EXPECT_EQ(sha1OfFile(inFolder("small.bin")), sha1Of(testBytes(kSmallSize, kSmallSeed)));
}

TEST_F(CurlShellDownload, AnErrorAnswerOfTheDownloadNeverBecomesTheFile) {
    // The probe's 500 lets the download run, which fails on the same answer:
    // no error page is saved, and a copy being resumed keeps its bytes.
    const std::string partial = testBytes(1000, 9);
    ASSERT_TRUE(writeFileBytes(inFolder("broken"), partial));
    curlShell e;
    CurlEvents ev;
    run(e, ev, "/broken");
    EXPECT_FALSE(ev.completed);
    EXPECT_EQ(ev.error, 5);
    EXPECT_EQ(ev.reason, "500 Internal Server Error");
    EXPECT_EQ(readFileBytes(inFolder("broken")), partial);
}

class CurlShellSegments : public CurlShellDownload {
protected:
    // Starts segment i of `plan` on `path`, as the single-download window does.
    void startSegment(curlShell& e, CurlEvents& ev, const SegmentPlan& plan, int i,
                      const std::string& path, int sameFileName = 0) {
        startHanded(e, ev, plan, i, path, sameFileName, std::nullopt);
    }
    // As startSegment, handed `handed` as the split's folder (without one:
    // the folder the window's decider decides for the split).
    void startHanded(curlShell& e, CurlEvents& ev, const SegmentPlan& plan, int i,
                     const std::string& path, int sameFileName,
                     const std::optional<rt::FolderItem>& handed) {
        record(e, ev);
        e.MP_Initialize();
        e.SameFileName = sameFileName;
        e.ID = i;
        e.StartFileSize = plan.start[static_cast<std::size_t>(i)];
        e.SegmentSize = plan.planned[static_cast<std::size_t>(i)];
        e.FinalSegmentCheck = i == 4;
        e.SaveFileName = "big.bin";
        e.BunkatuCheck = true;
        e.FileName = "segment" + std::to_string(i);
        // One item's segments, as the window starts them, whatever URL one
        // of them is given.
        e.Owner.key = OwnFile::KeyOf(url("/big.bin"));
        e.Owner.Default(url(path), &e);
        e.SegmentFolderDecided =
            handed ? *handed
                   : DecidedSegmentFolder(rt::FolderItem(folder()), e.SaveFileName, e.Owner);
        e.MP_DownloadStart(url(path), rt::FolderItem(folder()), "", 0, "");
    }

    std::unique_ptr<FileJointThread> joiner(SegmentJoinWindow& window, const SegmentPlan& plan) {
        return SegmentJoiner(window, rt::FolderItem(folder()), "big.bin", url("/big.bin"), plan);
    }
};

TEST_F(CurlShellSegments, FiveSegmentRunsAndTheJoinerGiveTheFile) {
    const SegmentPlan plan = SegmentPlan::For(kBigSize);
    std::array<curlShell, 5> engines;
    std::array<CurlEvents, 5> events;
    for (int i = 0; i < 5; ++i)
        startSegment(engines[i], events[i], plan, i, "/big.bin");
    ASSERT_TRUE(spinUntil(
        [&] {
            return std::all_of(events.begin(), events.end(),
                               [](const auto& e) { return e.ended(); });
        },
        60000));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(events[i].completed) << events[i].error;
        // Each reports the window's save folder and the segment's own folder.
        EXPECT_EQ(events[i].startName, "big.bin");
        EXPECT_EQ(events[i].startFolder, rt::FolderItem(folder()));
        EXPECT_EQ(events[i].folder.Name(), "~big.bin");
        EXPECT_EQ(events[i].total, static_cast<double>(plan.length[static_cast<std::size_t>(i)]));
    }

    // The five ranges meet without gap or overlap.
    std::set<std::string> ranges;
    for (const NginxAccessEntry& entry : server_->accessLog())
        if (entry.method == "GET")
            ranges.insert(entry.header("Range"));
    const auto c = static_cast<long long>(plan.chunk);
    EXPECT_EQ(ranges, (std::set<std::string>{
                          "bytes=0-" + std::to_string(c),
                          "bytes=" + std::to_string(c + 1) + "-" + std::to_string(2 * c),
                          "bytes=" + std::to_string(2 * c + 1) + "-" + std::to_string(3 * c),
                          "bytes=" + std::to_string(3 * c + 1) + "-" + std::to_string(4 * c),
                          "bytes=" + std::to_string(4 * c + 1) + "-",
                      }));

    SegmentJoinWindow window{rt::FolderItem(folder()), "http://example/big.bin"};
    auto j = joiner(window, plan);
    j->Run();
    ASSERT_TRUE(spinUntil([&] { return window.done; }, 60000));
    EXPECT_EQ(window.outcome, FileJointThread::Outcome::Joined);
    EXPECT_EQ(sha1OfFile(inFolder("big.bin")), sha1Of(testBytes(kBigSize, kBigSeed)));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(inFolder("~big.bin"))));
}

TEST_F(CurlShellSegments, AFailedSegmentIsAnErrorAndTheJoinKeepsTheSegments) {
    const SegmentPlan plan = SegmentPlan::For(kBigSize);
    std::array<curlShell, 5> engines;
    std::array<CurlEvents, 5> events;
    for (int i = 0; i < 5; ++i)
        startSegment(engines[i], events[i], plan, i, i == 2 ? "/broken" : "/big.bin");
    ASSERT_TRUE(spinUntil(
        [&] {
            return std::all_of(events.begin(), events.end(),
                               [](const auto& e) { return e.ended(); });
        },
        60000));
    EXPECT_FALSE(events[2].completed);
    EXPECT_EQ(events[2].error, 5);
    EXPECT_EQ(events[2].errorName, "segment2");
    // The window restarts a failed segment at its own offset.
    EXPECT_EQ(engines[2].StartFileSize, plan.start[2]);
    for (int i : {0, 1, 3, 4}) {
        EXPECT_TRUE(events[i].completed) << i;
    }

    SegmentJoinWindow window{rt::FolderItem(folder()), "http://example/big.bin"};
    auto j = joiner(window, plan);
    j->Run();
    ASSERT_TRUE(spinUntil([&] { return window.done; }, 60000));
    EXPECT_EQ(window.outcome, FileJointThread::Outcome::Failed);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(inFolder("big.bin"))));
    for (int i : {0, 1, 3, 4})
        EXPECT_EQ(rt::FolderItem(inFolder("~big.bin/segment" + std::to_string(i))).Length(),
                  static_cast<std::int64_t>(plan.length[static_cast<std::size_t>(i)]));
}

// A segment goes only into the folder decided for its split, and only while
// that is still the item's: handed none, or one another item took up since,
// it chooses no folder of its own, writes nothing anywhere and ends in
// error 4.
TEST_F(CurlShellSegments, ASegmentWritesOnlyIntoTheFolderDecidedForIt) {
    using bm::test::Handed;
    const SegmentPlan plan = SegmentPlan::For(kSmallSize);
    for (const auto& row : bm::test::kHandedRows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(folder());
        std::filesystem::create_directory(folder());
        curlShell e;
        CurlEvents ev;
        std::optional<rt::FolderItem> handed;
        if (row.handed == Handed::Nothing)
            handed = rt::FolderItem();
        if (row.handed == Handed::AnotherItemsNow) {
            // Decided for the item, then begun anew by another item's split
            // (the item's folder gone meanwhile, its name free again).
            const OwnFile::Owner owner{OwnFile::KeyOf(url("/big.bin")), "the item"};
            handed = DecidedSegmentFolder(rt::FolderItem(folder()), "big.bin", owner);
            ASSERT_TRUE(handed->IsValid());
            ASSERT_TRUE(OwnFile::Begin(*handed, OwnFile::KeyOf(url("/other/big.bin")),
                                       NameSafety::SegmentFolderName("big.bin")));
        }
        startHanded(e, ev, plan, 1, "/small.bin", 0, handed);
        ASSERT_TRUE(waitForEnd(ev));
        EXPECT_EQ(bm::test::MadeUnder(folder()),
                  bm::test::MadeFor(row.handed, "/~big.bin", "segment1"));
        if (row.handed == Handed::TheItems) {
            EXPECT_TRUE(ev.completed) << ev.error;
        } else {
            EXPECT_FALSE(ev.completed);
            EXPECT_EQ(ev.error, DownloadErrors::FileUnusable);
        }
    }
}

TEST_F(CurlShellSegments, ASegmentNeverTakesTheSameNamePolicy) {
    // A file named like a segment in the download folder is nothing to the
    // segment, which lives in a folder of its own.
    ASSERT_TRUE(writeFileBytes(inFolder("segment1"), "unrelated"));
    const SegmentPlan plan = SegmentPlan::For(kSmallSize);
    curlShell e;
    CurlEvents ev;
    startSegment(e, ev, plan, 1, "/small.bin", 1);
    ASSERT_TRUE(waitForEnd(ev));
    ASSERT_TRUE(ev.completed) << ev.error;
    EXPECT_EQ(readFileBytes(inFolder("~big.bin/segment1")),
              testBytes(static_cast<std::size_t>(plan.length[1]), kSmallSeed,
                        static_cast<std::uint64_t>(plan.start[1])));
    EXPECT_EQ(readFileBytes(inFolder("segment1")), "unrelated");
}

TEST_F(CurlShellDownload, TwoEnginesNeverWriteOneFile) {
    curlShell first, second;
    CurlEvents a, b;
    for (curlShell* e : {&first, &second}) {
        e->SaveFileName = "same.bin";
        e->SameFileName = 2;
    }
    record(first, a);
    record(second, b);
    first.MP_DownloadStart(url("/creep/small.bin"), rt::FolderItem(folder()), "", 0, "");
    ASSERT_TRUE(spinUntil([&] { return !a.percents.empty(); }));
    second.MP_DownloadStart(url("/small.bin"), rt::FolderItem(folder()), "", 0, "");
    ASSERT_TRUE(waitForEnd(b));
    // The name another engine writes counts as a file the second may not
    // replace: it takes the first free numbered name and replaces nothing.
    ASSERT_TRUE(b.completed) << b.error;
    EXPECT_EQ(b.fileName, "same1.bin");
    ASSERT_TRUE(waitForEnd(a));
    ASSERT_TRUE(a.completed) << a.error;
    EXPECT_EQ(sha1OfFile(inFolder("same.bin")), sha1Of(testBytes(kSmallSize, kSmallSeed)));
    EXPECT_EQ(sha1OfFile(inFolder("same1.bin")), sha1Of(testBytes(kSmallSize, kSmallSeed)));

    // With numbered names the second takes the next free one.
    curlShell third, fourth;
    CurlEvents c, d;
    for (curlShell* e : {&third, &fourth}) {
        e->SaveFileName = "other.bin";
        e->SameFileName = 3;
    }
    record(third, c);
    record(fourth, d);
    third.MP_DownloadStart(url("/creep/small.bin"), rt::FolderItem(folder()), "", 0, "");
    ASSERT_TRUE(spinUntil([&] { return !c.percents.empty(); }));
    fourth.MP_DownloadStart(url("/small.bin"), rt::FolderItem(folder()), "", 0, "");
    ASSERT_TRUE(waitForEnd(d));
    ASSERT_TRUE(waitForEnd(c));
    ASSERT_TRUE(c.completed && d.completed) << c.error << " " << d.error;
    EXPECT_EQ(c.fileName, "other.bin");
    EXPECT_EQ(d.fileName, "other1.bin");
    for (const char* name : {"other.bin", "other1.bin"}) {
        EXPECT_EQ(sha1OfFile(inFolder(name)), sha1Of(testBytes(kSmallSize, kSmallSeed))) << name;
    }
}

std::string md5Of(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

TEST_F(CurlShellDownload, TheChecksumDecidesBetweenCompleteAndError15) {
    struct Row {
        const char* name;
        std::string expected;
        bool completes;
        bool hashChecked;
    };
    const std::string content = testBytes(kSmallSize, kSmallSeed);
    const Row rows[] = {
        {"MatchingMD5InLowerCase", md5Of(content), true, true},
        {"OtherMD5", md5Of("other"), false, false},
        {"NoKnownChecksum", "ABCD", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QDir(QString::fromStdString(folder())).removeRecursively();
        QDir().mkpath(QString::fromStdString(folder()));
        curlShell e;
        e.CRCHash = row.expected;
        CurlEvents ev;
        run(e, ev, "/small.bin");
        EXPECT_EQ(ev.completed, row.completes);
        if (row.completes) {
            EXPECT_EQ(ev.hashChecked, row.hashChecked);
            EXPECT_EQ(ev.total, static_cast<double>(kSmallSize));
            EXPECT_EQ(sha1OfFile(inFolder("small.bin")), sha1Of(content));
        } else {
            EXPECT_EQ(ev.error, 15);
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(inFolder("small.bin"))));
        }
    }
}

TEST_F(CurlShellDownload, TheServersDateBecomesTheFilesDate) {
    curlShell e;
    e.ModifiedDateCheck = true;
    CurlEvents ev;
    run(e, ev, "/small.bin");
    ASSERT_TRUE(ev.completed);
    const QDateTime served =
        QFileInfo(QString::fromStdString(server_->root() + "/small.bin")).lastModified();
    const QDateTime saved = QFileInfo(QString::fromStdString(inFolder("small.bin"))).lastModified();
    EXPECT_EQ(saved.toSecsSinceEpoch(), served.toSecsSinceEpoch());
}

TEST_F(CurlShellDownload, TheExtensionIsCorrectedOnce) {
    struct Row {
        const char* name;
        std::string path;
        std::string saveAs;
        bool hogo;
        std::string result;
    };
    const Row rows[] = {
        {"SaveAsNameWithoutExtension", "/pic.txt", "report", false, "report.txt"},
        {"NameWithItsOwnExtension", "/photo.jpeg", "", false, "photo.jpeg"},
        {"NameEndingInADot", "/pic.txt", "file.", false, "file..txt"},
        {"NameEndingInADotProtected", "/pic.txt", "file.", true, "file."},
        {"TheURLsExtensionWins", "/photo.jpeg", "picture", false, "picture.jpeg"},
        // nginx serves .gz as application/octet-stream, outside the table.
        {"TheURLsExtensionNeedsATypeFromTheTable", "/x.tar.gz", "archive", false, "archive"},
        {"TypeOutsideTheTableGivesNone", "/octets", "", false, "octets"},
        {"SaveAsOfTypeOutsideTheTable", "/octets", "x.octet-stream", false, "x.octet-stream"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        curlShell e;
        e.KakuchoshiCheck = true;
        e.KakuchoshiHogo = row.hogo;
        e.SaveFileName = row.saveAs;
        e.SameFileName = 2;
        CurlEvents ev;
        run(e, ev, row.path);
        ASSERT_TRUE(ev.completed) << ev.error;
        EXPECT_EQ(ev.fileName, row.result);
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(inFolder(row.result))));
    }
}

TEST_F(CurlShellDownload, NamesFromTheServerStayInTheDownloadFolder) {
    struct Row {
        const char* path;
        int guess;
        std::string result;
    };
    const Row rows[] = {
        {"/cd/up", 0, "x.bin"},          {"/cd/up", 1, ".. .. x.bin"},
        {"/cd/absolute", 0, "evil.bin"}, {"/cd/absolute", 1, " tmp evil.bin"},
        {"/cd/sub", 0, "b.bin"},         {"/cd/sub", 1, "a b.bin"},
        {"/cd/dots", 0, "dots"},         {"/cd/query", 1, "report.pdf"},
        {"/cd/sjis", 0, "報告.bin"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.path) + " guess " + std::to_string(row.guess));
        pref_->GuessFileName = row.guess;
        curlShell e;
        e.SameFileName = 2;
        CurlEvents ev;
        run(e, ev, row.path);
        ASSERT_TRUE(ev.completed) << ev.error;
        EXPECT_EQ(ev.fileName, row.result);
        EXPECT_EQ(sha1OfFile(inFolder(row.result)), sha1Of(testBytes(kSmallSize, kSmallSeed)));
    }
    // Nothing was made beside the download folder.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"downloads"});
    EXPECT_FALSE(QFileInfo::exists("/tmp/evil.bin"));
}

TEST_F(CurlShellDownload, FolderRulesStayInTheDownloadFolder) {
    const std::string hostFolder = "127.0.0.1_" + std::to_string(server_->port());
    struct Row {
        const char* name;
        int rule;
        std::string path;
        std::string result;
    };
    const Row rows[] = {
        {"HostAfterARedirect", 3, "/moved", hostFolder + "/small.bin"},
        {"AllLevelsSkipDotDot", 1, "/d/../../small.bin", hostFolder + "/d/small.bin"},
        {"ParentDotDotMakesNoFolder", 2, "/d/../small.bin", "small.bin"},
        // A backslash ends the host: the folders are those of the URL
        // fetched, never of a host written after it.
        {"HostAsFetched", 3, "\\@good/small.bin", hostFolder + "/small.bin"},
        {"LevelsAsFetched", 1, "\\@good/small.bin", hostFolder + "/@good/small.bin"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QDir(QString::fromStdString(folder())).removeRecursively();
        QDir().mkpath(QString::fromStdString(folder()));
        curlShell e;
        e.DirectorySave = row.rule;
        CurlEvents ev;
        run(e, ev, row.path);
        ASSERT_TRUE(ev.completed) << ev.error;
        EXPECT_EQ(sha1OfFile(inFolder(row.result)), sha1Of(testBytes(kSmallSize, kSmallSeed)));
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{"downloads"});
    }
}

TEST_F(CurlShellDownload, AScriptsFolderStaysInTheDownloadFolder) {
    pref_->ScriptDLFolder = {"'other;x", "'byhost;Folder by host"};
    std::string seenURL;
    ScriptHooks::SetFolderScriptRunner([&](const std::string& script, const std::string& u) {
        seenURL = u;
        return script.starts_with("'byhost") ? std::string("../../up/site/") : std::string();
    });
    curlShell e;
    e.DirectorySave = 10;
    e.ScriptSelDLFolder = "ByHost";
    CurlEvents ev;
    run(e, ev, "/small.bin");
    ScriptHooks::SetFolderScriptRunner(nullptr);
    ASSERT_TRUE(ev.completed) << ev.error;
    EXPECT_EQ(seenURL, url("/small.bin"));
    EXPECT_EQ(sha1OfFile(inFolder("up/site/small.bin")), sha1Of(testBytes(kSmallSize, kSmallSeed)));
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"downloads"});
}

TEST_F(CurlShellDownload, AResetDuringTheFolderStepCreatesAndStartsNothing) {
    pref_->ScriptDLFolder = {"'slow;x"};
    bool entered = false;
    bool released = false;
    ScriptHooks::SetFolderScriptRunner([&](const std::string&, const std::string&) {
        entered = true;
        while (!released)
            rt::sleepCurrent(5);
        return std::string("late/");
    });
    curlShell e;
    e.DirectorySave = 10;
    e.ScriptSelDLFolder = "slow";
    CurlEvents ev;
    record(e, ev);
    e.MP_DownloadStart(url("/small.bin"), rt::FolderItem(folder()), "", 0, "");
    ASSERT_TRUE(spinUntil([&] { return entered; }));
    e.MP_Initialize();
    released = true;
    // The step is gone with the reset: nothing of it runs any more.
    EXPECT_EQ(e.myCurlDirectoryCreateThread, nullptr);
    ScriptHooks::SetFolderScriptRunner(nullptr);
    EXPECT_FALSE(ev.started);
    EXPECT_FALSE(ev.ended());
    EXPECT_TRUE(curlChildren().empty());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(inFolder("late"))));
}

TEST_F(CurlShellDownload, AResetStopsCurlAndNothingFollows) {
    curlShell e;
    CurlEvents ev;
    record(e, ev);
    e.MP_DownloadStart(url("/crawl/big.bin"), rt::FolderItem(folder()), "", 0, "");
    ASSERT_TRUE(spinUntil([&] { return !ev.percents.empty(); }));
    ASSERT_FALSE(curlChildren().empty());
    e.MP_Initialize();
    ASSERT_TRUE(spinUntil([] { return curlChildren().empty(); }));
    // No timer is left to report progress and no command to end.
    EXPECT_EQ(e.mycURLTimer, nullptr);
    EXPECT_FALSE(e.IsRunning());
    EXPECT_FALSE(ev.ended());
    EXPECT_TRUE(e.GetURL.empty());
}

TEST_F(CurlShellDownload, ASecondStartWhileCurlRunsIsError11) {
    curlShell e;
    CurlEvents ev;
    record(e, ev);
    e.MP_DownloadStart(url("/crawl/big.bin"), rt::FolderItem(folder()), "", 0, "");
    e.MP_DownloadStart(url("/small.bin"), rt::FolderItem(folder()), "", 0, "");
    EXPECT_EQ(ev.error, 11);
    EXPECT_EQ(ev.errorURL, url("/small.bin"));
    EXPECT_TRUE(spinUntil([] { return curlChildren().empty(); }));
}

// Whether process `pid` holds a lock (flock) on the file at `path` through one
// of its own descriptors.
bool holdsLockOn(int pid, const std::string& path) {
    const QString fds = QString("/proc/%1/fd").arg(pid);
    const QString target = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
    for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
        if (QFileInfo(fds + "/" + fd).symLinkTarget() != target)
            continue;
        QFile info(QString("/proc/%1/fdinfo/%2").arg(pid).arg(fd));
        if (info.open(QIODevice::ReadOnly) && info.readAll().contains("FLOCK"))
            return true;
    }
    return false;
}

// Whether another process could lock the file now.
bool lockableFromOutside(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// curl itself holds the lock on the file it writes, so that a curl that
// outlived its program still keeps every other writer out; the lock goes
// when the run ends.
TEST_F(CurlShellDownload, CurlHoldsTheLockOnItsFileWhileItRuns) {
    curlShell e;
    CurlEvents ev;
    record(e, ev);
    e.MP_DownloadStart(url("/creep/small.bin"), rt::FolderItem(folder()), "", 0, "");
    ASSERT_TRUE(spinUntil([&] { return !ev.percents.empty() || ev.ended(); }));
    const std::vector<int> curls = curlChildren();
    ASSERT_EQ(curls.size(), 1u);
    EXPECT_TRUE(holdsLockOn(curls.front(), inFolder("small.bin")));
    EXPECT_FALSE(lockableFromOutside(inFolder("small.bin")));
    ASSERT_TRUE(waitForEnd(ev));
    ASSERT_TRUE(ev.completed) << ev.error;
    EXPECT_TRUE(lockableFromOutside(inFolder("small.bin")));
}

// A file that another process writes now (another copy of the program, or a
// curl that outlived one) is never written as well: the item ends in error 4
// and the file keeps what it has. (The lock here is taken through a
// descriptor of its own, which the system treats as another process's.)
// A file another process writes now (another copy of the program) is left
// alone: the item takes a free numbered name, as for a file another item of
// this program writes, and is skipped under "don't download".
TEST_F(CurlShellDownload, AFileAnotherProcessWritesIsLeftAlone) {
    for (const int policy : {0, 1, 2, 3}) {
        SCOPED_TRACE(policy);
        std::filesystem::remove(inFolder("small1.bin"));
        ASSERT_TRUE(writeFileBytes(inFolder("small.bin"), "another writer's"));
        const int fd = ::open(inFolder("small.bin").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        curlShell e;
        e.SameFileName = policy;
        CurlEvents ev;
        run(e, ev, "/small.bin");
        if (policy == 1) {
            EXPECT_EQ(ev.error, 6);
            EXPECT_FALSE(std::filesystem::exists(inFolder("small1.bin")));
        } else {
            EXPECT_TRUE(ev.completed) << ev.error;
            EXPECT_EQ(sha1OfFile(inFolder("small1.bin")),
                      sha1OfFile(server_->root() + "/small.bin"));
        }
        EXPECT_TRUE(readFileBytes(inFolder("small.bin")) == "another writer's");
        ::close(fd);
    }
}

// The response heads curl writes live in memory: nothing of a run is ever in
// the temporary folder, where a program killed outright would leave it.
TEST_F(CurlShellDownload, NothingOfARunLiesInTheTemporaryFolder) {
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QByteArray before = qgetenv("TMPDIR");
    qputenv("TMPDIR", temporary.path().toUtf8());
    curlShell e;
    CurlEvents ev;
    record(e, ev);
    e.MP_DownloadStart(url("/creep/small.bin"), rt::FolderItem(folder()), "", 0, "");
    spinUntil([&] { return !ev.percents.empty() || ev.ended(); });
    const QStringList during =
        QDir(temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    waitForEnd(ev);
    if (before.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", before);
    EXPECT_TRUE(ev.completed) << ev.error;
    EXPECT_TRUE(during.isEmpty()) << during.join(" ").toStdString();
}

// The time-out is for silence, not for the whole transfer: a transfer that
// takes several times the time-out but never pauses that long completes.
TEST_F(CurlShellDownload, ASteadyTransferLongerThanTheTimeOutCompletes) {
    curlShell e;
    e.TimeOut = 1;
    CurlEvents ev;
    run(e, ev, "/creep/small.bin");
    ASSERT_TRUE(ev.completed) << ev.error;
    EXPECT_EQ(sha1OfFile(inFolder("small.bin")), sha1Of(testBytes(kSmallSize, kSmallSeed)));
}

} // namespace
