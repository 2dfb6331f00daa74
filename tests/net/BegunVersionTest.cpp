// An ftp server's version (its file's time and size) beside HTTP
// validators: the two kinds are never one version, and a file is continued
// for an ftp version only when its note and the server both name it.
#include "net/BegunVersion.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

namespace begun_version_test {

// The two ftp versions share the size 1000 and differ only in the time, so the rows that set one
// against the other turn on the time alone.
constexpr const char* kFtp = "ftp:20240101000000:1000";
constexpr const char* kOtherFtp = "ftp:20240202000000:1000";
constexpr const char* kTag = "\"v1\"";
constexpr const char* kDate = "Mon, 01 Jan 2024 00:00:00 GMT";

// `answered` and `named` go to OtherVersion in that order, and `other` is the verdict expected of
// it.
struct OtherVersionRow {
    const char* name;
    const char* answered;
    const char* named;
    bool other;
};

// GoogleTest finds this overload through the argument's namespace and prints the row's name, where
// it would otherwise dump the struct's bytes.
void PrintTo(const OtherVersionRow& row, std::ostream* os) {
    *os << row.name;
}

// An ftp version and an HTTP validator are tried in both orders, so the verdict cannot hang on
// which side holds which. An empty name gives false, since there is nothing to differ from. A tag
// against a date is also false: both are HTTP validators, but of different kinds, so comparing
// them proves no change.
const OtherVersionRow kOtherVersionRows[] = {
    {"SameFtpVersion", kFtp, kFtp, false},
    {"AnotherFtpVersion", kFtp, kOtherFtp, true},
    {"FtpVersionAndEntityTag", kFtp, kTag, true},
    {"EntityTagAndFtpVersion", kTag, kFtp, true},
    {"FtpVersionAndDate", kFtp, kDate, true},
    {"FtpVersionAndNone", kFtp, "", false},
    {"EntityTagAndDateTellNothing", kTag, kDate, false},
};

class BegunVersionOther : public ::testing::TestWithParam<OtherVersionRow> {};

TEST_P(BegunVersionOther, AnFtpVersionIsNoHttpValidator) {
    const OtherVersionRow& row = GetParam();
    EXPECT_EQ(BegunVersion::OtherVersion(row.answered, row.named), row.other);
}

INSTANTIATE_TEST_SUITE_P(Table, BegunVersionOther, ::testing::ValuesIn(kOtherVersionRows),
                         [](const auto& info) { return std::string(info.param.name); });

struct ContinuedRow {
    const char* name;
    // The file's note, what the owner knows and what the server names now.
    const char* noted;
    const char* known;
    const char* answer;
    // The version the file is continued for; nullptr: written anew.
    const char* continued;
};

void PrintTo(const ContinuedRow& row, std::ostream* os) {
    *os << row.name;
}

// The ftp version comes back only in the two rows where note and answer are equal. What the owner
// knows never stands in for either: with `known` alone set, the result is nullopt. The last row
// shows that an HTTP note, unlike an ftp one, still counts when the server names nothing.
const ContinuedRow kContinuedRows[] = {
    {"NotedAndNamedAlike", kFtp, "", kFtp, kFtp},
    {"NotedAndNamedAlikeAndKnown", kFtp, kFtp, kFtp, kFtp},
    {"ChangedSince", kFtp, "", kOtherFtp, nullptr},
    {"NotedButTheServerNamesNone", kFtp, "", "", nullptr},
    {"NotedButAnHttpServerAnswers", kFtp, "", kTag, nullptr},
    {"NamedButTheFileNotesNone", "", "", kFtp, nullptr},
    {"NamedButTheFileNotesAnHttpValidator", kTag, "", kFtp, nullptr},
    {"KnownButNeitherNoteNorServerNamesIt", "", kFtp, "", nullptr},
    {"HttpNoteAndNoAnswerAsBefore", kTag, "", "", kTag},
};

class BegunVersionContinued : public ::testing::TestWithParam<ContinuedRow> {};

TEST_P(BegunVersionContinued, AnFtpVersionIsConfirmedOnlyByItself) {
    const ContinuedRow& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("f.bin").toStdString();
    // The stream is a temporary and closes at the end of this statement, so the four bytes are in
    // the file before anything else looks at it.
    std::ofstream(path) << "part";
    rt::FolderItem file(path);
    // Where the file system refuses the attribute no note can be kept, so the row is skipped there
    // and not counted as a failure.
    if (!file.SetAttribute(BegunVersion::kAttribute, "probe"))
        GTEST_SKIP() << "this file system keeps no extended attributes";
    BegunVersion::Mark(file, row.noted);
    const std::optional<std::string> continued =
        BegunVersion::ContinuedFor(file, row.known, row.answer);
    // A null `continued` must not reach the std::string constructor, which is undefined for a null
    // pointer, hence the two branches.
    if (row.continued)
        EXPECT_EQ(continued, std::optional<std::string>(row.continued));
    else
        EXPECT_EQ(continued, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Table, BegunVersionContinued, ::testing::ValuesIn(kContinuedRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace begun_version_test
