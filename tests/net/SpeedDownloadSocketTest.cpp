// The segment socket against the scripted server (each segment start takes a
// first connection and a download connection, so cases come in pairs) and
// against nginx, whose range answers a split download relies on.
#include "net/SpeedDownloadSocket.h"
#include "net/BegunVersion.h"
#include "net/DownloadErrors.h"
#include "net/HeaderFields.h"
#include "net/InfoDownloadSocket.h"
#include "net/NameCleaning.h"
#include "net/NameSafety.h"
#include "net/OverlapProof.h"
#include "net/ScriptHooks.h"
#include "runtime/BodyPump.h"
#include "support/CuttingTunnel.h"
#include "support/DecidedSegments.h"
#include "support/FileSizeLimit.h"
#include "support/ItemsOwnFiles.h"
#include "support/NginxServer.h"
#include "support/PumpedBytes.h"
#include "support/RedirectOrigins.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"
#include "support/TinyproxyServer.h"
#include "support/ValidatorKinds.h"

#include "ProbeRecorder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using bm::test::ScriptedServer;
using bm::test::ServerCase;
using bm::test::spinUntil;
using bm::test::testBytes;

// Records what a SpeedDownloadSocket tells its owner, in order.
struct SegmentRecorder {
    SegmentRecorder(const SegmentRecorder&) = delete;
    SegmentRecorder& operator=(const SegmentRecorder&) = delete;
    explicit SegmentRecorder(SpeedDownloadSocket& s) {
        s.Connected = [this] {
            events.push_back("Connected");
        };
        s.I_DownloadStart = [this](double total, double resumedFrom, const std::string& name,
                                   const rt::FolderItem& folder) {
            events.push_back("I_DownloadStart");
            startTotal = total;
            startResumedFrom = resumedFrom;
            startName = name;
            startFolder = folder;
        };
        s.I_FileSize = [this](double, double savedBytes) {
            ++progress;
            lastSaved = savedBytes;
        };
        s.DownloadComplete = [this](double savedBytes) {
            events.push_back("DownloadComplete");
            complete = true;
            saved = savedBytes;
        };
        s.DownloadError = [this](int c, const std::string& file, const std::string& url,
                                 const std::string& why) {
            events.push_back("DownloadError " + std::to_string(c));
            code = c;
            errorFile = file;
            errorUrl = url;
            reason = why;
            ended = true;
        };
        s.Error = [this] {
            events.push_back("Error");
            ended = true;
        };
    }

    void reset() {
        events.clear();
        ended = complete = false;
        code = -1;
        saved = -1;
        startTotal = 0;
        startResumedFrom = -1;
        startName.clear();
        startFolder = {};
        progress = 0;
        lastSaved = 0;
    }
    bool waitEnd(int limitMs = 20000) {
        return spinUntil([this] { return ended; }, limitMs);
    }

    std::vector<std::string> events;
    bool ended = false;
    bool complete = false;
    double saved = -1;
    int code = -1;
    std::string errorFile;
    std::string errorUrl;
    std::string reason;
    double startTotal = 0;
    double startResumedFrom = -1;
    std::string startName;
    rt::FolderItem startFolder;
    int progress = 0;
    double lastSaved = 0;
};

// The whole file the scripted server plays, and its five segments.
constexpr std::size_t kFileSize = 1000;
const std::string kFile = testBytes(kFileSize, 11);

std::string part(std::size_t first, std::size_t last, const std::string& headers = "",
                 std::size_t sent = 0) {
    const std::string body = kFile.substr(first, (sent ? sent : last - first + 1));
    return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(first) + "-" +
           std::to_string(last) + "/" + std::to_string(kFileSize) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body;
}

std::string whole(const std::string& headers = "") {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kFileSize) + "\r\n" + headers +
           "\r\n" + kFile;
}

std::string html(const std::string& status, const std::string& page) {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
           "\r\n\r\n" + page;
}

ServerCase speedReply(std::string name, std::vector<std::string> chunks, int delayMs = 0) {
    ServerCase c;
    c.name = std::move(name);
    c.reply = std::move(chunks);
    c.chunkDelayMs = delayMs;
    return c;
}

class SpeedDownloadSocketScripted : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new ScriptedServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(server_->port(), 0);
        server_->clear();
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path().toStdString() + "/downloads";
        std::filesystem::create_directory(root_);
    }
    void TearDown() override { ScriptHooks::SetFolderScriptRunner(nullptr); }

    static ScriptedServer& server() { return *server_; }
    static std::string url(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(server_->port()) + path;
    }
    rt::FolderItem folder() const { return rt::FolderItem(root_); }
    std::string segmentPath(int id, const std::string& sub = "") const {
        return root_ + sub + "/~file.bin/segment" + std::to_string(id);
    }
    std::string segment(int id, const std::string& sub = "") const {
        return bm::test::readFileBytes(segmentPath(id, sub));
    }

    // Segment `id` of kFile cut in five: 200 bytes each.
    void prepare(int id) {
        sock.MP_Initialize();
        rec.reset();
        sock.ID = id;
        sock.StartFileSize = id * 200.0;
        sock.SegmentSize = 200;
        sock.FinalSegmentCheck = id == 4;
        sock.TrueFileName = "file.bin";
    }
    // Segment `id` started on `path` in the folder decided for its split, as
    // the window starts it.
    void start(int id, const std::string& path = "/file.bin") {
        decide(path);
        sock.MP_DownloadStart(url(path), folder(), "", 0, "", "segment" + std::to_string(id));
    }
    // The segment folder decided for the split of the item of `path`, by the
    // window's decider, handed to the socket.
    void decide(const std::string& path = "/file.bin") { decideFor(url(path)); }
    // The same for the item of the URL `item`, its file saved in `sub` of
    // the download folder.
    void decideFor(const std::string& item, const std::string& sub = "") {
        std::filesystem::create_directories(root_ + sub);
        bm::test::HandDecided(sock, item, rt::FolderItem(root_ + sub));
    }
    // The item's own segment folder as an earlier run of it left it, with
    // the files in it noted as its segments (`files`), or as files of no
    // item's.
    void ownSegments(bool files = true) {
        std::filesystem::create_directories(root_ + "/~file.bin");
        const std::string item = url("/file.bin");
        if (files) {
            ASSERT_TRUE(bm::test::NoteAsItemsSegments(root_ + "/~file.bin", item, "file.bin"));
        } else {
            ASSERT_TRUE(bm::test::NoteAsItems(root_ + "/~file.bin", item,
                                              NameSafety::SegmentFolderName("file.bin")));
        }
    }
    std::string rangeOf(std::size_t request) const {
        const auto requests = server().requests();
        if (request >= requests.size())
            return "(no request)";
        const std::string& r = requests[request];
        const std::size_t at = r.find("\r\nRange: ");
        return at == std::string::npos ? "(none)"
                                       : r.substr(at + 9, r.find("\r\n", at + 2) - at - 9);
    }

    static ScriptedServer* server_;
    bm::test::ScopedPref pref_;
    QTemporaryDir dir_;
    std::string root_;
    SpeedDownloadSocket sock;
    SegmentRecorder rec{sock};
};

ScriptedServer* SpeedDownloadSocketScripted::server_ = nullptr;

TEST_F(SpeedDownloadSocketScripted, OneRequestOfTheFirstVersionWritesExactlyTheRange) {
    server().enqueue(speedReply("segment", {part(400, 599)}));
    prepare(2);
    sock.IfRange = "\"v1\"";
    start(2);
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"Connected", "I_DownloadStart",
                                                    "DownloadComplete", "Error"}));
    ASSERT_EQ(server().requests().size(), 1u);
    const std::string expected =
        "GET /file.bin HTTP/1.1\r\nRange: bytes=400-599\r\nIf-Range: \"v1\"\r\nHost: 127.0.0.1:" +
        std::to_string(server().port()) + "\r\nAccept-Language: ja,en-us\r\n\r\n";
    EXPECT_EQ(server().requests()[0], expected);
    EXPECT_EQ(rec.startTotal, 200);
    EXPECT_EQ(rec.startResumedFrom, 0);
    EXPECT_EQ(rec.startName, "segment2");
    EXPECT_EQ(rec.startFolder, folder());
    EXPECT_EQ(rec.saved, 200);
    EXPECT_EQ(segment(2), kFile.substr(400, 200));
    EXPECT_EQ(rt::FolderItem(segmentPath(2)).Attribute(BegunVersion::kAttribute), "\"v1\"")
        << "a new segment file keeps the version it is begun for";
    EXPECT_EQ(sock.StartFileSize, 400) << "kept by the reset";
    EXPECT_EQ(sock.ID, 2);
}

// A restart resumes a segment from its file's length only when the file was
// begun for the version now asked for; one begun for another version (the
// server's file changed while the download stood stopped) or that names none
// (begun where no version was known, or by a program that named none) is
// fetched anew, also when it looks whole.
TEST_F(SpeedDownloadSocketScripted, ARestartResumesOnlyASegmentFileOfTheSameVersion) {
    const std::string older = testBytes(200, 99);
    struct Row {
        const char* name;
        std::size_t onDisk;
        const char* begunFor;
        const char* expectedRange;
        bool items = true;
    };
    const Row rows[] = {
        {"a file that names no version is begun anew", 50, "", "bytes=800-"},
        {"a whole file that names no version is fetched anew", 200, "", "bytes=800-"},
        {"a file of the same version is resumed", 50, "\"v1\"", "bytes=850-"},
        {"a file of another version is begun anew", 50, "\"v0\"", "bytes=800-"},
        {"a whole file of another version is fetched anew", 200, "\"v0\"", "bytes=800-"},
        {"a file another item began for the version is begun anew", 50, "\"v1\"", "bytes=800-",
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const bool resumed = std::string(row.begunFor) == "\"v1\"" && row.items;
        std::filesystem::create_directories(root_ + "/~file.bin");
        ASSERT_TRUE(bm::test::writeFileBytes(segmentPath(4), std::string(row.begunFor) == "\"v1\""
                                                                 ? kFile.substr(800, row.onDisk)
                                                                 : older.substr(0, row.onDisk)));
        ownSegments();
        if (!row.items) {
            ASSERT_TRUE(bm::test::NoteAsItems(segmentPath(4), url("/other/file.bin"), ""));
        }
        rt::FolderItem file(segmentPath(4));
        if (!file.SetAttribute(BegunVersion::kAttribute, row.begunFor))
            GTEST_SKIP() << "this file system keeps no extended attributes";
        server().clear();
        server().enqueue(speedReply("rest", {resumed ? part(850, 999) : part(800, 999)}));
        prepare(4);
        sock.IfRange = "\"v1\"";
        start(4);
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_TRUE(rec.complete);
        ASSERT_EQ(server().requests().size(), 1u);
        EXPECT_EQ(rangeOf(0), row.expectedRange);
        EXPECT_NE(server().requests()[0].find("\r\nIf-Range: \"v1\"\r\n"), std::string::npos);
        EXPECT_EQ(rec.startResumedFrom, resumed ? 50 : 0);
        EXPECT_EQ(segment(4), kFile.substr(800, 200));
        EXPECT_EQ(file.Attribute(BegunVersion::kAttribute), "\"v1\"");
        std::filesystem::remove(segmentPath(4));
    }
}

// A server that ignores If-Range answers with the range of its new version:
// nothing of it is written to a segment of the version asked for.
TEST_F(SpeedDownloadSocketScripted, APartOfAnotherVersionIsNeverWritten) {
    std::filesystem::create_directories(root_ + "/~file.bin");
    ASSERT_TRUE(bm::test::writeFileBytes(segmentPath(4), kFile.substr(800, 50)));
    ownSegments();
    rt::FolderItem file(segmentPath(4));
    if (!file.SetAttribute(BegunVersion::kAttribute, "\"v1\""))
        GTEST_SKIP() << "this file system keeps no extended attributes";
    server().enqueue(speedReply("rest", {part(850, 999, "ETag: \"v2\"\r\n")}));
    prepare(4);
    sock.IfRange = "\"v1\"";
    start(4);
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events.back(), "DownloadError 5");
    EXPECT_EQ(segment(4), kFile.substr(800, 50));
}

// A whole segment on disk asks for none of its bytes again when its notes
// name the strong version every segment asks for: no request is made, and
// the segment is complete. One that no strong version vouches for asks for
// its last bytes (here the whole segment, shorter than the overlap) and is
// complete only when they are equal; else it is begun anew.
TEST_F(SpeedDownloadSocketScripted, AWholeSegmentOnDiskCompletesOnlyAsFarAsItIsProven) {
    const struct {
        const char* name;
        const char* version;
        bool otherBytes;
        double resumedFrom;
        std::vector<std::string> ranges;
        // The answer is cut after this many bytes of its body (-1: whole):
        // the segment is then not complete, its file as it was.
        long long cutAfter = -1;
    } rows[] = {
        {"StrongTagNoted", "\"v1\"", false, 0, {}},
        {"NoVersionSameBytes", "", false, 200, {"bytes=200-399"}},
        {"NoVersionOtherBytes", "", true, 0, {"bytes=200-399", "bytes=200-399"}},
        {"NoVersionAnswerCutInTheOverlap", "", false, 200, {"bytes=200-399"}, 50},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server().clear();
        std::filesystem::remove_all(root_ + "/~file.bin");
        std::filesystem::create_directories(root_ + "/~file.bin");
        ASSERT_TRUE(bm::test::writeFileBytes(
            segmentPath(1), row.otherBytes ? testBytes(200, 99) : kFile.substr(200, 200)));
        ownSegments();
        if (!rt::FolderItem(segmentPath(1)).SetAttribute(BegunVersion::kAttribute, row.version))
            GTEST_SKIP() << "this file system keeps no extended attributes";
        const std::string tag = *row.version ? "ETag: " + std::string(row.version) + "\r\n" : "";
        ServerCase first = speedReply("first", {part(200, 399, tag)});
        first.cutBodyAfter = row.cutAfter;
        server().enqueue(first);
        server().enqueue(speedReply("anew", {part(200, 399, tag)}));
        prepare(1);
        sock.IfRange = row.version;
        start(1);
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_EQ(rec.complete, row.cutAfter < 0) << rec.code;
        EXPECT_EQ(rec.startResumedFrom, row.resumedFrom);
        if (row.cutAfter < 0) {
            EXPECT_EQ(rec.lastSaved, 200);
        } else {
            EXPECT_EQ(rec.events.back(), "Error") << "the owner restarts it";
        }
        std::vector<std::string> ranges;
        for (std::size_t i = 0; i < server().requests().size(); ++i)
            ranges.push_back(rangeOf(i));
        EXPECT_EQ(ranges, row.ranges);
        EXPECT_TRUE(segment(1) == kFile.substr(200, 200));
    }
}

// A segment continued from its own bytes goes on from their end only when
// its notes name the strong version every segment asks for; with no
// version, a weak tag or a date only, it asks from the overlap before their
// end (within the segment) and compares it first: a file changed under the
// same name (or none) begins the segment anew, never spliced.
class SpeedDownloadSocketValidators : public SpeedDownloadSocketScripted,
                                      public ::testing::WithParamInterface<bm::test::ValidatorRow> {
};

TEST_P(SpeedDownloadSocketValidators, ASegmentGoesOnOnlyFromWhatItHasProven) {
    const bm::test::ValidatorRow& row = GetParam();
    constexpr std::size_t kSegment = OverlapProof::kBytes + 2000;
    constexpr std::size_t kSize = 5 * kSegment;
    constexpr std::size_t kStart = 2 * kSegment;
    constexpr std::size_t kHeld = OverlapProof::kBytes + 1000;
    const int version = row.changed ? 2 : 1;
    std::filesystem::create_directories(root_ + "/~file.bin");
    ASSERT_TRUE(bm::test::writeFileBytes(segmentPath(2),
                                         bm::test::versionBytes(1, kSize).substr(kStart, kHeld)));
    ownSegments();
    if (!rt::FolderItem(segmentPath(2))
             .SetAttribute(BegunVersion::kAttribute, bm::test::RangeName(row.validator, 1)))
        GTEST_SKIP() << "this file system keeps no extended attributes";
    ServerCase file;
    file.respond = [&row, version](const std::string& request) {
        const bm::test::VersionedAnswer a =
            bm::test::ValidatorAnswer(request, row.validator, version, kSize);
        return std::vector<std::string>{a.head + a.body};
    };
    server().setDefaultCase(file);
    sock.MP_Initialize();
    rec.reset();
    sock.ID = 2;
    sock.StartFileSize = kStart;
    sock.SegmentSize = kSegment;
    sock.TrueFileName = "file.bin";
    // The version the first look at the file named now.
    sock.IfRange = bm::test::RangeName(row.validator, version);
    start(2);
    ASSERT_TRUE(rec.waitEnd(20000));
    EXPECT_TRUE(rec.complete) << rec.code;

    const std::string last = "-" + std::to_string(kStart + kSegment - 1);
    const std::string anew = std::to_string(kStart) + last;
    std::vector<std::string> expected;
    if (row.validator == bm::test::Validator::StrongTag)
        expected = {row.changed ? anew : std::to_string(kStart + kHeld) + last};
    else
        expected = {std::to_string(kStart + OverlapProof::From(kHeld)) + last};
    if (row.changed && bm::test::ComparedFirst(row.validator))
        expected.push_back(anew);
    EXPECT_EQ(bm::test::RangesAsked(server().requests()), expected);
    EXPECT_TRUE(segment(2) == bm::test::versionBytes(version, kSize).substr(kStart, kSegment))
        << segment(2).size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Rows, SpeedDownloadSocketValidators,
                         ::testing::ValuesIn(bm::test::kValidatorRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A segment file longer than its range holds bytes a join appended to it and
// could not take back (the program ended in the middle of the join): the
// first bytes are the segment's own, the rest goes.
TEST_F(SpeedDownloadSocketScripted, ASegmentFileLongerThanItsRangeIsCutBackToIt) {
    std::filesystem::create_directories(root_ + "/~file.bin");
    ASSERT_TRUE(bm::test::writeFileBytes(segmentPath(0), kFile));
    ownSegments();
    server().enqueue(speedReply("first", {part(0, 199)}));
    prepare(0);
    start(0);
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_TRUE(rec.complete);
    EXPECT_EQ(rec.lastSaved, 200);
    EXPECT_TRUE(segment(0) == kFile.substr(0, 200)) << segment(0).size() << " bytes";
}

// A segment goes only into the folder decided for its split, and only while
// that is still the item's: handed none, or one another item took up since,
// it chooses no folder of its own, writes nothing anywhere and ends in
// error 4.
TEST_F(SpeedDownloadSocketScripted, ASegmentWritesOnlyIntoTheFolderDecidedForIt) {
    using bm::test::Handed;
    for (const auto& row : bm::test::kHandedRows) {
        SCOPED_TRACE(row.name);
        server().clear();
        std::filesystem::remove_all(root_);
        std::filesystem::create_directory(root_);
        server().setDefaultCase(speedReply("segment", {part(400, 599)}));
        prepare(2);
        if (row.handed != Handed::Nothing)
            decide();
        if (row.handed == Handed::AnotherItemsNow) {
            ASSERT_TRUE(bm::test::NoteAsItems(root_ + "/~file.bin", url("/other/file.bin"),
                                              NameSafety::SegmentFolderName("file.bin")));
        }
        sock.MP_DownloadStart(url("/file.bin"), folder(), "", 0, "", "segment2");
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_EQ(bm::test::MadeUnder(root_),
                  bm::test::MadeFor(row.handed, "/~file.bin", "segment2"));
        if (row.handed == Handed::TheItems) {
            EXPECT_TRUE(rec.complete);
            EXPECT_EQ(segment(2), kFile.substr(400, 200));
        } else {
            EXPECT_FALSE(rec.complete);
            EXPECT_EQ(rec.code, DownloadErrors::FileUnusable);
        }
    }
}

// A segment file is the program's own, in the item's own folder: one the
// item did not begin is written anew under every same-name policy, never
// refused or continued.
TEST_F(SpeedDownloadSocketScripted, ASegmentFileOfNoItemIsWrittenAnewUnderEveryPolicy) {
    for (const int policy : {0, 1, 2, 3}) {
        SCOPED_TRACE(policy);
        server().clear();
        std::filesystem::remove_all(root_ + "/~file.bin");
        std::filesystem::create_directories(root_ + "/~file.bin");
        ASSERT_TRUE(bm::test::writeFileBytes(segmentPath(3), "old bytes"));
        ownSegments(false);
        server().enqueue(speedReply("segment", {part(600, 799)}));
        prepare(3);
        sock.SameFileName = policy;
        start(3);
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_NE(std::find(rec.events.begin(), rec.events.end(), "DownloadComplete"),
                  rec.events.end());
        EXPECT_EQ(server().requests().size(), 1u);
        EXPECT_EQ(rangeOf(0), "bytes=600-799");
        EXPECT_EQ(segment(3), kFile.substr(600, 200));
    }
}

// A segment file another process writes now (another copy of the program)
// is never written as well: the segment ends in error 4 and the file keeps
// what it has. (The lock here is taken through a descriptor of its own,
// which the system treats as another process's.)
TEST_F(SpeedDownloadSocketScripted, ASegmentFileAnotherProcessWritesIsLeftAlone) {
    std::filesystem::create_directories(root_ + "/~file.bin");
    ASSERT_TRUE(bm::test::writeFileBytes(segmentPath(3), "another writer's"));
    ownSegments();
    const int fd = ::open(segmentPath(3).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    server().setDefaultCase(speedReply("segment", {part(600, 799)}));
    prepare(3);
    sock.SameFileName = 2;
    start(3);
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events.back(), "DownloadError 4");
    EXPECT_EQ(segment(3), "another writer's");
    ::close(fd);
}

TEST_F(SpeedDownloadSocketScripted, NeverWritesPastTheRange) {
    struct Row {
        const char* name;
        int id;
        std::string answer;
    };
    const Row rows[] = {
        // A server that sends more than was asked for.
        {"LongerPart", 1, part(200, 399, "", 500)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server().clear();
        std::filesystem::remove_all(root_ + "/~file.bin");
        server().enqueue(speedReply("segment", {row.answer}));
        prepare(row.id);
        start(row.id);
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_TRUE(rec.complete);
        EXPECT_EQ(rec.saved, 200);
        EXPECT_EQ(segment(row.id), kFile.substr(row.id * 200, 200));
    }
}

// A server that ignores the range and sends the whole file (or answers an
// If-Range of a version it no longer has with the whole new one) delivers no
// segment, not even the one that starts at the first byte, and adds nothing
// to a segment begun earlier.
TEST_F(SpeedDownloadSocketScripted, AWholeFileForAnySegmentStoresNothing) {
    for (const int id : {0, 2}) {
        for (const bool resumed : {false, true}) {
            SCOPED_TRACE(std::to_string(id) + (resumed ? " resumed" : " fresh"));
            server().clear();
            std::filesystem::remove_all(root_ + "/~file.bin");
            const std::string begun = kFile.substr(static_cast<std::size_t>(id) * 200, 50);
            if (resumed) {
                std::filesystem::create_directories(root_ + "/~file.bin");
                ASSERT_TRUE(bm::test::writeFileBytes(segmentPath(id), begun));
            }
            server().enqueue(speedReply("whole", {whole("ETag: \"v2\"\r\n")}));
            prepare(id);
            sock.IfRange = "\"v1\"";
            start(id);
            ASSERT_TRUE(rec.waitEnd());
            EXPECT_EQ(rec.events.back(), "DownloadError 5");
            EXPECT_TRUE(sock.AnsweredOtherBytes);
            if (resumed)
                EXPECT_EQ(segment(id), begun);
            else
                EXPECT_FALSE(std::filesystem::exists(segmentPath(id)));
        }
    }
    server().clear();
    std::filesystem::remove_all(root_ + "/~file.bin");
    server().enqueue(speedReply("whole without length", {"HTTP/1.0 200 OK\r\n\r\n" + kFile}));
    prepare(0);
    start(0);
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events.back(), "DownloadError 5");
    EXPECT_FALSE(std::filesystem::exists(segmentPath(0)));
}

struct SpeedStatusCase {
    const char* name;
    std::string first;
    int code;
    const char* reason;
    // The URL of the start that failed; empty: the segment's own.
    std::string failedUrl{};
    // The answer held other bytes of the file than the range.
    bool otherBytes = false;
};
void PrintTo(const SpeedStatusCase& c, std::ostream* os) {
    *os << c.name;
}

std::string speedStatus(const std::string& line) {
    return "HTTP/1.1 " + line + "\r\nContent-Length: 5\r\n\r\nerror";
}

const SpeedStatusCase kSpeedStatuses[] = {
    {"BadRequest", speedStatus("400 Bad Request"), DownloadErrors::Status400, "400 Bad Request"},
    {"Forbidden", speedStatus("403 Forbidden"), DownloadErrors::Status403, "403 Forbidden"},
    {"NotFound", speedStatus("404 Not Found"), DownloadErrors::Status404, "404 Not Found"},
    {"RangeNotSatisfiable", speedStatus("416 Nope"), DownloadErrors::SameNameOrRange,
     "416 Requested Range Not Satisfiable"},
    {"ServerError", speedStatus("500 Internal Server Error"), DownloadErrors::BadStatus,
     "500 Internal Server Error"},
    // A status without a reason text of its own is named by its number, an
    // answer whose head cannot be used by that.
    {"TooManyRequests", speedStatus("429 Too Many Requests"), DownloadErrors::BadStatus, "429"},
    {"NoContent", "HTTP/1.1 204 No Content\r\n\r\n", DownloadErrors::BadStatus, "204"},
    {"RedirectOutOfRange", speedStatus("310 Odd"), DownloadErrors::BadStatus, "310"},
    {"NotHttp", "<html>no</html>\r\n\r\n", DownloadErrors::BadStatus, "ヘッダ Error"},
    {"PartWithoutLength", "HTTP/1.1 206 Partial\r\nContent-Range: bytes 400-599/1000\r\n\r\nx",
     DownloadErrors::NoPartialLength, ""},
    // A body in chunks: the whole file of a server that ignores the range is
    // no segment, and a part in chunks states no length of its own; neither
    // leaves its coding (or anything else) in the segment file.
    {"WholeFileInChunks",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nwhole\r\n0\r\n\r\n",
     DownloadErrors::BadStatus,
     "200",
     {},
     true},
    {"PartInChunks",
     "HTTP/1.1 206 Partial\r\nContent-Range: bytes 400-599/1000\r\nContent-Length: 200\r\n"
     "Transfer-Encoding: chunked\r\n\r\n5\r\npart.\r\n0\r\n\r\n",
     DownloadErrors::NoPartialLength, ""},
    {"PartFromElsewhere", part(300, 499), DownloadErrors::BadStatus, "206", {}, true},
    // A part must also end where the segment ends: one that runs on is a
    // span of the server's choosing, one that stops short leaves a hole.
    {"PartEndingPastTheSegment", part(400, 799), DownloadErrors::BadStatus, "206", {}, true},
    {"PartEndingBeforeTheSegmentEnds", part(400, 499), DownloadErrors::BadStatus, "206", {}, true},
    {"PartOfAnotherVersion",
     part(400, 599, "ETag: \"v2\"\r\n"),
     DownloadErrors::BadStatus,
     "206",
     {},
     true},
    {"RedirectToFtp", "HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/f\r\n\r\n",
     DownloadErrors::BadURL, "", "ftp://127.0.0.1/f"},
    {"ChallengeWithoutPassword", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n",
     DownloadErrors::AuthorizationFailed, ""},
};

class SpeedDownloadSocketStatus : public SpeedDownloadSocketScripted,
                                  public ::testing::WithParamInterface<SpeedStatusCase> {};

TEST_P(SpeedDownloadSocketStatus, GivesItsCodeAndReason) {
    const SpeedStatusCase& c = GetParam();
    server().enqueue(speedReply(c.name, {c.first}));
    prepare(2);
    sock.IfRange = "\"v1\"";
    start(2);
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events.back(), "DownloadError " + std::to_string(c.code));
    EXPECT_EQ(rec.reason, c.reason);
    EXPECT_EQ(sock.AnsweredOtherBytes, c.otherBytes);
    EXPECT_EQ(rec.errorFile, "segment2");
    EXPECT_EQ(rec.errorUrl, c.failedUrl.empty() ? url("/file.bin") : c.failedUrl);
    EXPECT_FALSE(std::filesystem::exists(segmentPath(2)));
}

INSTANTIATE_TEST_SUITE_P(Answers, SpeedDownloadSocketStatus, ::testing::ValuesIn(kSpeedStatuses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpeedDownloadSocketScripted, FirstCookieStartsTheSegmentAgainWithIt) {
    server().enqueue(speedReply("cookie", {part(0, 199,
                                                "Set-Cookie: sid=abc; path=/\r\n"
                                                "Set-Cookie: second=2\r\n")}));
    server().enqueue(speedReply("segment", {part(0, 199, "Set-Cookie: later=3\r\n")}));
    prepare(0);
    start(0);
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_TRUE(rec.complete);
    const auto requests = server().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].find("Cookie"), std::string::npos);
    EXPECT_NE(requests[1].find("\r\nReferer: " + url("/file.bin") + "\r\nCookie: sid=abc; \r\n"),
              std::string::npos)
        << requests[1];
    EXPECT_EQ(segment(0), kFile.substr(0, 200));
}

TEST_F(SpeedDownloadSocketScripted, PageRefreshOnlyOnTheFirstConnectionOfAnHtmlAnswer) {
    const std::string refresh =
        "<html><head><META HTTP-EQUIV=\"Refresh\" CONTENT=\"0;URL=HTTP://127.0.0.1:" +
        std::to_string(server().port()) + "/real.bin\"></head></html>";
    server().enqueue(speedReply("refresh page", {html("200 OK", refresh)}));
    server().enqueue(speedReply("segment", {part(0, 199)}));
    prepare(0);
    start(0, "/page.html");
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_TRUE(rec.complete);
    auto requests = server().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[1].starts_with("GET /real.bin HTTP/1.1\r\n")) << requests[1];
    EXPECT_NE(requests[1].find("\r\nReferer: " + url("/page.html") + "\r\n"), std::string::npos);

    // A segment's own bytes may look like a refresh page: when the answer is
    // no HTML, they are stored.
    server().clear();
    const std::string meta = "<meta http-equiv=refresh content=\"0;url=http://elsewhere/\">";
    const std::string bytes = meta + std::string(200 - meta.size(), ' ');
    std::filesystem::remove_all(root_ + "/~file.bin");
    const std::string binaryPart =
        "HTTP/1.1 206 Partial Content\r\n"
        "Content-Range: bytes 200-399/1000\r\nContent-Length: 200\r\n\r\n" +
        bytes;
    server().enqueue(speedReply("segment", {binaryPart}));
    prepare(1);
    start(1);
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_TRUE(rec.complete);
    EXPECT_EQ(server().requests().size(), 1u);
    EXPECT_EQ(segment(1), bytes);

    // An HTML part with meta tags and an address but no refresh element is
    // the part asked for.
    server().clear();
    const std::string head = "<meta charset=\"utf-8\"><link rel=\"stylesheet\" href=\"" +
                             url("/style.css") + "\"><button>Refresh</button>";
    const std::string page = head + std::string(200 - head.size(), ' ');
    server().enqueue(speedReply(
        "html part", {"HTTP/1.1 206 Partial Content\r\nContent-Type: text/html\r\n"
                      "Content-Range: bytes 400-599/1000\r\nContent-Length: 200\r\n\r\n" +
                      page}));
    std::filesystem::remove_all(root_ + "/~file.bin");
    prepare(2);
    start(2);
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_TRUE(rec.complete);
    EXPECT_EQ(server().requests().size(), 1u);
    EXPECT_EQ(segment(2), page);
}

TEST_F(SpeedDownloadSocketScripted, RestartsCountAgainstTheRedirectLimit) {
    // A refresh page whose first address is its own: the 206 rule follows it
    // every time.
    const std::string self = html(
        "206 Partial Content", "<meta http-equiv=refresh content=\"0;url=" + url("/loop") + "\">");
    ServerCase loop = speedReply("loop", {self});
    server().setDefaultCase(loop);
    prepare(1);
    start(1, "/loop");
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.code, DownloadErrors::TooManyRedirects);
    EXPECT_EQ(server().requests().size(), 7u);
}

TEST_F(SpeedDownloadSocketScripted, RedirectsAreFollowed) {
    server().enqueue(speedReply("moved", {"HTTP/1.1 301 Moved\r\nLocation: /b/file.bin\r\n\r\n"}));
    server().enqueue(speedReply("moved again", {"HTTP/1.1 302 Found\r\nLocation: ../c/f\r\n\r\n"}));
    server().enqueue(speedReply("segment", {part(400, 599)}));
    prepare(2);
    start(2, "/a/file.bin");
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_TRUE(rec.complete);
    const auto requests = server().requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[1].starts_with("GET /b/file.bin HTTP/1.1\r\nRange: bytes=400-599\r\n"));
    EXPECT_TRUE(requests[2].starts_with("GET /c/f HTTP/1.1\r\nRange: bytes=400-599\r\n"));
    EXPECT_EQ(segment(2), kFile.substr(400, 200));
}

// A Location or a page refresh to another server: the target gets neither
// the credentials written in the URL (not as Authorization, nor within the
// Referer) nor the owner's cookies nor the header set's credential lines.
TEST_F(SpeedDownloadSocketScripted, RedirectElsewhereLeavesCredentialsAndCookiesBehind) {
    ScriptedServer other;
    ASSERT_NE(other.port(), 0);
    const std::string elsewhere = "http://127.0.0.1:" + std::to_string(other.port()) + "/f";
    struct Row {
        const char* name;
        std::string reply;
    };
    const Row rows[] = {
        {"Location", "HTTP/1.1 302 Found\r\nLocation: " + elsewhere + "\r\n\r\n"},
        {"PageRefresh", html("200 OK", "<html><head><meta http-equiv=\"refresh\" content=\"0;url=" +
                                           elsewhere + "\"></head></html>")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server().clear();
        other.clear();
        server().enqueue(speedReply("elsewhere", {row.reply}));
        other.enqueue(speedReply("segment", {part(0, 199)}));
        prepare(0);
        sock.SetCookie = {"own=1"};
        sock.CustomHeaderCheck = true;
        sock.CustomHeaderUse[7] = true;
        sock.CustomHeader[7] = bm::test::kCredentialFreeText;
        const std::string item =
            "http://user:pass@127.0.0.1:" + std::to_string(server().port()) + "/f";
        decideFor(item);
        sock.MP_DownloadStart(item, folder(), "", 0, "", "segment0");
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_TRUE(rec.complete);
        ASSERT_EQ(server().requests().size(), 1u);
        EXPECT_NE(server().requests()[0].find("Authorization: Basic dXNlcjpwYXNz"),
                  std::string::npos);
        EXPECT_NE(server().requests()[0].find("Cookie: own=1; "), std::string::npos);
        ASSERT_FALSE(other.requests().empty());
        for (const std::string& r : other.requests()) {
            EXPECT_EQ(r.find("Authorization"), std::string::npos) << r;
            EXPECT_EQ(r.find("Cookie"), std::string::npos) << r;
            EXPECT_EQ(r.find("pass"), std::string::npos) << r;
            EXPECT_EQ(r.find("Proxy-Authorization"), std::string::npos) << r;
            EXPECT_TRUE(bm::test::Carries(r, bm::test::kSetOtherLine)) << r;
        }
    }
}

TEST_F(SpeedDownloadSocketScripted, ASilentServerEndsInError11) {
    ServerCase silent;
    silent.name = "silent";
    silent.idle = true;
    server().enqueue(silent);
    prepare(2);
    sock.TimeOut = 300;
    start(2);
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"Connected", "DownloadError 11"}));
    EXPECT_EQ(rec.reason, "");

    // Silence in the middle of the body as well.
    server().clear();
    ServerCase stalls = speedReply("stalls", {part(400, 599, "", 100)});
    stalls.keepOpen = true;
    server().enqueue(stalls);
    prepare(2);
    sock.TimeOut = 300;
    sock.FileBufferSize = 1;
    start(2);
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events.back(), "DownloadError 11");
    EXPECT_EQ(segment(2), kFile.substr(400, 100)) << "what came stays for the restart";
}

TEST_F(SpeedDownloadSocketScripted, AServerCloseMidBodyLeavesTheBytesForTheRestart) {
    ServerCase cut = speedReply("cut", {part(400, 599)});
    cut.cutBodyAfter = 120;
    server().enqueue(cut);
    prepare(2);
    start(2);
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events.back(), "Error");
    EXPECT_FALSE(rec.complete);
    EXPECT_EQ(segment(2), kFile.substr(400, 120));

    // The restart goes on from those bytes; the server names no version, so
    // it asks from the overlap before their end (here the segment's first
    // byte) and compares it first.
    server().clear();
    server().enqueue(speedReply("rest", {part(400, 599)}));
    prepare(2);
    start(2);
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_TRUE(rec.complete);
    EXPECT_EQ(rec.startResumedFrom, 120);
    EXPECT_EQ(server().requests().size(), 1u);
    EXPECT_EQ(rangeOf(0), "bytes=400-599");
    EXPECT_EQ(segment(2), kFile.substr(400, 200));
}

// The segment's bytes reach the disk after the socket has handed them on. A
// segment smaller than the socket's write buffer is handed on in one write
// as it completes: that write failing must still end the segment in error,
// never complete it.
TEST_F(SpeedDownloadSocketScripted, AFullDiskEndsTheSegmentWithError4) {
    const std::string body = testBytes(48 * 1024, 12);
    server().enqueue(speedReply(
        "big", {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-" +
                std::to_string(body.size() - 1) + "/" + std::to_string(body.size() * 5) +
                "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body}));
    prepare(0);
    sock.SegmentSize = static_cast<double>(body.size());
    {
        const bm::test::FileSizeLimit full(16 * 1024);
        ASSERT_TRUE(full.IsSet());
        start(0);
        ASSERT_TRUE(rec.waitEnd());
    }
    EXPECT_FALSE(rec.complete);
    EXPECT_EQ(rec.code, DownloadErrors::FileUnusable);
    EXPECT_FALSE(sock.DownloadStream);
    // What is on disk is the front of the segment, so a restart resumes
    // after it.
    const std::string kept = segment(0);
    EXPECT_EQ(kept.size(), 16u * 1024);
    EXPECT_EQ(kept, body.substr(0, kept.size()));
}

TEST_F(SpeedDownloadSocketScripted, SaveFolderRuleChoosesTheFolderOnItsThread) {
    const std::string host = "127.0.0.1_" + std::to_string(server().port());
    struct Row {
        int rule;
        std::string sub;
    };
    ScriptHooks::SetFolderScriptRunner(
        [](const std::string&, const std::string&) { return std::string("x/../y/"); });
    pref_->ScriptDLFolder = {"'other;script", "'mine;script"};
    for (const Row& row : {Row{3, "/" + host}, Row{1, "/" + host + "/a"}, Row{12, "/x/y"}}) {
        SCOPED_TRACE(row.rule);
        server().clear();
        server().enqueue(speedReply("segment", {part(0, 199)}));
        prepare(0);
        sock.DirectorySave = row.rule;
        sock.ScriptSelDLFolder = "MINE";
        // Decided in the folder the rule gives, where the window's probe
        // decides the file's place.
        decideFor(url("/a/file.bin"), row.sub);
        sock.MP_DownloadStart(url("/a/file.bin"), folder(), "", 0, "", "segment0");
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_TRUE(rec.complete) << rec.code;
        EXPECT_EQ(rec.startFolder.Path(), std::filesystem::path(root_ + row.sub));
        EXPECT_EQ(segment(0, row.sub), kFile.substr(0, 200));
    }
}

TEST_F(SpeedDownloadSocketScripted, SegmentFolderNameStaysInsideTheDownloadFolder) {
    server().enqueue(speedReply("segment", {part(0, 199)}));
    prepare(0);
    sock.TrueFileName = "../../escape.bin";
    start(0);
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_TRUE(rec.complete);
    const std::string segments = NameSafety::SegmentFolderName("../../escape.bin");
    EXPECT_EQ(segments.find('/'), std::string::npos);
    EXPECT_EQ(bm::test::readFileBytes(root_ + "/" + segments + "/segment0"), kFile.substr(0, 200));
}

// A name too long for "~" and itself to make one name (255 bytes, or 28
// Japanese characters kept percent-encoded) still has a segment folder, the
// one the window and the join look in.
TEST_F(SpeedDownloadSocketScripted, ALongNameHasTheSegmentFolderTheJoinFinds) {
    std::string kana;
    for (int i = 0; i < 28; ++i)
        kana += "%E3%81%82";
    const std::pair<const char*, std::string> rows[] = {
        {"255 bytes", std::string(251, 'A') + ".bin"}, {"percent-encoded kana", kana}};
    for (const auto& [name, fileName] : rows) {
        SCOPED_TRACE(name);
        server().clear();
        server().enqueue(speedReply("segment", {part(0, 199)}));
        prepare(0);
        sock.TrueFileName = fileName;
        sock.SaveFileName = fileName;
        start(0);
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_TRUE(rec.complete) << rec.code;
        EXPECT_EQ(bm::test::readFileBytes(root_ + "/" + NameSafety::SegmentFolderName(fileName) +
                                          "/segment0"),
                  kFile.substr(0, 200));
    }
}

TEST_F(SpeedDownloadSocketScripted, HttpsThroughAProxyGoesThroughATunnel) {
    bm::test::TestCertificates certs;
    ASSERT_TRUE(certs.ok()) << certs.error();
    ASSERT_TRUE(rt::SSLSocket::AddTrustedCA(certs.caPem()));
    {
        ScriptedServer secure(certs.serverPem(), certs.serverKey());
        ASSERT_NE(secure.port(), 0);
        bm::test::TinyproxyServer proxy({{secure.port()}});
        ASSERT_TRUE(proxy.ok()) << proxy.error();
        secure.enqueue(speedReply("segment", {part(200, 399)}));
        prepare(1);
        const std::string origin = "127.0.0.1:" + std::to_string(secure.port());
        decideFor("https://" + origin + "/file.bin");
        sock.MP_DownloadStart("https://" + origin + "/file.bin", folder(), "127.0.0.1",
                              proxy.port(), "", "segment1");
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_TRUE(rec.complete) << rec.code;
        EXPECT_EQ(segment(1), kFile.substr(200, 200));
        ASSERT_EQ(secure.requests().size(), 1u);
        EXPECT_TRUE(secure.requests()[0].starts_with(
            "GET /file.bin HTTP/1.1\r\nRange: bytes=200-399\r\nHost: " + origin + "\r\n"))
            << secure.requests()[0];
        EXPECT_EQ(proxy.requests(), (std::vector<std::string>{"CONNECT " + origin + " HTTP/1.1"}));
    }
    rt::SSLSocket::ResetTrustedCAs();
}

// --- Answers cut into two reads at every byte -------------------------------

TEST_F(SpeedDownloadSocketScripted, HeadAndBodyAreToldApartWhereverTheReadsEnd) {
    const std::string answer = part(400, 599, "Content-Type: application/octet-stream\r\n");
    for (std::size_t k = 1; k < answer.size(); ++k) {
        SCOPED_TRACE(k);
        server().clear();
        std::filesystem::remove_all(root_ + "/~file.bin");
        const std::vector<std::string> split = {answer.substr(0, k), answer.substr(k)};
        server().enqueue(speedReply("segment", split, 6));
        prepare(2);
        start(2);
        ASSERT_TRUE(rec.waitEnd());
        ASSERT_TRUE(rec.complete) << rec.code;
        ASSERT_EQ(segment(2), kFile.substr(400, 200));
    }
}

// --- Against nginx ----------------------------------------------------------

class SpeedDownloadSocketNginx : public ::testing::Test {
protected:
    // Five segments of 4 000 000 bytes and a last one three bytes longer.
    static constexpr std::size_t kSize = 20'000'003;
    static constexpr std::uint64_t kSeed = 21;

    static void SetUpTestSuite() {
        bm::test::NginxOptions o;
        chain_ = o.redirectChain("/chain", 2, "/big.bin");
        server_ = std::make_unique<bm::test::NginxServer>(o);
        bm::test::writeTestFile(server_->root(), "big.bin", kSize, kSeed);
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(server_->ok()) << server_->error();
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path().toStdString();
        server_->clearAccessLog();
        for (auto& s : sockets_)
            s = std::make_unique<SpeedDownloadSocket>();
        for (std::size_t i = 0; i < sockets_.size(); ++i)
            recorders_[i] = std::make_unique<SegmentRecorder>(*sockets_[i]);
    }

    static double segmentSize(int id) {
        const double base = static_cast<double>(kSize / 5);
        return id == 4 ? static_cast<double>(kSize) - 4 * base : base;
    }
    void startSegment(int id, const std::string& url, const std::string& name,
                      const std::string& validator = "") {
        SpeedDownloadSocket& s = *sockets_[static_cast<std::size_t>(id)];
        recorders_[static_cast<std::size_t>(id)]->reset();
        s.MP_Initialize();
        s.IfRange = validator;
        s.ID = id;
        s.StartFileSize = id * static_cast<double>(kSize / 5);
        s.SegmentSize = segmentSize(id);
        s.FinalSegmentCheck = id == 4;
        s.TrueFileName = name;
        s.SaveFileName = name;
        bm::test::HandDecided(s, url, rt::FolderItem(root_));
        s.MP_DownloadStart(url, rt::FolderItem(root_), "", 0, "", "segment" + std::to_string(id));
    }
    std::string segmentPath(const std::string& name, int id) const {
        return root_ + "/~" + name + "/segment" + std::to_string(id);
    }
    // Starts segment `id` of /big.bin and stops it with half of it in the
    // file: the body's reader is held there until the owner, told of those
    // bytes, stops the segment (the owner hears of them before a call the
    // reader posts once held, and stops the segment then). `told` is the
    // size the owner was told last.
    void stopHalfWay(int id, double& told) {
        SpeedDownloadSocket& s = *sockets_[static_cast<std::size_t>(id)];
        const double size = segmentSize(id);
        bool stopped = false;
        std::atomic<std::int64_t> heldAt{-1};
        s.I_FileSize = [&told](double, double saved) {
            told = saved;
        };
        rt::BodyPump::SetBlockHook([&](std::int64_t written, const std::atomic<bool>& stopping) {
            if (heldAt >= 0 || written < size / 2)
                return;
            heldAt = written;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [&] {
                    stopped = true;
                    s.MP_Initialize();
                },
                Qt::QueuedConnection);
            while (!stopping)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        startSegment(id, server_->url("/big.bin"), "big.bin");
        const bool held = spinUntil([&] { return stopped; }, 60000);
        rt::BodyPump::SetBlockHook({});
        ASSERT_TRUE(held);
    }

    static inline std::unique_ptr<bm::test::NginxServer> server_;
    static inline std::string chain_;
    bm::test::ScopedPref pref_;
    QTemporaryDir dir_;
    std::string root_;
    std::array<std::unique_ptr<SpeedDownloadSocket>, 5> sockets_;
    std::array<std::unique_ptr<SegmentRecorder>, 5> recorders_;
};

TEST_F(SpeedDownloadSocketNginx, FiveSegmentsMakeTheFileByteForByte) {
    // The probe first, as the single-download window does.
    InfoDownloadSocket probe;
    bm::test::ProbeRecorder probed(probe);
    probe.MP_DownloadStart(server_->url(chain_), {}, "", 0, "");
    ASSERT_TRUE(probed.waitEnd());
    ASSERT_TRUE(probed.info);
    ASSERT_EQ(probed.infoSize, static_cast<double>(kSize));
    ASSERT_EQ(probed.infoName, "big.bin");

    // The probe's answer names the version every segment must come from.
    std::string head = probed.infoHeader;
    head.resize(head.rfind("\r\n\r\n") + 2);
    head = head.substr(head.rfind("HTTP/1."));
    const std::string validator = HeaderFields::RangeValidator(head);
    ASSERT_FALSE(validator.empty()) << head;

    for (int id = 0; id < 5; ++id)
        startSegment(id, probed.infoUrl, probed.infoName, validator);
    ASSERT_TRUE(spinUntil(
        [&] {
            for (const auto& r : recorders_)
                if (!r->ended)
                    return false;
            return true;
        },
        60000));
    std::string joined;
    for (int id = 0; id < 5; ++id) {
        SCOPED_TRACE(id);
        const auto& r = *recorders_[static_cast<std::size_t>(id)];
        EXPECT_EQ(r.events.back(), "Error");
        EXPECT_TRUE(r.complete) << r.code;
        EXPECT_EQ(static_cast<double>(std::filesystem::file_size(segmentPath("big.bin", id))),
                  segmentSize(id));
        joined += bm::test::readFileBytes(segmentPath("big.bin", id));
    }
    EXPECT_EQ(bm::test::sha1Of(joined), bm::test::sha1OfFile(server_->root() + "/big.bin"));

    // One request a segment, each asking for its own range of the version
    // the probe saw, and each answered in full.
    ASSERT_TRUE(server_->waitForAccessLogLines(8));
    std::vector<std::string> ranges;
    for (const auto& e : server_->accessLog())
        if (e.has("range") && e.target == "/big.bin" && e.status == 206) {
            ranges.push_back(e.header("range"));
            EXPECT_EQ(e.header("if-range"), validator) << e.line;
            EXPECT_GE(e.bytesSent, 4'000'000) << e.line;
        }
    std::sort(ranges.begin(), ranges.end());
    EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-3999999", "bytes=12000000-15999999",
                                                "bytes=16000000-", "bytes=4000000-7999999",
                                                "bytes=8000000-11999999"}));
}

TEST_F(SpeedDownloadSocketNginx, ASegmentStoppedHalfWayResumesFromItsFileLength) {
    SpeedDownloadSocket& s = *sockets_[2];
    SegmentRecorder& r = *recorders_[2];
    const double size = segmentSize(2);
    double told = -1;
    ASSERT_NO_FATAL_FAILURE(stopHalfWay(2, told));
    EXPECT_EQ(static_cast<double>(std::filesystem::file_size(segmentPath("big.bin", 2))), told)
        << "the file holds the bytes the owner was told of";
    EXPECT_FALSE(r.ended);
    const auto held = static_cast<double>(std::filesystem::file_size(segmentPath("big.bin", 2)));
    ASSERT_GE(held, size / 2);
    ASSERT_LT(held, size);
    const std::string start = bm::test::readFileBytes(segmentPath("big.bin", 2));
    EXPECT_EQ(start, testBytes(static_cast<std::size_t>(held), kSeed, 8'000'000));

    // The request of the first run is logged before the second run starts.
    ASSERT_TRUE(server_->waitForAccessLogLines(1));
    server_->clearAccessLog();
    s.I_FileSize = nullptr;
    startSegment(2, server_->url("/big.bin"), "big.bin");
    ASSERT_TRUE(r.waitEnd(60000));
    EXPECT_TRUE(r.complete) << r.code;
    // The segment names no strong version: the continue asks from the
    // overlap before the part's end.
    const auto from = static_cast<double>(OverlapProof::From(static_cast<std::int64_t>(held)));
    EXPECT_EQ(r.startResumedFrom, held);
    EXPECT_EQ(r.startTotal, size - from);
    EXPECT_EQ(bm::test::sha1OfFile(segmentPath("big.bin", 2)),
              bm::test::sha1Of(testBytes(static_cast<std::size_t>(size), kSeed, 8'000'000)));
    // The second run asks for the missing bytes and the overlap only.
    ASSERT_TRUE(server_->waitForAccessLogLines(1));
    std::vector<std::string> ranges;
    for (const auto& e : server_->accessLog())
        ranges.push_back(e.header("range"));
    EXPECT_EQ(ranges, (std::vector<std::string>{
                          "bytes=" + std::to_string(8'000'000 + static_cast<long long>(from)) +
                          "-11999999"}));
}

// --- Against nginx over TLS -------------------------------------------------

// The same segments from nginx over TLS, with a test CA trusted for them.
class SpeedDownloadSocketTls : public SpeedDownloadSocketNginx {
protected:
    static void SetUpTestSuite() {
        certs_ = std::make_unique<bm::test::TestCertificates>();
        if (!certs_->ok())
            return;
        rt::SSLSocket::AddTrustedCA(certs_->caPem());
        bm::test::NginxOptions o;
        o.certPem = certs_->serverPem();
        o.keyPem = certs_->serverKey();
        server_ = std::make_unique<bm::test::NginxServer>(o);
        bm::test::writeTestFile(server_->root(), "big.bin", kSize, kSeed);
    }
    static void TearDownTestSuite() {
        server_.reset();
        certs_.reset();
        rt::SSLSocket::ResetTrustedCAs();
    }
    void SetUp() override {
        ASSERT_TRUE(certs_->ok()) << certs_->error();
        SpeedDownloadSocketNginx::SetUp();
    }
    bool allEnded() const {
        for (const auto& r : recorders_)
            if (!r->ended)
                return false;
        return true;
    }

    static inline std::unique_ptr<bm::test::TestCertificates> certs_;
};

// Each segment's reader takes its connection's TLS session after the head
// and decrypts the rest on its own thread; the segments join byte for byte.
TEST_F(SpeedDownloadSocketTls, EachSegmentIsDecryptedOffTheWindowThread) {
    const bm::test::PumpedBytes pumped;
    for (int id = 0; id < 5; ++id)
        startSegment(id, server_->url("/big.bin"), "big.bin");
    ASSERT_TRUE(spinUntil([&] { return allEnded(); }, 60000));
    std::string joined;
    for (int id = 0; id < 5; ++id) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(recorders_[static_cast<std::size_t>(id)]->complete)
            << recorders_[static_cast<std::size_t>(id)]->code;
        joined += bm::test::readFileBytes(segmentPath("big.bin", id));
    }
    EXPECT_EQ(bm::test::sha1Of(joined), bm::test::sha1OfFile(server_->root() + "/big.bin"));
    EXPECT_FALSE(pumped.onMadeThread());
    EXPECT_GE(pumped.threads(), 2u);
    // Before each hand-over at most what a socket holds unread (twice
    // kMaxUnread) passed the window's thread.
    EXPECT_GE(pumped.total(), static_cast<std::int64_t>(kSize - 5 * 2 * rt::TCPSocket::kMaxUnread));
}

// Stopped while its reader is held half-way over TLS, a segment's file holds
// what the owner was told of; started again, it resumes from there and ends
// byte for byte.
TEST_F(SpeedDownloadSocketTls, ASegmentStoppedHalfWayResumesByteForByte) {
    SpeedDownloadSocket& s = *sockets_[2];
    SegmentRecorder& r = *recorders_[2];
    const double size = segmentSize(2);
    double told = -1;
    ASSERT_NO_FATAL_FAILURE(stopHalfWay(2, told));
    const auto held = static_cast<double>(std::filesystem::file_size(segmentPath("big.bin", 2)));
    EXPECT_EQ(held, told) << "the file holds the bytes the owner was told of";
    EXPECT_FALSE(r.ended);
    ASSERT_GE(held, size / 2);
    ASSERT_LT(held, size);

    s.I_FileSize = nullptr;
    startSegment(2, server_->url("/big.bin"), "big.bin");
    ASSERT_TRUE(r.waitEnd(60000));
    EXPECT_TRUE(r.complete) << r.code;
    EXPECT_EQ(r.startResumedFrom, held);
    EXPECT_EQ(bm::test::sha1OfFile(segmentPath("big.bin", 2)),
              bm::test::sha1Of(testBytes(static_cast<std::size_t>(size), kSeed, 8'000'000)));
}

// How a TLS stream that carries a segment is cut part way, by the server or
// by a proxy's tunnel, and that the segment then ends in error with what
// came kept for its restart, however the cut falls.
struct TlsCutCase {
    const char* name;
    bool closeNotify;    // the server ends its session in order after its cut
    long long tunnelCut; // the tunnel's cut after this many bytes; -1: direct
};
void PrintTo(const TlsCutCase& c, std::ostream* os) {
    *os << c.name;
}

const TlsCutCase kTlsCuts[] = {
    {"ServerCutWithoutTheClose", false, -1},
    {"ServerCutWithTheClose", true, -1},
    {"TunnelCutInsideTheStream", true, 300000},
};

class SpeedDownloadSocketTlsCut : public ::testing::TestWithParam<TlsCutCase> {
protected:
    static constexpr std::size_t kSegment = 1'000'000;
    static constexpr std::size_t kSent = 300'000;

    void SetUp() override {
        ASSERT_TRUE(certs_.ok()) << certs_.error();
        ASSERT_TRUE(trusted_.ok());
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path().toStdString();
    }

    bm::test::TestCertificates certs_;
    bm::test::TrustedTestCA trusted_{certs_};
    bm::test::ScopedPref pref_;
    QTemporaryDir dir_;
    std::string root_;
    SpeedDownloadSocket sock;
    SegmentRecorder rec{sock};
};

TEST_P(SpeedDownloadSocketTlsCut, ASegmentCutPartWayEndsInErrorAndKeepsWhatCame) {
    const TlsCutCase& c = GetParam();
    const std::string body = testBytes(kSegment, 47, kSegment);
    ScriptedServer server(certs_.serverPem(), certs_.serverKey());
    ASSERT_NE(server.port(), 0);
    ServerCase sc;
    sc.name = c.name;
    sc.reply = {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(kSegment) +
                    "-" + std::to_string(2 * kSegment - 1) + "/" + std::to_string(5 * kSegment) +
                    "\r\nContent-Length: " + std::to_string(kSegment) + "\r\n\r\n",
                body};
    if (c.tunnelCut < 0)
        sc.cutBodyAfter = static_cast<long long>(kSent);
    sc.endWithoutTlsClose = !c.closeNotify;
    server.enqueue(sc);
    std::unique_ptr<bm::test::CuttingTunnel> tunnel;
    if (c.tunnelCut >= 0) {
        tunnel = std::make_unique<bm::test::CuttingTunnel>(c.tunnelCut);
        ASSERT_NE(tunnel->port(), 0);
    }
    sock.MP_Initialize();
    sock.ID = 1;
    sock.StartFileSize = static_cast<double>(kSegment);
    sock.SegmentSize = static_cast<double>(kSegment);
    sock.TrueFileName = "file.bin";
    bm::test::HandDecided(sock, "https://127.0.0.1:" + std::to_string(server.port()) + "/file.bin",
                          rt::FolderItem(root_));
    sock.MP_DownloadStart("https://127.0.0.1:" + std::to_string(server.port()) + "/file.bin",
                          rt::FolderItem(root_), tunnel ? "127.0.0.1" : "",
                          tunnel ? tunnel->port() : 0, "", "segment1");
    ASSERT_TRUE(rec.waitEnd(60000));
    EXPECT_EQ(rec.events.back(), "Error");
    EXPECT_FALSE(rec.complete);
    const std::string kept = bm::test::readFileBytes(root_ + "/~file.bin/segment1");
    if (tunnel) {
        EXPECT_LT(kept.size(), static_cast<std::size_t>(c.tunnelCut));
    } else {
        EXPECT_EQ(kept.size(), kSent);
    }
    EXPECT_TRUE(kept == body.substr(0, kept.size())) << kept.size();
}

INSTANTIATE_TEST_SUITE_P(Cuts, SpeedDownloadSocketTlsCut, ::testing::ValuesIn(kTlsCuts),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
