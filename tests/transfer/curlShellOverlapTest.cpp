// The curl engine continues a file its notes cannot vouch for only once a
// small range request for its last bytes (OverlapProof) has shown them to be
// the server's: a user's file of another version is left whole and the
// download takes a numbered name, the item's own part of another version is
// begun anew, and a file as long as the server's is whole only when its last
// bytes are the server's.
#include "net/BegunVersion.h"
#include "net/OverlapProof.h"
#include "net/OwnFile.h"
#include "support/DecidedSegments.h"
#include "support/ItemsOwnFiles.h"
#include "support/OwnFileEndings.h"
#include "support/RedirectOrigins.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"
#include "support/ValidatorKinds.h"
#include "support/VersionedFile.h"
#include "transfer/CurlRecorder.h"
#include "transfer/curlShell.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace curl_overlap_test {

using namespace bm::test;

constexpr std::size_t kSize = 200000;
constexpr std::size_t kPart = 150000;

enum class OnDisk {
    // The first kPart bytes of version 1, the user's own (no note names the
    // item).
    UsersPart,
    // The same bytes, noted as the item's own part of no version.
    ItemsPart,
    // Version 1 whole, the user's.
    UsersWhole,
    // Version 1 and 10000 bytes more, the user's.
    UsersLonger,
};

enum class Server {
    // Version `version` of `size` bytes, honouring ranges.
    Ranged,
    // Version `version`, every request answered whole (200).
    Whole,
    // The same, of no announced length (chunked).
    WholeChunked,
};

struct OverlapRow {
    const char* name;
    OnDisk onDisk;
    int version;
    std::size_t size;
    Server server;
    // Where the server's file ends up, and whether f.bin stays as it was.
    const char* resultName;
    bool keptAsItWas;
    // The range the last request asked from (-1: none).
    long long lastFrom;
};
void PrintTo(const OverlapRow& row, std::ostream* os) {
    *os << row.name;
}

constexpr long long kFrom = static_cast<long long>(kPart) - OverlapProof::kBytes;
constexpr long long kWholeFrom = static_cast<long long>(kSize) - OverlapProof::kBytes;

const OverlapRow kRows[] = {
    {"TheUsersEqualPartIsContinued", OnDisk::UsersPart, 1, kSize, Server::Ranged, "f.bin", false,
     static_cast<long long>(kPart)},
    {"TheUsersPartChangedAtTheSameSizeTakesANumberedName", OnDisk::UsersPart, 2, kSize,
     Server::Ranged, "f1.bin", true, -1},
    {"TheUsersPartChangedAtAnotherSizeTakesANumberedName", OnDisk::UsersPart, 2, kSize + 70000,
     Server::Ranged, "f1.bin", true, -1},
    {"TheItemsOwnPartOfAnotherVersionIsBegunAnew", OnDisk::ItemsPart, 2, kSize, Server::Ranged,
     "f.bin", false, -1},
    {"TheItemsOwnEqualPartIsContinued", OnDisk::ItemsPart, 1, kSize, Server::Ranged, "f.bin", false,
     static_cast<long long>(kPart)},
    {"TheUsersEqualWholeFileIsWholeWithoutMore", OnDisk::UsersWhole, 1, kSize, Server::Ranged,
     "f.bin", true, kWholeFrom},
    {"TheUsersWholeFileChangedAtTheSameSizeTakesANumberedName", OnDisk::UsersWhole, 2, kSize,
     Server::Ranged, "f1.bin", true, -1},
    {"TheUsersFileLongerThanTheServersTakesANumberedName", OnDisk::UsersLonger, 1, kSize,
     Server::Ranged, "f1.bin", true, -1},
    // A server that grants no range: its whole answer is the whole file.
    // The item's own part is written anew with it, as for any resume it
    // does not grant; the user's file, shorter or longer, stays as it was
    // beside the numbered name.
    {"TheItemsOwnPartBeforeAServerWithoutRangesIsWrittenAnew", OnDisk::ItemsPart, 1, kSize,
     Server::Whole, "f.bin", false, -1},
    {"TheItemsOwnPartBeforeAServerWithoutRangesOrLengthsIsWrittenAnew", OnDisk::ItemsPart, 1, kSize,
     Server::WholeChunked, "f.bin", false, -1},
    {"TheUsersPartBeforeAServerWithoutRangesTakesANumberedName", OnDisk::UsersPart, 1, kSize,
     Server::Whole, "f1.bin", true, -1},
    {"TheUsersPartBeforeAServerWithoutRangesOrLengthsTakesANumberedName", OnDisk::UsersPart, 1,
     kSize, Server::WholeChunked, "f1.bin", true, -1},
    {"TheUsersLongerFileBeforeAServerWithoutRangesTakesANumberedName", OnDisk::UsersLonger, 1,
     kSize, Server::Whole, "f1.bin", true, -1},
};

class CurlShellOverlap : public ::testing::TestWithParam<OverlapRow> {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    std::string folder() const { return dir_.path().toStdString(); }
    std::string saved(const std::string& name) const {
        return readFileBytes(folder() + "/" + name);
    }

    ScopedPref pref_;
    QTemporaryDir dir_;
    ScriptedServer server_;
};

// The first byte a request's Range asks for, -1 without a Range.
long long firstByteOf(const std::string& request) {
    const std::string range = HeaderOf(request, "Range");
    return range.starts_with("bytes=") ? std::stoll(range.substr(6)) : -1;
}

TEST_P(CurlShellOverlap, AFileIsContinuedOnlyWhenItsLastBytesAreTheServers) {
    const OverlapRow& row = GetParam();
    const std::string v1 = versionBytes(1, kSize);
    const std::string before = row.onDisk == OnDisk::UsersWhole    ? v1
                               : row.onDisk == OnDisk::UsersLonger ? v1 + testBytes(10000, 9)
                                                                   : v1.substr(0, kPart);
    ASSERT_TRUE(writeFileBytes(folder() + "/f.bin", before));
    const std::string url = "http://127.0.0.1:" + std::to_string(server_.port()) + "/f.bin";
    if (row.onDisk == OnDisk::ItemsPart)
        ASSERT_TRUE(
            OwnFile::Begin(rt::FolderItem(folder() + "/f.bin"), OwnFile::KeyOf(url), "f.bin"));
    ServerCase file;
    file.respond = [&row](const std::string& request) -> std::vector<std::string> {
        if (row.server == Server::WholeChunked && request.starts_with("GET ")) {
            const std::string body = versionBytes(row.version, row.size);
            char size[32];
            std::snprintf(size, sizeof size, "%zx", body.size());
            return {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(size) +
                    "\r\n" + body + "\r\n0\r\n\r\n"};
        }
        if (row.server != Server::Ranged) {
            const VersionedAnswer a = versionedFileAnswer(
                request.substr(0, request.find("\r\n")) + "\r\n\r\n", row.version, row.size);
            return {a.head + a.body};
        }
        const VersionedAnswer a = versionedFileAnswer(request, row.version, row.size);
        return {a.head + a.body};
    };
    server_.setRoute("/f.bin", file);

    curlShell e;
    CurlEvents ev;
    record(e, ev);
    e.MP_Initialize();
    e.SameFileName = 0;
    e.MP_DownloadStart(url, rt::FolderItem(folder()), "", 0, "");
    ASSERT_TRUE(waitForEnd(ev));
    ASSERT_TRUE(ev.completed) << "error " << ev.error << " " << ev.reason;
    EXPECT_EQ(ev.fileName, row.resultName);

    const std::string server = versionBytes(row.version, row.size);
    EXPECT_TRUE(saved(row.resultName) == server) << row.resultName << " is not the server's file ("
                                                 << saved(row.resultName).size() << " bytes)";
    if (row.keptAsItWas) {
        EXPECT_TRUE(saved("f.bin") == before)
            << "f.bin was written (" << saved("f.bin").size() << " bytes)";
    }
    const std::vector<std::string> requests = server_.requests();
    std::vector<std::string> gets;
    for (const std::string& r : requests)
        if (r.starts_with("GET "))
            gets.push_back(r);
    ASSERT_FALSE(gets.empty());
    // The first GET asks for the file's last bytes alone, and names no
    // version: nothing on disk does.
    const long long from = row.onDisk == OnDisk::UsersWhole ? kWholeFrom
                           : row.onDisk == OnDisk::UsersLonger
                               ? static_cast<long long>(before.size()) - OverlapProof::kBytes
                               : kFrom;
    EXPECT_EQ(HeaderOf(gets.front(), "Range"),
              "bytes=" + std::to_string(from) + "-" + std::to_string(before.size() - 1))
        << gets.front();
    for (const std::string& r : gets)
        EXPECT_EQ(HeaderOf(r, "If-Range"), "") << r;
    EXPECT_EQ(firstByteOf(gets.back()), row.lastFrom) << gets.back();
}

INSTANTIATE_TEST_SUITE_P(Versions, CurlShellOverlap, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The request for the file's last bytes is the download's own: the same
// account, cookies, user agent and header lines, at the same address.
TEST_F(CurlShellOverlap, AsksForTheLastBytesAsTheDownloadAsks) {
    const std::string v1 = versionBytes(1, kSize);
    ASSERT_TRUE(writeFileBytes(folder() + "/f.bin", v1.substr(0, kPart)));
    ServerCase file;
    file.respond = [](const std::string& request) -> std::vector<std::string> {
        const VersionedAnswer a = versionedFileAnswer(request, 1, kSize);
        return {a.head + a.body};
    };
    server_.setRoute("/f.bin", file);
    curlShell e;
    CurlEvents ev;
    record(e, ev);
    e.MP_Initialize();
    e.SameFileName = 0;
    e.UserAgent = "Agent/7";
    e.AuthorizationID = "user";
    e.AuthorizationPass = "secret";
    e.AuthorizationOption = 1;
    e.SetCookie = {"session=42"};
    e.CustomHeaderCheck = true;
    e.CustomHeaderUse = {true, true, false, false, true, false, false, false};
    e.CustomHeader[4] = "X-Trace: overlap";
    e.MP_DownloadStart("http://127.0.0.1:" + std::to_string(server_.port()) + "/f.bin",
                       rt::FolderItem(folder()), "", 0, "");
    ASSERT_TRUE(waitForEnd(ev));
    ASSERT_TRUE(ev.completed) << "error " << ev.error << " " << ev.reason;
    EXPECT_TRUE(saved("f.bin") == v1);
    std::vector<std::string> gets;
    for (const std::string& r : server_.requests())
        if (r.starts_with("GET "))
            gets.push_back(r);
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_EQ(HeaderOf(gets[0], "Range"),
              "bytes=" + std::to_string(kFrom) + "-" + std::to_string(kPart - 1));
    for (const std::string& r : gets) {
        EXPECT_EQ(r.substr(0, r.find("\r\n")), gets[1].substr(0, gets[1].find("\r\n")));
        EXPECT_EQ(HeaderOf(r, "User-Agent"), "Agent/7") << r;
        EXPECT_EQ(HeaderOf(r, "Authorization"), "Basic dXNlcjpzZWNyZXQ=") << r;
        EXPECT_EQ(HeaderOf(r, "Cookie"), "session=42; ") << r;
        EXPECT_EQ(HeaderOf(r, "X-Trace"), "overlap") << r;
    }
}

// Stopped while its last bytes are on their way, the user's file is as it
// was and still no note names the item: a later start, once the server's
// file has changed, leaves it whole and takes the numbered name rather than
// begin anew what it would take for the item's own part.
TEST_F(CurlShellOverlap, AStopDuringTheComparisonLeavesTheUsersFileUnclaimed) {
    const std::string part = versionBytes(1, kSize).substr(0, kPart);
    const std::string path = folder() + "/f.bin";
    ASSERT_TRUE(writeFileBytes(path, part));
    auto version = std::make_shared<std::atomic<int>>(1);
    auto held = std::make_shared<std::atomic<bool>>(true);
    ServerCase file;
    file.respond = [version](const std::string& request) -> std::vector<std::string> {
        const VersionedAnswer a = versionedFileAnswer(request, *version, kSize);
        if (request.starts_with("GET ") && *version == 1)
            return CutOrHeld({a.head + a.body}, false, 100);
        return {a.head + a.body};
    };
    file.holdRestWhile = [held] {
        return held->load();
    };
    server_.setRoute("/f.bin", file);
    const std::string url = "http://127.0.0.1:" + std::to_string(server_.port()) + "/f.bin";
    {
        curlShell e;
        CurlEvents ev;
        record(e, ev);
        e.MP_Initialize();
        e.SameFileName = 0;
        e.MP_DownloadStart(url, rt::FolderItem(folder()), "", 0, "");
        ASSERT_TRUE(spinUntil([&] {
            const ScriptedServer::Connections now = server_.connectionsNow();
            return !now.held.empty() && now.held.front().partWay;
        }));
        e.MP_Initialize();
        EXPECT_FALSE(ev.ended());
    }
    *held = false;
    EXPECT_NE(OwnFile::Read(rt::FolderItem(path)).owner, OwnFile::KeyOf(url))
        << "the file is taken for the item's own";

    *version = 2;
    curlShell again;
    CurlEvents ev;
    record(again, ev);
    again.MP_Initialize();
    again.SameFileName = 0;
    again.MP_DownloadStart(url, rt::FolderItem(folder()), "", 0, "");
    ASSERT_TRUE(waitForEnd(ev));
    ASSERT_TRUE(ev.completed) << "error " << ev.error << " " << ev.reason;
    EXPECT_EQ(ev.fileName, "f1.bin");
    EXPECT_TRUE(saved("f1.bin") == versionBytes(2, kSize));
    EXPECT_TRUE(saved("f.bin") == part)
        << "f.bin was written (" << saved("f.bin").size() << " bytes)";
}

// A segment of a split download continued from its own bytes goes on from
// their end only when its notes name the strong version every segment asks
// for; with no version, a weak tag or a date only, a small range request for
// the overlap before their end (within the segment) comes first, and a file
// changed under the same name (or none) begins the segment anew from its
// first byte, never spliced. A whole segment on disk asks for nothing only
// when it is proven; else for its last bytes, and is complete when they are
// the server's.
class CurlSegment : public ::testing::Test {
protected:
    static constexpr std::size_t kSegment = OverlapProof::kBytes + 2000;
    static constexpr std::size_t kFileSize = 5 * kSegment;
    static constexpr std::size_t kStart = 2 * kSegment;

    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    std::string folder() const { return dir_.path().toStdString(); }
    std::string segmentPath() const { return folder() + "/~f.bin/segment2"; }
    // The engine as the single-download window sets it for segment 2 of
    // f.bin, in the folder decided for its split.
    void asSegment(curlShell& e) const {
        e.MP_Initialize();
        e.ID = 2;
        e.StartFileSize = kStart;
        e.SegmentSize = kSegment;
        e.SaveFileName = "f.bin";
        e.BunkatuCheck = true;
        HandDecided(e, url(), rt::FolderItem(folder()));
    }
    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(server_.port()) + "/f.bin";
    }

    // Runs segment 2 with `held` bytes of the first version on disk, noted
    // as the item's own for the first version's name; the ranges its GETs
    // asked for, or nullopt when the folder keeps no attributes.
    std::optional<std::vector<std::string>> run(const ValidatorRow& row, std::size_t held) {
        std::filesystem::create_directories(folder() + "/~f.bin");
        EXPECT_TRUE(writeFileBytes(segmentPath(), versionBytes(1, kFileSize).substr(kStart, held)));
        EXPECT_TRUE(NoteAsItemsSegments(folder() + "/~f.bin", url(), "f.bin"));
        if (!rt::FolderItem(segmentPath())
                 .SetAttribute(BegunVersion::kAttribute, RangeName(row.validator, 1)))
            return std::nullopt;
        ServerCase file;
        file.respond = [&row](const std::string& request) {
            const VersionedAnswer a =
                ValidatorAnswer(request, row.validator, row.changed ? 2 : 1, kFileSize);
            return std::vector<std::string>{a.head + a.body};
        };
        server_.setDefaultCase(file);

        curlShell e;
        CurlEvents ev;
        record(e, ev);
        asSegment(e);
        // The version the first look at the file named now.
        e.IfRange = RangeName(row.validator, row.changed ? 2 : 1);
        e.FileName = "segment2";
        e.MP_DownloadStart(url(), rt::FolderItem(folder()), "", 0, "");
        EXPECT_TRUE(waitForEnd(ev));
        EXPECT_TRUE(ev.completed) << "error " << ev.error << " " << ev.reason;
        const std::string segment = readFileBytes(segmentPath());
        EXPECT_TRUE(segment ==
                    versionBytes(row.changed ? 2 : 1, kFileSize).substr(kStart, kSegment))
            << segment.size() << " bytes";
        return RangesAsked(server_.requests());
    }

    // "a-b" of the file's bytes a to b.
    static std::string span(std::size_t first, std::size_t last) {
        return std::to_string(first) + "-" + std::to_string(last);
    }

    ScopedPref pref_;
    QTemporaryDir dir_;
    ScriptedServer server_;
};

class CurlSegmentValidators : public CurlSegment,
                              public ::testing::WithParamInterface<ValidatorRow> {};

TEST_P(CurlSegmentValidators, ASegmentGoesOnOnlyFromWhatItHasProven) {
    const ValidatorRow& row = GetParam();
    constexpr std::size_t kHeld = OverlapProof::kBytes + 1000;
    const std::optional<std::vector<std::string>> asked = run(row, kHeld);
    if (!asked)
        GTEST_SKIP() << "this file system keeps no extended attributes";
    const std::size_t last = kStart + kSegment - 1;
    std::vector<std::string> expected;
    if (ComparedFirst(row.validator))
        expected.push_back(span(kStart + OverlapProof::From(kHeld), kStart + kHeld - 1));
    // A strong tag of another version names no bytes on disk: begun anew
    // without a comparison.
    const bool anew = row.changed;
    expected.push_back(span(anew ? kStart : kStart + kHeld, last));
    EXPECT_EQ(*asked, expected);
}

TEST_P(CurlSegmentValidators, AWholeSegmentIsCompleteOnlyAsFarAsItIsProven) {
    const ValidatorRow& row = GetParam();
    const std::optional<std::vector<std::string>> asked = run(row, kSegment);
    if (!asked)
        GTEST_SKIP() << "this file system keeps no extended attributes";
    const std::size_t last = kStart + kSegment - 1;
    std::vector<std::string> expected;
    if (ComparedFirst(row.validator))
        expected.push_back(span(kStart + OverlapProof::From(kSegment), last));
    if (row.changed)
        expected.push_back(span(kStart, last));
    EXPECT_EQ(*asked, expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, CurlSegmentValidators, ::testing::ValuesIn(kValidatorRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether a curl process of this test program holds a file in memory of
// that name with at least `bytes` bytes in it: the heads or the body a run
// has written so far.
bool CurlWroteInMemory(const std::string& name, std::uintmax_t bytes) {
    for (const int pid : curlChildren()) {
        std::error_code ec;
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        for (const auto& fd : std::filesystem::directory_iterator(fds, ec)) {
            std::error_code link;
            const std::string target = std::filesystem::read_symlink(fd.path(), link).string();
            if (link || target.find("memfd:" + name) == std::string::npos)
                continue;
            const std::uintmax_t size = std::filesystem::file_size(fd.path(), link);
            if (!link && size >= bytes)
                return true;
        }
    }
    return false;
}

// Stopped while the overlap's answer is on its way, a segment had nothing
// written: its file keeps its bytes and its notes, for a later start to
// compare again.
TEST_F(CurlSegment, AStopDuringTheComparisonKeepsTheSegmentsBytes) {
    constexpr std::size_t kHeld = OverlapProof::kBytes + 1000;
    const std::string before = versionBytes(1, kFileSize).substr(kStart, kHeld);
    std::filesystem::create_directories(folder() + "/~f.bin");
    ASSERT_TRUE(writeFileBytes(segmentPath(), before));
    ASSERT_TRUE(NoteAsItemsSegments(folder() + "/~f.bin", url(), "f.bin"));
    if (!rt::FolderItem(segmentPath()).SetAttribute(BegunVersion::kAttribute, ""))
        GTEST_SKIP() << "this file system keeps no extended attributes";
    auto held = std::make_shared<std::atomic<bool>>(true);
    ServerCase file;
    file.respond = [](const std::string& request) {
        const VersionedAnswer a = ValidatorAnswer(request, Validator::None, 1, kFileSize);
        if (request.starts_with("GET "))
            return CutOrHeld({a.head + a.body}, false, 100);
        return std::vector<std::string>{a.head + a.body};
    };
    file.holdRestWhile = [held] {
        return held->load();
    };
    server_.setDefaultCase(file);
    {
        curlShell e;
        CurlEvents ev;
        record(e, ev);
        asSegment(e);
        e.FileName = "segment2";
        e.MP_DownloadStart(url(), rt::FolderItem(folder()), "", 0, "");
        // curl has read the answer's head and the first bytes of its body.
        ASSERT_TRUE(spinUntil([&] { return CurlWroteInMemory("curl-overlap", 100); }));
        EXPECT_EQ(
            RangesAsked(server_.requests()),
            std::vector<std::string>{span(kStart + OverlapProof::From(kHeld), kStart + kHeld - 1)});
        e.MP_Initialize();
        EXPECT_FALSE(ev.ended());
    }
    *held = false;
    EXPECT_TRUE(readFileBytes(segmentPath()) == before)
        << readFileBytes(segmentPath()).size() << " bytes";
    EXPECT_EQ(OwnFile::Read(rt::FolderItem(segmentPath())).owner, OwnFile::KeyOf(url()));
}

// An answer to the overlap that holds no bytes of the segment fails the
// segment as the segment's own run fails it, its file as it was: the
// server's whole file (a server that grants no range sends no segment) and a
// part of another version tell the owner the answer held other bytes; a
// range past the end of the server's file does not.
struct RefusedOverlapRow {
    const char* name;
    enum class Answer { Whole, OtherVersion, PastTheEnd } answer;
    bool otherBytes;
};
void PrintTo(const RefusedOverlapRow& row, std::ostream* os) {
    *os << row.name;
}

class CurlSegmentOverlapRefused : public CurlSegment,
                                  public ::testing::WithParamInterface<RefusedOverlapRow> {};

TEST_P(CurlSegmentOverlapRefused, FailsTheSegmentAndLeavesItsBytes) {
    const RefusedOverlapRow& row = GetParam();
    constexpr std::size_t kHeld = OverlapProof::kBytes + 1000;
    const std::string date = RangeName(Validator::Date, 1);
    const std::string before = versionBytes(1, kFileSize).substr(kStart, kHeld);
    std::filesystem::create_directories(folder() + "/~f.bin");
    ASSERT_TRUE(writeFileBytes(segmentPath(), before));
    ASSERT_TRUE(NoteAsItemsSegments(folder() + "/~f.bin", url(), "f.bin"));
    if (!rt::FolderItem(segmentPath()).SetAttribute(BegunVersion::kAttribute, date))
        GTEST_SKIP() << "this file system keeps no extended attributes";
    ServerCase file;
    file.respond = [&row, date](const std::string& request) -> std::vector<std::string> {
        const std::string body = versionBytes(1, kFileSize);
        const std::string named =
            "Last-Modified: " + date + "\r\nDate: Thu, 17 Dec 2026 10:00:00 GMT\r\n";
        if (!request.starts_with("GET "))
            return {rangedAnswer(request, body, named).head};
        switch (row.answer) {
        case RefusedOverlapRow::Answer::Whole: {
            const VersionedAnswer a =
                rangedAnswer(request.substr(0, request.find("\r\n")) + "\r\n\r\n", body, named);
            return {a.head + a.body};
        }
        case RefusedOverlapRow::Answer::OtherVersion: {
            const VersionedAnswer a =
                rangedAnswer(request, body,
                             "Last-Modified: Fri, 18 Dec 2026 09:00:00 GMT\r\n"
                             "Date: Sat, 19 Dec 2026 10:00:00 GMT\r\n");
            return {a.head + a.body};
        }
        case RefusedOverlapRow::Answer::PastTheEnd:
            return {"HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */1000\r\n"
                    "Content-Length: 0\r\n\r\n"};
        }
        return {};
    };
    server_.setDefaultCase(file);

    curlShell e;
    CurlEvents ev;
    record(e, ev);
    asSegment(e);
    e.IfRange = date;
    e.FileName = "segment2";
    e.MP_DownloadStart(url(), rt::FolderItem(folder()), "", 0, "");
    ASSERT_TRUE(waitForEnd(ev));
    EXPECT_FALSE(ev.completed);
    EXPECT_EQ(ev.error, 5) << ev.reason;
    EXPECT_EQ(e.AnsweredOtherBytes, row.otherBytes);
    EXPECT_EQ(
        RangesAsked(server_.requests()),
        std::vector<std::string>{span(kStart + OverlapProof::From(kHeld), kStart + kHeld - 1)});
    EXPECT_TRUE(readFileBytes(segmentPath()) == before)
        << readFileBytes(segmentPath()).size() << " bytes";
}

const RefusedOverlapRow kRefusedOverlapRows[] = {
    {"TheWholeFile", RefusedOverlapRow::Answer::Whole, true},
    {"APartOfAnotherVersion", RefusedOverlapRow::Answer::OtherVersion, true},
    {"ARangePastTheEnd", RefusedOverlapRow::Answer::PastTheEnd, false},
};
INSTANTIATE_TEST_SUITE_P(Answers, CurlSegmentOverlapRefused,
                         ::testing::ValuesIn(kRefusedOverlapRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace curl_overlap_test
