// The curl engine keeps an item's file and its segment folder where they
// belong whatever way the bytes arrive: a redirect the engine follows itself
// (the header set carries credential lines, so curl is kept from following)
// met by a segment's GET or by the download after a probe answered 200, and
// a save-as name too long for "~" and the name to fit the file system.
#include "net/BegunVersion.h"
#include "net/FileClaims.h"
#include "net/NameSafety.h"
#include "support/DecidedSegments.h"
#include "support/ItemsOwnFiles.h"
#include "support/RedirectOrigins.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/SegmentJoin.h"
#include "support/Spin.h"
#include "support/TestFiles.h"
#include "support/VersionedFile.h"
#include "transfer/CurlRecorder.h"
#include "transfer/FileJointThread.h"
#include "transfer/curlShell.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace curl_own_file_test {

using namespace bm::test;

constexpr std::size_t kSize = 50000;
constexpr std::uint64_t kSeed = 21;

std::string methodOf(const std::string& request) {
    return request.substr(0, request.find(' '));
}

// The first byte a request's Range asks for, -1 without a Range.
long long firstByteOf(const std::string& request) {
    const std::string range = HeaderOf(request, "Range");
    return range.starts_with("bytes=") ? std::stoll(range.substr(6)) : -1;
}

class CurlOwnFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(server_.port(), 0);
        ASSERT_TRUE(dir_.isValid());
        const std::string probe = inFolder("probe");
        attributesKept_ = writeFileBytes(probe, "") &&
                          rt::FolderItem(probe).SetAttribute(BegunVersion::kAttribute, "x");
        std::filesystem::remove(probe);
    }

    std::string folder() const { return dir_.path().toStdString(); }
    std::string inFolder(const std::string& name) const { return folder() + "/" + name; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
    }
    // The header set of the item holds credential lines: the engine, not
    // curl, follows the redirects.
    static void credentialLines(curlShell& e) {
        e.CustomHeaderCheck = true;
        e.CustomHeaderUse[7] = true;
        e.CustomHeader[7] = kCredentialFreeText;
    }

    // Runs the five segments of `saveName` from `path` as the single-download
    // window starts them, and joins them as it does; the join's outcome.
    FileJointThread::Outcome splitDownload(const std::string& path, const std::string& saveName,
                                           bool withCredentialLines) {
        const SegmentPlan plan = SegmentPlan::For(kSize);
        std::array<curlShell, 5> engines;
        std::array<CurlEvents, 5> events;
        for (int i = 0; i < 5; ++i) {
            curlShell& e = engines[i];
            record(e, events[i]);
            e.MP_Initialize();
            if (withCredentialLines)
                credentialLines(e);
            e.ID = i;
            e.StartFileSize = plan.start[i];
            e.SegmentSize = i == 0 ? plan.length[0] - 1 : plan.length[i];
            e.FinalSegmentCheck = i == 4;
            e.SaveFileName = saveName;
            e.BunkatuCheck = true;
            e.IfRange = "\"v1\"";
            e.FileName = "segment" + std::to_string(i);
            HandDecided(e, url(path), rt::FolderItem(folder()));
            e.MP_DownloadStart(url(path), rt::FolderItem(folder()), "", 0, "");
        }
        const bool ended = spinUntil(
            [&] {
                return std::all_of(events.begin(), events.end(),
                                   [](const CurlEvents& e) { return e.ended(); });
            },
            60000);
        EXPECT_TRUE(ended);
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(events[i].completed) << "segment " << i << ": error " << events[i].error;

        const rt::FolderItem segments =
            rt::FolderItem(folder()).Child(NameSafety::SegmentFolderName(saveName));
        for (int i = 0; i < 5; ++i) {
            const rt::FolderItem s = segments.Child("segment" + std::to_string(i));
            EXPECT_TRUE(s.Exists()) << "segment " << i << " is not in " << segments.Name();
            if (s.Exists() && attributesKept_) {
                EXPECT_EQ(s.Attribute(BegunVersion::kAttribute), "\"v1\"")
                    << "segment " << i << " names no version";
            }
        }
        SegmentJoinWindow window{rt::FolderItem(folder()), "http://example/f.bin"};
        const auto join =
            SegmentJoiner(window, rt::FolderItem(folder()), saveName, url(path), plan);
        join->Run();
        EXPECT_TRUE(spinUntil([&] { return window.done; }, 60000));
        return window.outcome;
    }

    ScriptedServer server_;
    QTemporaryDir dir_;
    ScopedPref pref_;
    bool attributesKept_ = false;
};

// A segment's GET redirected while the engine follows redirects itself: the
// segment is fetched at the target into the one segment folder, whichever
// segments are redirected, and the join gives the whole file.
TEST_F(CurlOwnFile, RedirectedSegmentsStayInTheOneSegmentFolder) {
    const SegmentPlan plan = SegmentPlan::For(kSize);
    struct Row {
        const char* name;
        std::set<int> redirected;
    };
    const Row rows[] = {{"every segment", {0, 1, 2, 3, 4}}, {"segments 1 and 3", {1, 3}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server_.clear();
        std::set<long long> firsts;
        for (int i : row.redirected)
            firsts.insert(i == 0 ? 0 : static_cast<long long>(plan.start[i]));
        ServerCase start;
        start.respond = [firsts, this](const std::string& request) -> std::vector<std::string> {
            if (methodOf(request) == "GET" && firsts.count(firstByteOf(request)) > 0)
                return {"HTTP/1.1 302 Found\r\nLocation: " + url("/store/big.bin") +
                        "\r\nContent-Length: 0\r\n\r\n"};
            return RangedFile(kSize, kSeed).respond(request);
        };
        server_.setRoute("/big.bin", start);
        server_.setRoute("/store/big.bin", RangedFile(kSize, kSeed));

        EXPECT_EQ(splitDownload("/big.bin", "big.bin", true), FileJointThread::Outcome::Joined);
        EXPECT_EQ(sha1OfFile(inFolder("big.bin")), sha1Of(testBytes(kSize, kSeed)));
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(inFolder("~big.bin"))))
            << "segments left behind";
        std::filesystem::remove(inFolder("big.bin"));
    }
}

// A save-as name too long for "~" and itself to fit one name (255 bytes, or
// 28 Japanese characters kept percent-encoded) still gives a segment folder
// the engine and the join agree on.
TEST_F(CurlOwnFile, ALongNameIsSplitDownloadedAndJoined) {
    std::string kana;
    for (int i = 0; i < 28; ++i)
        kana += "%E3%81%82";
    struct Row {
        const char* name;
        std::string saveName;
    };
    const Row rows[] = {{"255 bytes", std::string(251, 'A') + ".bin"},
                        {"percent-encoded kana", kana}};
    server_.setDefaultCase(RangedFile(kSize, kSeed));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_LE(row.saveName.size(), 255u);
        EXPECT_EQ(splitDownload("/long.bin", row.saveName, false),
                  FileJointThread::Outcome::Joined);
        EXPECT_EQ(sha1OfFile(inFolder(row.saveName)), sha1Of(testBytes(kSize, kSeed)));
        EXPECT_EQ(QDir(QString::fromStdString(folder()))
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QString::fromStdString(row.saveName)})
            << "segments left behind";
        std::filesystem::remove(inFolder(row.saveName));
    }
}

// Policy 2 over a file on disk, the probe answered 200 and the download's GET
// redirected: the engine lets go of the old file before it starts over at
// the target, so the target replaces it once whole.
TEST_F(CurlOwnFile, AReplacementRedirectedAtTheDownloadReplacesTheOldFile) {
    ASSERT_TRUE(writeFileBytes(inFolder("f.bin"), "the user's old file"));
    ServerCase start;
    start.respond = [this](const std::string& request) -> std::vector<std::string> {
        if (methodOf(request) == "GET")
            return {"HTTP/1.1 302 Found\r\nLocation: " + url("/store/f.bin") +
                    "\r\nContent-Length: 0\r\n\r\n"};
        return RangedFile(kSize, kSeed).respond(request);
    };
    server_.setRoute("/f.bin", start);
    server_.setRoute("/store/f.bin", RangedFile(kSize, kSeed));

    curlShell e;
    CurlEvents ev;
    record(e, ev);
    credentialLines(e);
    e.SameFileName = 2;
    e.MP_DownloadStart(url("/f.bin"), rt::FolderItem(folder()), "", 0, "");
    ASSERT_TRUE(waitForEnd(ev));
    EXPECT_TRUE(ev.completed) << "error " << ev.error;
    const std::vector<std::string> requests = server_.requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const std::string& r) {
        return r.starts_with("GET /store/f.bin ");
    })) << "the target was never asked for";
    EXPECT_EQ(sha1OfFile(inFolder("f.bin")), sha1Of(testBytes(kSize, kSeed)));
    EXPECT_EQ(QDir(QString::fromStdString(folder())).entryList(QDir::Files | QDir::Hidden),
              QStringList{"f.bin"});
}

// A segment file another download of this program writes already is an
// error of its own (4), never the "same name" ending (6) that a window counts
// as the user's choice and so as complete.
TEST_F(CurlOwnFile, ASegmentFileWrittenByAnotherDownloadIsAnError) {
    server_.setDefaultCase(RangedFile(kSize, kSeed));
    ASSERT_TRUE(QDir(QString::fromStdString(folder())).mkdir("~f.bin"));
    ASSERT_TRUE(bm::test::NoteAsItemsSegments(inFolder("~f.bin"), url("/f.bin"), "f.bin"));
    FileClaims::Claim other = FileClaims::Take(rt::FolderItem(inFolder("~f.bin/segment1")));
    ASSERT_TRUE(other.Held());
    curlShell e;
    CurlEvents ev;
    record(e, ev);
    e.ID = 1;
    e.StartFileSize = 10001;
    e.SegmentSize = 10000;
    e.SaveFileName = "f.bin";
    e.BunkatuCheck = true;
    e.FileName = "segment1";
    HandDecided(e, url("/f.bin"), rt::FolderItem(folder()));
    ASSERT_EQ(e.SegmentFolderDecided.Name(), "~f.bin");
    e.MP_DownloadStart(url("/f.bin"), rt::FolderItem(folder()), "", 0, "");
    ASSERT_TRUE(waitForEnd(ev));
    EXPECT_EQ(ev.error, 4);
}

// A segment file a stopped, ended or crashed run left is gone on with from its
// length when its note names the version asked for, and asks for nothing
// when it is whole; one that names no version or another is fetched anew
// from its first byte. A run cut off leaves the file a prefix of its segment
// that names the version, and a changed file leaves nothing of its bytes.
TEST_F(CurlOwnFile, ASegmentBegunForTheSameVersionIsContinued) {
    if (!attributesKept_)
        GTEST_SKIP() << "this file system keeps no extended attributes";
    const SegmentPlan plan = SegmentPlan::For(kSize);
    const std::string v1 = versionBytes(1, kSize);
    const std::string other = versionBytes(7, kSize);
    constexpr long long kWhole = -2;
    enum class End { Complete, Prefix, Removed };
    struct Row {
        const char* name;
        int id;
        // Bytes on disk (kWhole: the whole segment) and the note they carry;
        // bytes noted for another version or none are another version's.
        long long onDisk;
        const char* note;
        // The version the server serves now, and where it cuts its body off.
        int serverVersion;
        long long cutAfter;
        // The first byte of the segment the GET asks for; -1: no GET.
        long long askedFrom;
        End end;
        // The segment's bytes on disk after a cut.
        long long prefix = 0;
        // The item began the segment (else another item did).
        bool items = true;
    };
    const Row rows[] = {
        {"begun for the server's version: the rest", 2, 3000, "\"v1\"", 1, -1, 3000, End::Complete},
        {"the first segment begun: the rest", 0, 3000, "\"v1\"", 1, -1, 3000, End::Complete},
        {"the last segment begun: the rest to the end", 4, 3000, "\"v1\"", 1, -1, 3000,
         End::Complete},
        {"whole for the server's version: nothing", 2, kWhole, "\"v1\"", 1, -1, -1, End::Complete},
        {"begun for another version: anew", 2, 3000, "\"v0\"", 1, -1, 0, End::Complete},
        {"begun with no version named: anew", 2, 3000, "", 1, -1, 0, End::Complete},
        {"whole for another version: anew", 2, kWhole, "\"v0\"", 1, -1, 0, End::Complete},
        {"whole with no version named: anew", 2, kWhole, "", 1, -1, 0, End::Complete},
        {"begun by another item for the version: anew", 2, 3000, "\"v1\"", 1, -1, 0, End::Complete,
         0, false},
        {"the rest cut off: a longer prefix", 2, 3000, "\"v1\"", 1, 2000, 3000, End::Prefix, 5000},
        {"anew and cut off: a prefix of the new bytes", 2, 3000, "\"v0\"", 1, 2000, 0, End::Prefix,
         2000},
        {"the server's file changed since: nothing of it", 2, 3000, "\"v1\"", 2, -1, 3000,
         End::Removed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int id = row.id;
        const auto base = static_cast<std::size_t>(id == 0 ? 0 : plan.start[id]);
        const auto length = static_cast<std::size_t>(plan.length[id]);
        const std::string segmentPath = inFolder("~f.bin/segment" + std::to_string(id));
        std::filesystem::remove_all(inFolder("~f.bin"));
        std::filesystem::create_directories(inFolder("~f.bin"));
        const bool own = std::string(row.note) == "\"v1\"";
        const std::size_t onDisk = row.onDisk == kWhole ? length : row.onDisk;
        ASSERT_TRUE(writeFileBytes(segmentPath, (own ? v1 : other).substr(base, onDisk)));
        ASSERT_TRUE(rt::FolderItem(segmentPath).SetAttribute(BegunVersion::kAttribute, row.note));
        ASSERT_TRUE(bm::test::NoteAsItemsSegments(inFolder("~f.bin"), url("/f.bin"), "f.bin"));
        if (!row.items)
            ASSERT_TRUE(bm::test::NoteAsItems(segmentPath, url("/other/f.bin"), ""));

        server_.clear();
        ServerCase served;
        served.respond = [version = row.serverVersion](const std::string& request) {
            const VersionedAnswer a = versionedFileAnswer(request, version, kSize);
            return std::vector<std::string>{a.head, a.body};
        };
        served.cutBodyAfter = row.cutAfter;
        server_.setDefaultCase(served);

        curlShell e;
        CurlEvents ev;
        record(e, ev);
        e.ID = id;
        e.StartFileSize = plan.start[id];
        e.SegmentSize = id == 0 ? plan.length[0] - 1 : plan.length[id];
        e.FinalSegmentCheck = id == 4;
        e.SaveFileName = "f.bin";
        e.BunkatuCheck = true;
        e.IfRange = "\"v1\"";
        e.FileName = "segment" + std::to_string(id);
        HandDecided(e, url("/f.bin"), rt::FolderItem(folder()));
        e.MP_DownloadStart(url("/f.bin"), rt::FolderItem(folder()), "", 0, "");
        ASSERT_TRUE(waitForEnd(ev));

        std::vector<std::string> gets;
        for (const std::string& r : server_.requests())
            if (methodOf(r) == "GET")
                gets.push_back(r);
        if (row.askedFrom < 0) {
            EXPECT_TRUE(gets.empty()) << "asked again: " << HeaderOf(gets.front(), "Range");
        } else {
            ASSERT_EQ(gets.size(), 1u);
            const std::string last =
                id == 4 ? "" : std::to_string(id == 0 ? length - 1 : base + length - 1);
            EXPECT_EQ(HeaderOf(gets[0], "Range"),
                      "bytes=" + std::to_string(base + row.askedFrom) + "-" + last);
            EXPECT_EQ(HeaderOf(gets[0], "If-Range"), "\"v1\"");
        }
        const rt::FolderItem segment(segmentPath);
        switch (row.end) {
        case End::Complete:
            EXPECT_TRUE(ev.completed) << "error " << ev.error;
            EXPECT_TRUE(readFileBytes(segmentPath) == v1.substr(base, length))
                << readFileBytes(segmentPath).size() << " bytes";
            EXPECT_EQ(segment.Attribute(BegunVersion::kAttribute), "\"v1\"");
            break;
        case End::Prefix:
            EXPECT_FALSE(ev.completed);
            EXPECT_TRUE(readFileBytes(segmentPath) ==
                        v1.substr(base, static_cast<std::size_t>(row.prefix)))
                << readFileBytes(segmentPath).size() << " bytes";
            EXPECT_EQ(segment.Attribute(BegunVersion::kAttribute), "\"v1\"");
            break;
        case End::Removed:
            EXPECT_EQ(ev.error, 5);
            EXPECT_TRUE(e.AnsweredOtherBytes);
            EXPECT_FALSE(segment.Exists()) << readFileBytes(segmentPath).size() << " bytes";
            break;
        }
    }
}

} // namespace curl_own_file_test
