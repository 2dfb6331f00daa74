#include "net/OverlapProof.h"
#include "net/BegunVersion.h"
#include "net/OwnFile.h"
#include "runtime/FolderItem.h"
#include "support/TestFiles.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include <ostream>
#include <string>
#include <vector>

namespace {

using State = OverlapProof::State;

TEST(OverlapProof, AsksFromKBytesBeforeTheEndOrFromTheFirstByte) {
    EXPECT_EQ(OverlapProof::From(0), 0);
    EXPECT_EQ(OverlapProof::From(100), 0);
    EXPECT_EQ(OverlapProof::From(OverlapProof::kBytes), 0);
    EXPECT_EQ(OverlapProof::From(OverlapProof::kBytes + 1), 1);
    EXPECT_EQ(OverlapProof::From(std::int64_t{1} << 30), (std::int64_t{1} << 30) - 64 * 1024);
}

struct CompareRow {
    const char* name;
    // The file on disk is `held` bytes of the stream; the answer from
    // OverlapProof::From(held) on is the stream's, with the byte at
    // `changedAt` of the answer altered (-1: none), in reads of `read` bytes.
    std::size_t held;
    long changedAt;
    std::size_t read;
    bool fileMissing;
    State verdict;
};
void PrintTo(const CompareRow& r, std::ostream* os) {
    *os << r.name;
}

constexpr std::size_t kK = OverlapProof::kBytes;

const CompareRow kCompareRows[] = {
    {"AShortFileEqualInOneRead", 100, -1, 1 << 20, false, State::Equal},
    {"AShortFileEqualAcrossReads", 100, -1, 7, false, State::Equal},
    {"ALongFileEqualAcrossReads", kK + 500, -1, 4096, false, State::Equal},
    {"TheLastByteDiffers", kK + 500, static_cast<long>(kK - 1), 4096, false, State::Different},
    {"TheFirstByteDiffers", kK + 500, 0, 4096, false, State::Different},
    {"TheByteAfterTheOverlapIsNoPartOfIt", kK + 500, static_cast<long>(kK), 4096, false,
     State::Equal},
    {"AFileThatCannotBeReadIsNeverEqual", 100, -1, 4096, true, State::Different},
};

class OverlapProofCompare : public ::testing::TestWithParam<CompareRow> {};

TEST_P(OverlapProofCompare, AppendsNothingUntilTheOverlapIsEqual) {
    const CompareRow& r = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("f.bin").toStdString();
    const std::string stream = bm::test::testBytes(r.held + 2000, 5);
    if (!r.fileMissing)
        ASSERT_TRUE(bm::test::writeFileBytes(path, stream.substr(0, r.held)));
    const auto held = static_cast<std::int64_t>(r.held);
    const std::int64_t from = OverlapProof::From(held);
    std::string answer = stream.substr(static_cast<std::size_t>(from));
    if (r.changedAt >= 0)
        answer[static_cast<std::size_t>(r.changedAt)] ^= 0x55;

    OverlapProof proof;
    proof.Begin(rt::FolderItem(path), from, held);
    std::string after;
    for (std::size_t at = 0; at < answer.size(); at += r.read) {
        std::string data = answer.substr(at, r.read);
        proof.Take(data);
        if (proof.state() == State::Different) {
            EXPECT_TRUE(data.empty()) << "bytes of a differing answer were handed on";
            break;
        }
        if (proof.Comparing())
            EXPECT_TRUE(data.empty()) << "bytes handed on before the overlap was whole";
        after += data;
    }
    EXPECT_EQ(proof.state(), r.verdict);
    if (r.verdict == State::Equal)
        EXPECT_TRUE(after == answer.substr(static_cast<std::size_t>(held - from)))
            << "what follows the overlap is not the rest of the answer";
}

INSTANTIATE_TEST_SUITE_P(Rows, OverlapProofCompare, ::testing::ValuesIn(kCompareRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OverlapProof, NothingToCompareWhenTheAnswerBeginsAtTheEnd) {
    OverlapProof proof;
    proof.Begin(rt::FolderItem("/nonexistent/f.bin"), 100, 100);
    EXPECT_EQ(proof.state(), State::Off);
}

// Only the item's own note naming that very version with a strong entity
// tag makes the overlap unnecessary: a server that names no version, a weak
// tag (never a validator) and a date (whole seconds, blind to a change
// within one) leave the bytes on disk unproven.
struct ProvenRow {
    const char* name;
    // The item whose note the file carries: "" none, "own" or "other".
    const char* noteOf;
    // The version noted on the file (nullptr: no note of a version at all).
    const char* noted;
    // The version the file is continued for, and the server's answer now.
    const char* version;
    const char* answered;
    bool proven;
};
void PrintTo(const ProvenRow& row, std::ostream* os) {
    *os << row.name;
}

constexpr const char* kDate = "Tue, 15 Nov 1994 08:12:31 GMT";

const ProvenRow kProvenRows[] = {
    {"AFileWithoutNotes", "", nullptr, "\"v1\"", "\"v1\"", false},
    {"AVersionButNoItemsNote", "", "\"v1\"", "\"v1\"", "\"v1\"", false},
    {"AnotherItemsFile", "other", "\"v1\"", "\"v1\"", "\"v1\"", false},
    {"TheItemsOwnNoteOfThatStrongTag", "own", "\"v1\"", "\"v1\"", "\"v1\"", true},
    {"TheItemsOwnNoteOfAnotherTag", "own", "\"v1\"", "\"v2\"", "\"v2\"", false},
    {"TheServerNoLongerNamesTheNotedTag", "own", "\"v1\"", "\"v1\"", "", false},
    {"NoVersionContinuedTheServerNamesOne", "own", "\"v1\"", "", "\"v1\"", false},
    {"NeitherTheNoteNorTheServerNamesAVersion", "own", "", "", "", false},
    {"TheItemsOwnNoteOfADate", "own", kDate, kDate, kDate, false},
    {"TheItemsOwnNoteOfAWeakTag", "own", "W/\"v1\"", "W/\"v1\"", "", false},
    {"TheItemsOwnNoteOfAnFtpVersion", "own", "ftp:20240101000000:4", "ftp:20240101000000:4",
     "ftp:20240101000000:4", false},
};

class OverlapProofProven : public ::testing::TestWithParam<ProvenRow> {};

TEST_P(OverlapProofProven, OnlyByTheItemsOwnNoteOfThatStrongVersion) {
    const ProvenRow& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    rt::FolderItem file(dir.filePath("f.bin").toStdString());
    ASSERT_TRUE(bm::test::writeFileBytes(file.Path(), "part"));
    const std::string key = OwnFile::KeyOf("http://127.0.0.1/f.bin");
    if (row.noted && !file.SetAttribute(BegunVersion::kAttribute, row.noted))
        GTEST_SKIP() << "this file system keeps no extended attributes";
    if (std::string(row.noteOf) == "own")
        ASSERT_TRUE(OwnFile::Begin(file, key, "f.bin"));
    else if (std::string(row.noteOf) == "other")
        ASSERT_TRUE(OwnFile::Begin(file, OwnFile::KeyOf("http://127.0.0.1/other.bin"), "f.bin"));
    EXPECT_EQ(OverlapProof::Proven(file, key, row.version, row.answered), row.proven);
}

INSTANTIATE_TEST_SUITE_P(Rows, OverlapProofProven, ::testing::ValuesIn(kProvenRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The version a file is continued for, and the If-Range that names it: the
// item's own notes are believed; a file whose notes name a version and no
// item (an older release's, a copy that took its notes along) or another
// item is the user's, and only the server's answer (or what the owner
// knows) is its version, to be proven by its bytes.
struct ContinuedRow {
    const char* name;
    const char* noteOf;
    const char* noted;
    const char* known;
    const char* answer;
    // nullptr: nullopt.
    const char* continuedFor;
    const char* ifRange;
};
void PrintTo(const ContinuedRow& row, std::ostream* os) {
    *os << row.name;
}

const ContinuedRow kContinuedRows[] = {
    {"TheItemsOwnPartOfTheServersVersion", "own", "\"v1\"", "", "\"v1\"", "\"v1\"", "\"v1\""},
    {"TheItemsOwnPartOfAnotherVersion", "own", "\"v1\"", "", "\"v2\"", nullptr, ""},
    {"AVersionNoteWithoutAnItemIsNotBelieved", "", "\"v1\"", "", "\"v2\"", "\"v2\"", ""},
    {"AVersionNoteOfTheServersVersionWithoutAnItem", "", "\"v1\"", "", "\"v1\"", "\"v1\"", ""},
    {"AnotherItemsVersionNoteIsNotBelieved", "other", "\"v1\"", "", "\"v2\"", "\"v2\"", ""},
    {"WhatTheOwnerKnowsOfTheUsersFile", "", "\"v0\"", "\"v1\"", "\"v1\"", "\"v1\"", "\"v1\""},
    {"TheOwnerAndTheServerDisagree", "", "", "\"v1\"", "\"v2\"", nullptr, ""},
};

class OverlapProofContinued : public ::testing::TestWithParam<ContinuedRow> {};

TEST_P(OverlapProofContinued, BelievesOnlyTheItemsOwnNotes) {
    const ContinuedRow& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    rt::FolderItem file(dir.filePath("f.bin").toStdString());
    ASSERT_TRUE(bm::test::writeFileBytes(file.Path(), "part"));
    const std::string key = OwnFile::KeyOf("http://127.0.0.1/f.bin");
    if (*row.noted && !file.SetAttribute(BegunVersion::kAttribute, row.noted))
        GTEST_SKIP() << "this file system keeps no extended attributes";
    if (std::string(row.noteOf) == "own")
        ASSERT_TRUE(OwnFile::Begin(file, key, "f.bin"));
    else if (std::string(row.noteOf) == "other")
        ASSERT_TRUE(OwnFile::Begin(file, OwnFile::KeyOf("http://127.0.0.1/other.bin"), "f.bin"));
    const std::optional<std::string> version =
        OverlapProof::ContinuedFor(file, key, row.known, row.answer);
    ASSERT_EQ(version.has_value(), row.continuedFor != nullptr);
    if (!version)
        return;
    EXPECT_EQ(*version, row.continuedFor);
    EXPECT_EQ(OverlapProof::IfRange(file, key, row.known, *version), row.ifRange);
}

INSTANTIATE_TEST_SUITE_P(Rows, OverlapProofContinued, ::testing::ValuesIn(kContinuedRows),
                         [](const auto& info) { return std::string(info.param.name); });

void WrittenAtTheSameTime(const std::string& path) {
    const auto time = std::filesystem::last_write_time(path);
    std::string bytes = bm::test::readFileBytes(path);
    bytes[80] = static_cast<char>(bytes[80] ^ 0x5A);
    bm::test::writeFileBytes(path, bytes);
    std::filesystem::last_write_time(path, time);
}

// The file as a continue read its length, looked at again just before the
// first byte is appended: any change of its length, its time or which file
// it is counts; reading it, or an open that writes nothing, does not.
struct MovedRow {
    const char* name;
    void (*change)(const std::string& path);
    bool unmoved;
    // The bytes a check compared (the file's last 50) are given to be read
    // again.
    bool compared = false;
};
void PrintTo(const MovedRow& row, std::ostream* os) {
    *os << row.name;
}

const MovedRow kMovedRows[] = {
    {"Untouched", [](const std::string&) {}, true},
    {"Read", [](const std::string& path) { bm::test::readFileBytes(path); }, true},
    {"Grown",
     [](const std::string& path) {
         bm::test::writeFileBytes(path, bm::test::readFileBytes(path) + "more");
     },
     false},
    {"Cut", [](const std::string& path) { std::filesystem::resize_file(path, 10); }, false},
    {"WrittenAtItsOwnLength",
     [](const std::string& path) {
         const auto time = std::filesystem::last_write_time(path);
         bm::test::writeFileBytes(path, std::string(100, 'E'));
         std::filesystem::last_write_time(path, time + std::chrono::seconds(1));
     },
     false},
    {"ReplacedByACopyOfItsLengthAndTime",
     [](const std::string& path) {
         const auto time = std::filesystem::last_write_time(path);
         const std::string bytes = bm::test::readFileBytes(path);
         bm::test::writeFileBytes(path + ".new", bytes);
         std::filesystem::last_write_time(path + ".new", time);
         std::filesystem::rename(path + ".new", path);
     },
     false},
    {"Gone", [](const std::string& path) { std::filesystem::remove(path); }, false},
    // A volume of whole seconds moves no time for a write within one: the
    // bytes compared, read again, tell.
    {"WrittenWithinTheBytesComparedAtTheSameTime", WrittenAtTheSameTime, false, true},
    {"WrittenBeforeTheBytesComparedAtTheSameTime",
     [](const std::string& path) {
         const auto time = std::filesystem::last_write_time(path);
         std::string bytes = bm::test::readFileBytes(path);
         bytes[10] = static_cast<char>(bytes[10] ^ 0x5A);
         bm::test::writeFileBytes(path, bytes);
         std::filesystem::last_write_time(path, time);
     },
     true, true},
    {"TheBytesComparedUntouched", [](const std::string&) {}, true, true},
};

class OverlapProofUnmoved : public ::testing::TestWithParam<MovedRow> {};

TEST_P(OverlapProofUnmoved, TellsAFileChangedSinceItsLengthWasRead) {
    const MovedRow& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("f.bin").toStdString();
    ASSERT_TRUE(bm::test::writeFileBytes(path, bm::test::testBytes(100, 3)));
    const rt::FolderItem file(path);
    const OverlapProof::Look seen = OverlapProof::LookAt(file);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.length, 100);
    // Changed where the seam holds the check, just before the look.
    int held = 0;
    OverlapProof::SetBeforeAppendForTests([&](const rt::FolderItem& at) {
        ++held;
        EXPECT_EQ(at.Path(), file.Path());
        row.change(path);
    });
    const std::string compared = bm::test::testBytes(100, 3).substr(50);
    EXPECT_EQ(row.compared ? OverlapProof::Unmoved(file, seen, 50, compared)
                           : OverlapProof::Unmoved(file, seen),
              row.unmoved);
    OverlapProof::SetBeforeAppendForTests(nullptr);
    EXPECT_EQ(held, 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, OverlapProofUnmoved, ::testing::ValuesIn(kMovedRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
