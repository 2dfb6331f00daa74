/*
 * Tests how sets of custom request headers are read from the CustomHeader file and loaded into the
 * preferences. The file has one set per line: a name, then a switch and a header line for each of
 * eight slots, joined by Chr(1), with Chr(2) for a line break inside a slot. MG_CustomHeaderRead
 * returns the sets, and MG_CustomHeaderSet copies the one numbered by CustomHeaderSelect into
 * CustomHeader and CustomHeaderUse. The fixture supplies a temporary settings folder, preferences
 * and an empty error log; a separate recorder catches message boxes and locked-folder reports.
 */
#include "common/CustomHeader.h"
#include "common/MessageBox.h"

#include "base/myglobal.h"
#include "support/ScopedPref.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Slots = std::array<std::string, 8>;
using Switches = std::array<int32_t, 8>;

// The default set as its table gives it.
const Slots kDefaultLines = {"User-Agent: [ User Setting ]",
                             "Referer: [ User Setting ]",
                             "Accept: */*",
                             "Accept-Language: ja,en-us",
                             "Accept-Encoding: gzip,deflate",
                             "Accept-Charset: ISO-8859-1,utf-8",
                             "Pragma: no-cache",
                             ""};
const Switches kDefaultSwitches = {1, 1, 1, 1, 0, 0, 0, 0};

// A set line as the editor writes it: name, then switch and line per slot,
// fields joined by Chr(1).
std::string setLine(const std::string& name, const Switches& use, const Slots& lines) {
    // Writes all eight pairs even where a line is empty, so the result has 17 fields and 16
    // separators. A set with an empty last slot therefore ends in Chr(1).
    std::string s = name;
    for (int k = 0; k < 8; ++k)
        s += "\x01" + std::to_string(use[k]) + "\x01" + lines[k];
    return s;
}

class CustomHeaderFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        // A folder below the temporary one, so that the tests work on a settings folder they have
        // created themselves.
        folder.Folder = rt::FolderItem(tmp_.path().toStdString()).Child("Brackenmoore");
        ASSERT_TRUE(folder.Folder.CreateAsFolder());
        pref->ErrorLogCheck = 1;
        // Trades the log for an empty string; TearDown swaps it back, so lines from earlier tests
        // cannot disturb the checks for an empty log.
        savedLog_.swap(myglobal::g_ErrorLog);
    }
    void TearDown() override { savedLog_.swap(myglobal::g_ErrorLog); }

    rt::FolderItem File() const { return folder.Folder.Child("CustomHeader"); }
    void Write(const std::string& bytes) {
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the code under test opens it. Binary mode keeps the line ends as given.
        std::ofstream(File().Path(), std::ios::binary) << bytes;
    }
    std::string Read() const {
        std::ifstream in(File().Path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Slots filled with marks, to see what a load leaves alone.
    void MarkSlots() {
        // No set in these tests has the switch 7 or a line beginning with mark, so a slot that
        // still shows them was not written.
        for (int k = 0; k < 8; ++k) {
            pref->CustomHeader[k] = "mark" + std::to_string(k);
            pref->CustomHeaderUse[k] = 7;
        }
    }

    bm::test::ScopedPref pref;
    SettingsFolder::Resolution folder;

private:
    QTemporaryDir tmp_;
    std::string savedLog_;
};

TEST(CustomHeaderDefault, IsTheTableByteForByte) {
    std::string expected = setLine("デフォルト", kDefaultSwitches, kDefaultLines);
    EXPECT_EQ(myglobal::kCustomHeaderDefault, expected);
    // 15 bytes of name, 16 separators, 8 switches and 166 bytes of header lines.
    EXPECT_EQ(myglobal::kCustomHeaderDefault.size(), 205u);
    // The name's five characters take three bytes each in UTF-8. They are written as escapes so
    // that the check does not depend on how this source file is encoded.
    EXPECT_EQ(myglobal::kCustomHeaderDefault.substr(0, 15), "\xE3\x83\x87\xE3\x83\x95\xE3\x82\xA9"
                                                            "\xE3\x83\xAB\xE3\x83\x88");
    // Bytes 203 and 204 are the last switch and its separator; nothing follows, because the eighth
    // line is empty.
    EXPECT_EQ(myglobal::kCustomHeaderDefault.substr(203), "0\x01");
}

// The default set comes from the program and is not written out: the new file stays at length 0
// and still loads as set 0.
TEST_F(CustomHeaderFile, FirstStartCreatesAnEmptyFileAndLoadsTheDefaultSet) {
    MarkSlots();
    EXPECT_TRUE(myglobal::MG_CustomHeaderSet(folder));
    ASSERT_TRUE(File().Exists());
    EXPECT_EQ(File().Length(), 0);
    struct stat st {};
    ASSERT_EQ(::stat(File().Path().c_str(), &st), 0);
    // The mask drops the file type bits; what remains must be reading and writing for the owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(pref->CustomHeader, kDefaultLines);
    EXPECT_EQ(pref->CustomHeaderUse, kDefaultSwitches);

    // The old element shows whether reading replaces the list or appends to it.
    std::vector<std::string> list{"stale"};
    EXPECT_TRUE(myglobal::MG_CustomHeaderRead(list, folder));
    EXPECT_EQ(list, std::vector<std::string>{std::string(myglobal::kCustomHeaderDefault)});
    EXPECT_EQ(myglobal::g_ErrorLog, "");
}

struct ReadCase {
    const char* name;
    std::string file;
    std::vector<std::string> sets; // "" in sets[0] stands for the default set
};
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

// The literals are split after each \x01 because a hex escape takes in all hex digits that follow:
// "\x011" would be the single character 0x11.
const std::string kSetA = "A\x01"
                          "1\x01"
                          "UA\x01"
                          "0\x01"
                          "Ref";
const std::string kSetB = "B\x01"
                          "0\x01"
                          "x";

// Only an empty first line turns into the default set. An empty line further down stays as an
// empty set, so the sets after it keep their numbers, and a line end at the close of the file adds
// no set.
const ReadCase kReadCases[] = {
    {"EmptyFileIsTheDefaultSetAlone", "", {""}},
    {"EmptyFirstLineBecomesTheDefaultSet", "\n" + kSetA + "\n" + kSetB + "\n", {"", kSetA, kSetB}},
    {"NonEmptyFirstLineStays", kSetA + "\n" + kSetB, {kSetA, kSetB}},
    {"EmptyLinesInsideAreKept", kSetA + "\n\n" + kSetB + "\n", {kSetA, "", kSetB}},
    {"AnyLineEndIsAccepted", kSetA + "\r\n" + kSetB + "\r" + kSetA, {kSetA, kSetB, kSetA}},
    {"Chr2BecomesCrLf",
     "F\x01"
     "1\x01"
     "X: 1\x02"
     "Y: 2\n",
     {"F\x01"
      "1\x01"
      "X: 1\r\nY: 2"}},
};

class CustomHeaderRead : public CustomHeaderFile, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(CustomHeaderRead, Sets) {
    const ReadCase& c = GetParam();
    Write(c.file);
    // The table is written with empty text for the default set, which is filled in here before
    // comparing.
    std::vector<std::string> expected = c.sets;
    if (expected.front().empty())
        expected.front() = myglobal::kCustomHeaderDefault;
    std::vector<std::string> list;
    EXPECT_TRUE(myglobal::MG_CustomHeaderRead(list, folder));
    EXPECT_EQ(list, expected);
    EXPECT_EQ(Read(), c.file) << "reading never rewrites the file";
}

INSTANTIATE_TEST_SUITE_P(Table, CustomHeaderRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SetCase {
    const char* name;
    std::string set; // the chosen set, number 2 of the file
    Slots lines;
    Switches use;
};
void PrintTo(const SetCase& c, std::ostream* os) {
    *os << c.name;
}

const SetCase kSetCases[] = {
    {"WholeSet",
     setLine("Mine", {1, 0, 1, 0, 1, 0, 1, 1},
             {"ua", "ref", "Accept: text/html", "Accept-Language: en", "Accept-Encoding: br",
              "Accept-Charset: utf-8", "Pragma: x", "X-One: 1"}),
     {"ua", "ref", "Accept: text/html", "Accept-Language: en", "Accept-Encoding: br",
      "Accept-Charset: utf-8", "Pragma: x", "X-One: 1"},
     {1, 0, 1, 0, 1, 0, 1, 1}},
    {"ShortSetLeavesLaterSlotsEmptyAndOff",
     "Short\x01"
     "1\x01"
     "UA line\x01"
     "1",
     {"UA line", "", "", "", "", "", "", ""},
     {1, 1, 0, 0, 0, 0, 0, 0}},
    {"SwitchIsItsLeadingNumber",
     "N\x01"
     "1abc\x01"
     "a\x01"
     "abc\x01"
     "b\x01"
     "2\x01"
     "c\x01"
     " 1\x01"
     "d",
     {"a", "b", "c", "d", "", "", "", ""},
     {1, 0, 2, 1, 0, 0, 0, 0}},
    {"FreeTextKeepsItsLinesJoinedByCrLf",
     "F\x01"
     "0\x01\x01"
     "0\x01\x01"
     "0\x01\x01"
     "0\x01\x01"
     "0\x01\x01"
     "0\x01\x01"
     "0\x01\x01"
     "1\x01"
     "X-One: 1\x02"
     "X-Two: 2",
     {"", "", "", "", "", "", "", "X-One: 1\r\nX-Two: 2"},
     {0, 0, 0, 0, 0, 0, 0, 1}},
    // Lines go into requests verbatim: no text may end a line early.
    {"LineBreaksInASingleLineSlotAreRemoved",
     "E\x01"
     "1\x01"
     "ua\x01"
     "1\x01"
     "ref\x01"
     "1\x01"
     "Accept: */*\x02"
     "X-Evil: 1",
     {"ua", "ref", "Accept: */*X-Evil: 1", "", "", "", "", ""},
     {1, 1, 1, 0, 0, 0, 0, 0}},
    {"BlankLinesAndNulLeaveTheFreeText",
     "F\x01"
     "0\x01\x01"
     "0\x01\x01"
     "0\x01\x01"
     "0\x01\x01"
     "0\x01\x01"
     "0\x01\x01"
     "0\x01\x01"
     "1\x01\x02"
     "X-One: 1\x02\x02"
     "X-T" +
         std::string(1, '\0') + "wo: 2\x02  \x02",
     {"", "", "", "", "", "", "", "X-One: 1\r\nX-Two: 2"},
     {0, 0, 0, 0, 0, 0, 0, 1}},
};

class CustomHeaderSet : public CustomHeaderFile, public ::testing::WithParamInterface<SetCase> {};

TEST_P(CustomHeaderSet, LoadsTheChosenSet) {
    const SetCase& c = GetParam();
    // The empty first line is set 0, so the row's set is number 2. It has a different set on
    // either side, and a count that is off by one would load one of those.
    Write("\n" + kSetA + "\n" + c.set + "\n" + kSetB + "\n");
    MarkSlots();
    pref->CustomHeaderSelect = 2;
    EXPECT_TRUE(myglobal::MG_CustomHeaderSet(folder));
    EXPECT_EQ(pref->CustomHeader, c.lines);
    EXPECT_EQ(pref->CustomHeaderUse, c.use);
}

INSTANTIATE_TEST_SUITE_P(Table, CustomHeaderSet, ::testing::ValuesIn(kSetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Number 0 means the first line of the file, and this one is empty, so the default set is loaded
// instead.
TEST_F(CustomHeaderFile, SetZeroOfAFileIsTheDefaultWhenItsFirstLineIsEmpty) {
    Write("\n" + kSetA + "\n");
    MarkSlots();
    pref->CustomHeaderSelect = 0;
    myglobal::MG_CustomHeaderSet(folder);
    EXPECT_EQ(pref->CustomHeader, kDefaultLines);
    EXPECT_EQ(pref->CustomHeaderUse, kDefaultSwitches);
}

TEST_F(CustomHeaderFile, NumberOutsideTheSetsLeavesTheSlots) {
    Write("\n" + kSetA + "\n" + kSetB + "\n");
    // The file holds sets 0 to 2, so 3 is the first number past the end and -1 the first before
    // the start. Such a number changes nothing and is not logged.
    for (int32_t select : {-1, 3, 1000}) {
        MarkSlots();
        pref->CustomHeaderSelect = select;
        myglobal::MG_CustomHeaderSet(folder);
        EXPECT_EQ(pref->CustomHeader[0], "mark0") << select;
        EXPECT_EQ(pref->CustomHeaderUse[7], 7) << select;
    }
    EXPECT_EQ(myglobal::g_ErrorLog, "");
}

// Records the message boxes and the locked-folder reports while it lives.
struct Reports {
    // Both handlers capture this, so the object must stay where it is and live as long as they are
    // installed.
    Reports() {
        previousBox = myglobal::SetMessageBox([this](const std::string& t) { boxes.push_back(t); });
        previousLocked = myglobal::SetSettingsLockedHandler([this] { ++locked; });
    }
    // Puts back the earlier handlers; otherwise a later message would call into a destroyed
    // object.
    ~Reports() {
        myglobal::SetMessageBox(previousBox);
        myglobal::SetSettingsLockedHandler(previousLocked);
    }
    std::vector<std::string> boxes;
    int locked = 0;
    myglobal::MessageBoxShow previousBox;
    myglobal::SettingsLockedHandler previousLocked;
};

TEST_F(CustomHeaderFile, UnreadableFileIsSaidInAMessageBoxAndGivesNoSets) {
    // A folder under the file's name exists but cannot be read as a file, which brings about the
    // error without relying on permissions.
    ASSERT_TRUE(File().CreateAsFolder());
    Reports reports;
    std::vector<std::string> list{"stale"};
    // The result is true although nothing could be read: it is false only for a locked folder,
    // while a read error shows in the emptied list and the message box.
    EXPECT_TRUE(myglobal::MG_CustomHeaderRead(list, folder));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(reports.boxes, std::vector<std::string>{"Error <MG_CustomHeaderRead>"});
    EXPECT_EQ(myglobal::g_ErrorLog, "") << "a box, not an error-log line";

    MarkSlots();
    pref->CustomHeaderSelect = 0;
    myglobal::MG_CustomHeaderSet(folder);
    // With no sets, even number 0 is out of range and the slots keep their marks.
    EXPECT_EQ(pref->CustomHeader[0], "mark0");
    EXPECT_EQ(reports.locked, 0);
}

TEST_F(CustomHeaderFile, LockedFolderIsReportedAndNothingIsCreated) {
    Reports reports;
    // Only a flag in the resolution; the folder on disk stays writable, which is why the test can
    // still write the file further down.
    folder.Locked = true;
    std::vector<std::string> list;
    EXPECT_FALSE(myglobal::MG_CustomHeaderRead(list, folder));
    EXPECT_FALSE(File().Exists());
    EXPECT_EQ(list, std::vector<std::string>{std::string(myglobal::kCustomHeaderDefault)});
    EXPECT_EQ(reports.locked, 1) << "the running program hears of the locked folder";

    Write(kSetA + "\n");
    // A lock does not prevent reading: the existing file gives its sets, and false merely passes
    // on that the folder is locked.
    EXPECT_FALSE(myglobal::MG_CustomHeaderRead(list, folder));
    EXPECT_EQ(list, std::vector<std::string>{kSetA});
    pref->CustomHeaderSelect = 0;
    EXPECT_FALSE(myglobal::MG_CustomHeaderSet(folder));
    EXPECT_EQ(pref->CustomHeader[0], "UA");
    // One report for each call so far: two reads and one load.
    EXPECT_EQ(reports.locked, 3);
    EXPECT_TRUE(reports.boxes.empty());
}

} // namespace
