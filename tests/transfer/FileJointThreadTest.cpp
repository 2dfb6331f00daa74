#include "transfer/FileJointThread.h"
#include "base/myglobal.h"
#include "net/BegunVersion.h"
#include "net/FileClaims.h"
#include "net/FileNotes.h"
#include "net/OwnFile.h"
#include "runtime/FolderItem.h"
#include "runtime/Thread.h"
#include "support/JoinPointHold.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"
#include "transfer/JointModule.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/xattr.h>
#include <thread>
#include <vector>
#include <zlib.h>

namespace {

using bm::test::spinUntil;
using Outcome = FileJointThread::Outcome;
using Date = rt::FolderItem::Date;

const char kName[] = "movie.bin";
// The item the segments are of.
const std::string kItem = OwnFile::KeyOf("http://example.test/movie.bin");
const char kMismatch[] = "CRC/MD5不一致";
const char kVerified[] = "検証完了  CRC/MD5ハッシュ値が一致しました";

void writeJointFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string pattern(std::size_t size, int seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(seed) * 17) % 251);
    return bytes;
}

std::string crcText(const std::string& bytes) {
    char text[9];
    std::snprintf(
        text, sizeof text, "%08lx",
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    return text;
}

void drainJointLoop() {
    bool done = false;
    QTimer::singleShot(100, [&] { done = true; });
    spinUntil([&] { return done; });
}

class FakeWindow : public FileJointThread::Window {
public:
    rt::FolderItem DownloadFolder() const override { return folder; }
    std::optional<Date> ModifiedDate() const override { return modified; }
    std::string EditField1Text() const override { return url; }
    void SetStaticText1Text(const std::string& text) override { labels.push_back(text); }
    void MP_SegmentJointAllComplete(Outcome outcome, const rt::FolderItem& file) override {
        outcomes.push_back(outcome);
        joined.push_back(file);
    }

    rt::FolderItem folder;
    std::optional<Date> modified;
    std::string url = "http://user:secret@example.test/movie.bin";
    std::vector<std::string> labels;
    std::vector<Outcome> outcomes;
    std::vector<rt::FolderItem> joined;
};

// A split download as the single-download window leaves it: five segments of
// 100, 100, 100, 100 and 97 bytes in "~movie.bin" inside the download folder.
class FileJointTest : public ::testing::Test {
public:
    FileJointTest() : savedLog_(myglobal::g_ErrorLog) {
        myglobal::g_ErrorLog.clear();
        pref->ErrorLogCheck = 1;
        pref->FileComment = 0;
        pref->ModifiedDate = 0;
        prepare("download");
    }
    ~FileJointTest() override { myglobal::g_ErrorLog = savedLog_; }

    // A fresh download folder `name` with its segments.
    void prepare(const std::string& name) {
        download = dir_.path().toStdString() + "/" + name;
        std::filesystem::create_directories(segmentFolder());
        window = FakeWindow();
        window.folder = rt::FolderItem(download);
        whole.clear();
        for (int i = 0; i <= 4; ++i) {
            segments[i] = pattern(i == 4 ? 97 : 100, i);
            whole += *segments[i];
            writeJointFile(segmentPath(i), *segments[i]);
            // As the segments' engines began them, for the item.
            EXPECT_TRUE(OwnFile::Begin(rt::FolderItem(segmentPath(i)), kItem, ""));
        }
    }
    std::string segmentFolder() const { return download + "/~" + kName; }
    std::string segmentPath(int i) const {
        return segmentFolder() + "/segment" + std::to_string(i);
    }
    std::string inDownload(const std::string& name) const { return download + "/" + name; }

    void fill(FileJointThread& joiner) {
        joiner.p_DownloadWindow = &window;
        joiner.p_outF = rt::FolderItem(segmentPath(0));
        for (int i = 1; i <= 4; ++i)
            joiner.p_inF[i] = rt::FolderItem(segmentPath(i));
        joiner.p_FileName = kName;
        joiner.p_OriginalURL = window.url;
        joiner.Owner.key = kItem;
    }

    Outcome join(FileJointThread& joiner) {
        joiner.Run();
        EXPECT_TRUE(spinUntil([&] { return !window.outcomes.empty(); }));
        drainJointLoop();
        EXPECT_EQ(window.outcomes.size(), 1u);
        return window.outcomes.empty() ? Outcome::Failed : window.outcomes.front();
    }

    Outcome join(const std::string& crc = "") {
        FileJointThread joiner;
        fill(joiner);
        joiner.p_CRC = crc;
        return join(joiner);
    }

    // What a join cut off after `appended` segments leaves: segment 0 holds
    // the file's bytes through them, they are gone, and the others are as
    // they were.
    void expectKept(int appended) const {
        std::string held = *segments[0];
        for (int i = 1; i <= appended; ++i)
            held += *segments[i];
        EXPECT_TRUE(readFile(segmentPath(0)) == held)
            << "segment 0 holds " << readFile(segmentPath(0)).size() << " bytes, not "
            << held.size();
        for (int i = 1; i <= 4; ++i)
            if (i <= appended) {
                EXPECT_FALSE(std::filesystem::exists(segmentPath(i)))
                    << "segment" << i << " is left beside its bytes in segment 0";
            } else {
                EXPECT_TRUE(readFile(segmentPath(i)) == *segments[i])
                    << "segment" << i << " is not as it was: " << readFile(segmentPath(i)).size()
                    << " bytes";
            }
    }
    // The segments 1 to 4 that are gone, in a row from segment 1.
    int goneInARow() const {
        int gone = 0;
        while (gone < 4 && !std::filesystem::exists(segmentPath(gone + 1)))
            ++gone;
        return gone;
    }

    std::vector<std::string> namesInDownload() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(download))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    bm::test::ScopedPref pref;
    QTemporaryDir dir_;
    std::string download;
    FakeWindow window;
    // nullopt for a segment a case has removed.
    std::optional<std::string> segments[5];
    std::string whole;

private:
    std::string savedLog_;
};

TEST_F(FileJointTest, FiveSegmentsBecomeTheirConcatenationUnderTheSaveAsName) {
    FileJointThread joiner;
    fill(joiner);
    joiner.p_SegmentLength = {100, 100, 100, 100, 97};
    EXPECT_EQ(join(joiner), Outcome::Joined);
    EXPECT_EQ(readFile(inDownload(kName)).size(), 497u);
    EXPECT_EQ(readFile(inDownload(kName)), whole);
    // Neither the segments nor their folder are left; nothing was shown.
    EXPECT_EQ(namesInDownload(), std::vector<std::string>{kName});
    EXPECT_TRUE(window.labels.empty());
    EXPECT_TRUE(myglobal::g_ErrorLog.empty());
}

TEST_F(FileJointTest, AStrayFileGoesWithTheSegmentsFolder) {
    writeJointFile(segmentFolder() + "/segment9.part", "left over");
    EXPECT_EQ(join(), Outcome::Joined);
    EXPECT_EQ(namesInDownload(), std::vector<std::string>{kName});
}

TEST_F(FileJointTest, AFailedSegmentStopsTheJoinAndKeepsEverySegment) {
    const struct {
        const char* name;
        void (*spoil)(FileJointTest&, FileJointThread&);
    } cases[] = {
        {"segment 2 missing",
         [](FileJointTest& t, FileJointThread&) {
             std::filesystem::remove(t.segmentPath(2));
             t.segments[2].reset();
         }},
        {"segment 2 short",
         [](FileJointTest& t, FileJointThread& j) {
             j.p_SegmentLength = {100, 100, 100, 100, 97};
             t.segments[2]->resize(60);
             writeJointFile(t.segmentPath(2), *t.segments[2]);
         }},
        {"segment 2 a folder",
         [](FileJointTest& t, FileJointThread&) {
             std::filesystem::remove(t.segmentPath(2));
             std::filesystem::create_directory(t.segmentPath(2));
             t.segments[2].reset();
         }},
        {"segment 4 missing",
         [](FileJointTest& t, FileJointThread&) {
             std::filesystem::remove(t.segmentPath(4));
             t.segments[4].reset();
         }},
        {"save-as name unusable",
         [](FileJointTest&, FileJointThread& j) {
             j.p_FileName = "..";
         }},
        {"segment 2 another item's",
         [](FileJointTest& t, FileJointThread&) {
             ASSERT_TRUE(OwnFile::Begin(rt::FolderItem(t.segmentPath(2)),
                                        OwnFile::KeyOf("http://example.test/other/movie.bin"), ""));
         }},
        {"segment 2 of no item",
         [](FileJointTest& t, FileJointThread&) {
             ASSERT_TRUE(FileNotes::Set(rt::FolderItem(t.segmentPath(2)), OwnFile::kItemNote, ""));
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prepare("case" + std::to_string(++n));
        FileJointThread joiner;
        fill(joiner);
        c.spoil(*this, joiner);
        EXPECT_EQ(join(joiner), Outcome::Failed);
        // The segments are as they were, in their folder; no joined file.
        EXPECT_EQ(namesInDownload(), std::vector<std::string>{std::string("~") + kName});
        for (int i = 0; i <= 4; ++i)
            if (segments[i]) {
                EXPECT_EQ(readFile(segmentPath(i)), *segments[i]) << "segment" << i;
            }
        EXPECT_TRUE(window.labels.empty());
    }
}

// Each segment names the version of the file it holds bytes of: segments of
// two versions (a file changed between two runs, the engine switched between
// them) are never joined into one file; a segment that names none (begun by
// an older program) goes with the others.
TEST_F(FileJointTest, SegmentsOfTwoVersionsAreNeverJoined) {
    const struct {
        const char* name;
        const char* second;
        Outcome outcome;
    } cases[] = {
        {"segment 2 of another version", "\"v2\"", Outcome::Failed},
        {"segment 2 naming none", "", Outcome::Joined},
        {"every segment of one version", "\"v1\"", Outcome::Joined},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prepare("version" + std::to_string(++n));
        for (int i = 0; i <= 4; ++i)
            if (!rt::FolderItem(segmentPath(i))
                     .SetAttribute(BegunVersion::kAttribute, i == 2 ? c.second : "\"v1\""))
                GTEST_SKIP() << "this file system keeps no extended attributes";
        EXPECT_EQ(join(), c.outcome);
        if (c.outcome == Outcome::Failed) {
            EXPECT_EQ(namesInDownload(), std::vector<std::string>{std::string("~") + kName});
            for (int i = 0; i <= 4; ++i)
                EXPECT_EQ(readFile(segmentPath(i)), *segments[i]) << "segment" << i;
        } else {
            EXPECT_EQ(readFile(inDownload(kName)), whole);
        }
    }
}

TEST_F(FileJointTest, AnExistingItemOfTheNameIsNeverTouched) {
    const struct {
        const char* name;
        std::vector<std::string> taken;
        std::string crc;
        Outcome outcome;
        const char* joinedAs; // nullptr: no joined file is left
        bool claimedByADownload = false;
    } cases[] = {
        {"no checksum", {kName}, "", Outcome::Joined, "movie1.bin"},
        {"first numbered name taken too", {kName, "movie1.bin"}, "", Outcome::Joined, "movie2.bin"},
        {"checksum matches", {kName}, "match", Outcome::Verified, "movie1.bin"},
        {"checksum differs", {kName}, "00000000", Outcome::ChecksumMismatch, nullptr},
        {"name being written by another download", {}, "", Outcome::Joined, "movie1.bin", true},
    };
    const Date old = std::chrono::sys_days{std::chrono::year{2001} / 2 / 3};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prepare("case" + std::to_string(++n));
        for (const auto& name : c.taken) {
            writeJointFile(inDownload(name), "the user's own " + name);
            rt::FolderItem(inDownload(name)).SetModificationDate(old);
        }
        FileClaims::Claim claim;
        if (c.claimedByADownload)
            claim = FileClaims::Take(rt::FolderItem(inDownload(kName)));
        EXPECT_EQ(join(c.crc == "match" ? crcText(whole) : c.crc), c.outcome);
        for (const auto& name : c.taken) {
            EXPECT_EQ(readFile(inDownload(name)), "the user's own " + name);
            EXPECT_EQ(rt::FolderItem(inDownload(name)).ModificationDate(), old);
        }
        if (c.joinedAs) {
            EXPECT_EQ(readFile(inDownload(c.joinedAs)), whole);
            ASSERT_EQ(window.joined.size(), 1u);
            EXPECT_EQ(window.joined.front().Name(), c.joinedAs);
        }
        // The download that ends without a byte leaves no file of its own.
        claim.Release();
        std::vector<std::string> expected = c.taken;
        if (c.joinedAs)
            expected.push_back(c.joinedAs);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(namesInDownload(), expected);
    }
}

// Where the file system drops a file's extended attributes as it renames it
// (FUSE that loses user.* attributes on a rename), the joined file has its
// notes again once moved: the item's whole file, of the version its
// segments were begun for, never a file of no known version.
TEST_F(FileJointTest, TheJoinedFileKeepsItsNotesThroughAMoveThatDropsThem) {
    ASSERT_TRUE(BegunVersion::Mark(rt::FolderItem(segmentPath(0)), "\"v1\""));
    int dropped = 0;
    rt::FolderItem::SetRenameHook([&](const std::filesystem::path& to) {
        std::string list(4096, '\0');
        const ssize_t size = ::listxattr(to.c_str(), list.data(), list.size());
        for (std::size_t at = 0; size > 0 && at < static_cast<std::size_t>(size);) {
            const std::string name(list.c_str() + at);
            at += name.size() + 1;
            if (name.starts_with("user.") && ::removexattr(to.c_str(), name.c_str()) == 0)
                ++dropped;
        }
    });
    auto joiner = std::make_unique<FileJointThread>();
    fill(*joiner);
    const Outcome outcome = join(*joiner);
    rt::FolderItem::SetRenameHook({});
    ASSERT_EQ(outcome, Outcome::Joined);
    ASSERT_GT(dropped, 0) << "the move dropped nothing";

    const rt::FolderItem joined(inDownload(kName));
    const OwnFile::Note note = OwnFile::Read(joined);
    EXPECT_EQ(note.owner, kItem);
    EXPECT_TRUE(note.whole);
    EXPECT_EQ(BegunVersion::NotedOn(joined).version, "\"v1\"");
}

TEST_F(FileJointTest, TheJoinedFileIsCheckedAgainstTheItemsChecksum) {
    const struct {
        const char* name;
        std::string crc;
        Outcome outcome;
        bool kept;
        std::vector<std::string> labels;
    } cases[] = {
        {"CRC-32 in small letters", crcText(whole), Outcome::Verified, true, {kVerified}},
        {"differing CRC-32", "0BADF00D", Outcome::ChecksumMismatch, false, {kMismatch}},
        {"differing SHA-1", std::string(40, 'A'), Outcome::ChecksumMismatch, false, {kMismatch}},
        {"16-bit CRC, which cannot be checked", "ABCD", Outcome::Joined, true, {}},
        {"none", "", Outcome::Joined, true, {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prepare("case" + std::to_string(++n));
        myglobal::g_ErrorLog.clear();
        EXPECT_EQ(join(c.crc), c.outcome);
        EXPECT_EQ(std::filesystem::exists(inDownload(kName)), c.kept);
        EXPECT_EQ(window.labels, c.labels);
        if (c.outcome == Outcome::ChecksumMismatch)
            // The URL as the log shows it, without its credentials.
            EXPECT_NE(myglobal::g_ErrorLog.find(
                          "  Download(S)     http://example.test/movie.bin    CRC/MD5不一致\r"),
                      std::string::npos)
                << myglobal::g_ErrorLog;
        else
            EXPECT_EQ(myglobal::g_ErrorLog, "");
    }
}

TEST_F(FileJointTest, TheJoinedFileTakesTheServersDateAndTheURLAsComment) {
    const Date lastModified =
        std::chrono::sys_days{std::chrono::year{2005} / 1 / 1} + std::chrono::hours(10);
    pref->ModifiedDate = 1;
    pref->FileComment = 1;
    window.modified = lastModified;
    EXPECT_EQ(join(), Outcome::Joined);
    const rt::FolderItem joined(inDownload(kName));
    EXPECT_EQ(joined.ModificationDate(), lastModified);
    rt::FolderItem probe(dir_.path().toStdString() + "/probe");
    writeJointFile(probe.Path(), "x");
    if (probe.SetComment("x")) {
        EXPECT_EQ(joined.Comment(), "http://example.test/movie.bin");
    }

    // Without a date from the server the file keeps its own.
    prepare("undated");
    window.modified.reset();
    const auto before = std::chrono::system_clock::now() - std::chrono::hours(1);
    EXPECT_EQ(join(), Outcome::Joined);
    EXPECT_GT(rt::FolderItem(inDownload(kName)).ModificationDate(), before);
}

// A join cut off at any point (a stop or the program's end kill it there, a
// move into the download folder fails) keeps what it has done: segment 0
// holds the segments appended whole, the others are as they were, and a join
// started afresh appends only those, into the whole file; or it has put the
// file in place, and then it tells so even when the kill comes right after
// the move.
TEST_F(FileJointTest, AJoinCutOffAnywhereKeepsWhatItHasDoneOrTheFileInPlace) {
    using Point = FileJointThread::Point;
    enum class Cut { Killed, MoveFails, KilledOnceMoved };
    const struct {
        const char* name;
        Point at;
        int nth;
        Cut cut;
        // The segments appended when it is cut off.
        int appended;
    } cases[] = {
        {"killed before the first append", Point::Begin, 1, Cut::Killed, 0},
        {"killed after segment 1's append", Point::SegmentAppended, 1, Cut::Killed, 1},
        {"killed after segment 2's append", Point::SegmentAppended, 2, Cut::Killed, 2},
        {"killed after segment 3's append", Point::SegmentAppended, 3, Cut::Killed, 3},
        {"killed after segment 4's append", Point::SegmentAppended, 4, Cut::Killed, 4},
        {"killed after the appends", Point::Appended, 1, Cut::Killed, 4},
        {"killed before the move", Point::Moving, 1, Cut::Killed, 4},
        {"the move fails", Point::Moving, 1, Cut::MoveFails, 4},
        {"killed right after the move", Point::Moving, 1, Cut::KilledOnceMoved, 4},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prepare("case" + std::to_string(++n));
        // A failing move is made by a target folder that goes away, apart
        // from the segments'.
        const std::string target = c.cut == Cut::MoveFails
                                       ? dir_.path().toStdString() + "/target" + std::to_string(n)
                                       : download;
        std::filesystem::create_directories(target);
        window.folder = rt::FolderItem(target);
        auto joiner = std::make_unique<FileJointThread>();
        fill(*joiner);
        joiner->p_SegmentLength = {100, 100, 100, 100, 97};
        std::function<void()> there;
        if (c.cut == Cut::MoveFails)
            there = [&] {
                std::filesystem::remove_all(target);
            };
        if (c.cut == Cut::KilledOnceMoved)
            // Queued now, the kill comes as soon as the join gives way after
            // the move.
            there = [&] {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [&] { joiner->Kill(); }, Qt::QueuedConnection);
            };
        {
            bm::test::JoinPointHold hold(c.at, c.nth, there);
            joiner->Run();
            ASSERT_TRUE(spinUntil([&] { return hold.reached(); }));
            if (c.cut == Cut::Killed)
                joiner->Kill();
            ASSERT_TRUE(
                spinUntil([&] { return joiner->State() == rt::Thread::NotRunning; }, 20000));
        }
        drainJointLoop();
        if (c.cut == Cut::KilledOnceMoved) {
            EXPECT_EQ(window.outcomes, std::vector<Outcome>{Outcome::Joined});
            EXPECT_TRUE(readFile(target + "/" + kName) == whole) << "not joined whole";
            EXPECT_EQ(namesInDownload(), std::vector<std::string>{kName});
            continue;
        }
        EXPECT_EQ(window.outcomes, c.cut == Cut::MoveFails ? std::vector<Outcome>{Outcome::Failed}
                                                           : std::vector<Outcome>{});
        expectKept(c.appended);
        EXPECT_EQ(namesInDownload(), std::vector<std::string>{std::string("~") + kName});
        // Started afresh, the join appends what is left, once, and puts the
        // file together.
        std::filesystem::create_directories(target);
        window.outcomes.clear();
        int appends = 0;
        FileJointThread::SetPointHook(
            [&](Point point) { appends += point == Point::SegmentAppended; });
        FileJointThread again;
        fill(again);
        again.p_SegmentLength = {100, 100, 100, 100, 97};
        EXPECT_EQ(join(again), Outcome::Joined);
        FileJointThread::SetPointHook(nullptr);
        EXPECT_EQ(appends, 4 - c.appended);
        EXPECT_TRUE(readFile(target + "/" + kName) == whole) << "not joined whole afresh";
    }
}

// What the program's end leaves where it killed the join outright, between
// its steps: segment 0 holding the segments appended whole and part of the
// next one's bytes (an append cut off midway), with that segment still there,
// or with it appended whole but not yet removed. The next join takes the
// part back and appends the segment again, once; a segment that is gone
// while segment 0 lacks its bytes fails the join, nothing changed.
TEST_F(FileJointTest, WhatAKilledJoinLeftIsJoinedOnce) {
    const struct {
        const char* name;
        // Segments appended whole and removed, and bytes of the next one
        // appended after them.
        int appended;
        std::size_t partOfNext;
        // The next one is gone too.
        bool nextGone;
        Outcome outcome;
    } rows[] = {
        {"part of segment 1 appended", 0, 40, false, Outcome::Joined},
        {"part of segment 3 appended", 2, 40, false, Outcome::Joined},
        {"segment 3 appended, not yet removed", 2, 100, false, Outcome::Joined},
        {"segment 4 appended, not yet removed", 3, 97, false, Outcome::Joined},
        {"segment 3 gone, its bytes not in segment 0", 2, 40, true, Outcome::Failed},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        prepare("killed" + std::to_string(++n));
        std::string zero = *segments[0];
        for (int i = 1; i <= row.appended; ++i) {
            zero += *segments[i];
            std::filesystem::remove(segmentPath(i));
        }
        zero += segments[row.appended + 1]->substr(0, row.partOfNext);
        writeJointFile(segmentPath(0), zero);
        if (row.nextGone)
            std::filesystem::remove(segmentPath(row.appended + 1));
        FileJointThread joiner;
        fill(joiner);
        joiner.p_SegmentLength = {100, 100, 100, 100, 97};
        EXPECT_EQ(join(joiner), row.outcome);
        if (row.outcome == Outcome::Joined) {
            EXPECT_TRUE(readFile(inDownload(kName)) == whole)
                << readFile(inDownload(kName)).size() << " bytes joined";
            EXPECT_EQ(namesInDownload(), std::vector<std::string>{kName});
        } else {
            EXPECT_TRUE(readFile(segmentPath(0)) == zero) << "segment 0 changed";
            EXPECT_FALSE(std::filesystem::exists(inDownload(kName)));
        }
    }
}

// The appends' bytes are copied on a thread of the join's own: held between
// two steps of the copy, the window's event loop turns on and the join waits
// for the copy; let go, it joins the file whole; killed there (a stop, the
// program's end), the copy stops, taking back what it appended of the
// segment it copied, or has just appended it whole; nothing more.
TEST_F(FileJointTest, TheCopyRunsOffTheWindowThread) {
    using Point = FileJointThread::Point;
    const struct {
        const char* name;
        bool killed;
    } rows[] = {
        {"let go", false},
        {"killed", true},
    };
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        prepare("offthread" + std::to_string(++n));
        // The first step of the copy waits until the test lets it go (a
        // bound, so that a copy on the window's own thread cannot hang the
        // test: the loop below then never turns).
        std::atomic<bool> reached{false}, held{false}, letGo{false};
        std::atomic<int> onLoopThread{-1};
        const auto loopThread = std::this_thread::get_id();
        FileJointThread::SetPointHook([&](Point point) {
            if (point != Point::Copying || reached.exchange(true))
                return;
            // Which thread is told before the test hears of the hold.
            onLoopThread = std::this_thread::get_id() == loopThread ? 1 : 0;
            held = true;
            for (int i = 0; i < 20000 && !letGo; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        auto joiner = std::make_unique<FileJointThread>();
        fill(*joiner);
        joiner->p_SegmentLength = {100, 100, 100, 100, 97};
        joiner->Run();
        ASSERT_TRUE(spinUntil([&] { return held.load(); }));
        // The loop turns while the copy is held.
        bool turned = false;
        QTimer::singleShot(0, [&] { turned = true; });
        EXPECT_TRUE(spinUntil([&] { return turned || letGo; }));
        EXPECT_TRUE(turned) << "the window's loop stood still during the copy";
        EXPECT_EQ(onLoopThread, 0) << "the copy ran on the window's thread";
        EXPECT_TRUE(window.outcomes.empty());
        if (r.killed) {
            // Let go as the kill comes: the copy stops at its next step, or
            // has ended, and the join is killed before it put anything in
            // place either way.
            letGo = true;
            joiner->Kill();
            ASSERT_TRUE(
                spinUntil([&] { return joiner->State() == rt::Thread::NotRunning; }, 20000));
            drainJointLoop();
            EXPECT_TRUE(window.outcomes.empty());
            const int appended = goneInARow();
            EXPECT_LE(appended, 1);
            expectKept(appended);
            EXPECT_FALSE(std::filesystem::exists(inDownload(kName)));
        } else {
            letGo = true;
            ASSERT_TRUE(spinUntil([&] { return !window.outcomes.empty(); }));
            EXPECT_EQ(window.outcomes.front(), Outcome::Joined);
            EXPECT_TRUE(readFile(inDownload(kName)) == whole);
            EXPECT_EQ(namesInDownload(), std::vector<std::string>{kName});
        }
        FileJointThread::SetPointHook(nullptr);
        joiner.reset();
    }
}

struct AppendCase {
    const char* name;
    std::optional<std::string> dest;   // nullopt: no destination file
    std::optional<std::string> source; // nullopt: no source file
    bool result;
};

TEST(JointModule, MG_JointAppendsTheSourceToTheEndOfTheDestination) {
    const AppendCase cases[] = {
        {"missing destination is created", std::nullopt, pattern(300, 1), true},
        {"existing destination grows", std::string("head:"), pattern(300, 2), true},
        {"exactly one buffer", std::string("head:"), pattern(1 << 20, 3), true},
        {"one byte past a buffer", std::string("head:"), pattern((1 << 20) + 1, 4), true},
        {"one byte past a step", std::string("head:"),
         pattern(static_cast<std::size_t>(JointModule::kChunkBytes) + 1, 5), true},
        {"empty source", std::string("head:"), std::string(), true},
        {"missing source", std::string("head:"), std::nullopt, false},
        {"missing source, missing destination", std::nullopt, std::nullopt, false},
    };
    QTemporaryDir dir;
    int n = 0;
    // The kernel's copy, and the plain copy that takes over where a file
    // system refuses it, give the same bytes.
    for (const JointModule::Copy copy : {JointModule::Copy::Kernel, JointModule::Copy::Plain})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) +
                         (copy == JointModule::Copy::Kernel ? " kernel" : " plain"));
            const std::string base = dir.path().toStdString() + "/" + std::to_string(++n);
            if (c.source)
                writeJointFile(base + ".src", *c.source);
            if (c.dest)
                writeJointFile(base + ".dst", *c.dest);
            const rt::FolderItem source(base + ".src"), dest(base + ".dst");
            EXPECT_EQ(JointModule::MG_Joint(source, dest, copy), c.result);
            if (c.result)
                EXPECT_EQ(readFile(dest.Path()), c.dest.value_or("") + *c.source);
            else if (c.dest)
                EXPECT_EQ(readFile(dest.Path()), *c.dest);
            else
                EXPECT_FALSE(dest.Exists());
            if (c.source) {
                EXPECT_EQ(readFile(source.Path()), *c.source);
            }
        }
    EXPECT_FALSE(JointModule::MG_Joint(rt::FolderItem(),
                                       rt::FolderItem(dir.path().toStdString() + "/nothing")));
}

// A file system that will not copy for us (procfs here, whose files also
// give their size as 0) is read and written plainly, every byte of it.
TEST(JointModule, MG_JointCopiesPlainlyWhereTheKernelRefuses) {
    const std::string version = readFile("/proc/version");
    ASSERT_FALSE(version.empty());
    QTemporaryDir dir;
    const rt::FolderItem dest(dir.path().toStdString() + "/joined");
    writeJointFile(dest.Path().string(), "head:");
    ASSERT_TRUE(JointModule::MG_Joint(rt::FolderItem("/proc/version"), dest));
    EXPECT_EQ(readFile(dest.Path()), "head:" + version);
}

} // namespace
