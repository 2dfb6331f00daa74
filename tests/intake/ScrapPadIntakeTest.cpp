// The scrap pad's intake of URL text: lines cut at CR, LF or CR LF, scheme
// repair and refusal, folder lines, sequence expansion and its limit.
#include "intake/ScrapPadIntake.h"

#include "extract/Renban.h"
#include "support/ScopedPref.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace {

using Rows = std::vector<std::string>;

// Checks how pasted or dropped text becomes rows, by collecting what the reading functions hand to
// a callback. Each table case sets the two sequence settings, reads its text and expects the rows
// with no message reported. The message hook and Shift key reader are shared by the whole program,
// so the fixture sets them up before each test. Tests for the limit and for Shift use the same
// fixture but choose their settings themselves. The file test writes small files into a temporary
// folder and checks both the outcome and the lines delivered.
struct Case {
    const char* name;
    std::string text;
    Rows rows;
    int expansion = 1; // Pref.Renbantenkai
    // The sense is inverted: with 0, [8-10] gives 08, 09, 10, and with 1 it gives 8, 9, 10.
    int addZero = 1;   // Pref.RenbanAddZero (0 fills)
};

// clang-format off
const Case kCases[] = {
    {"CR", "http://a/1.jpg\r  ftp://b/2.zip  \rttp://c/3.gif",
     {"http://a/1.jpg", "ftp://b/2.zip", "http://c/3.gif"}},
    {"LF", "http://a/1.jpg\n  ftp://b/2.zip  \nttp://c/3.gif\n",
     {"http://a/1.jpg", "ftp://b/2.zip", "http://c/3.gif"}},
    {"CRLF", "http://a/1.jpg\r\n  ftp://b/2.zip  \r\nttp://c/3.gif\r\n",
     {"http://a/1.jpg", "ftp://b/2.zip", "http://c/3.gif"}},
    {"MixedAndBlankLines", "\r\n\n  \thttp://a/1\r\r\nhttp://a/2\n", {"http://a/1", "http://a/2"}},
    {"RefusedSchemesAndText",
     "https://a/x.jpg\rmailto:me@example.com\rsee http://a/x.jpg\r<http://a/x.jpg>\r"
     "example.com/a.jpg\rttps://a/x.jpg",
     {}},
    {"CapitalsKeepOrGetALowerH", "HTTP://A/B\rTTP://A/B\rFTP://A/C", {"HTTP://A/B", "hTTP://A/B", "FTP://A/C"}},
    {"FolderLineGivesNoRow", "http://a/dir/\rhttp://a/file", {"http://a/file"}},
    {"ExpandedFolderRowsAreTaken", "http://a/[1-2]/", {"http://a/1/", "http://a/2/"}},
    {"Expansion", "http://a/img[1-3].jpg", {"http://a/img1.jpg", "http://a/img2.jpg", "http://a/img3.jpg"}},
    {"ExpansionOff", "http://a/img[1-3].jpg", {"http://a/img[1-3].jpg"}, 0},
    {"ZeroFillBySetting", "http://a/[8-10].jpg", {"http://a/08.jpg", "http://a/09.jpg", "http://a/10.jpg"}, 1, 0},
    {"NoFillBySetting", "http://a/[8-10].jpg", {"http://a/8.jpg", "http://a/9.jpg", "http://a/10.jpg"}},
    {"TwoExpandingLinesEachOnce", "http://a/[1-2].jpg\rhttp://b/[1-2].jpg",
     {"http://a/1.jpg", "http://a/2.jpg", "http://b/1.jpg", "http://b/2.jpg"}},
    {"ExpandedEntriesPassTheSchemeRule", "ttp://a/[1-2].jpg\rhttps://b/[1-2].jpg", {"http://a/1.jpg", "http://a/2.jpg"}},
    {"BackwardRangeGivesNothing", "http://a/[5-3].jpg", {}},
    {"SameURLTwiceTwoRows", "http://a/x\rhttp://a/x", {"http://a/x", "http://a/x"}},
    {"LetterRange", "http://a/[a-c].html", {"http://a/a.html", "http://a/b.html", "http://a/c.html"}},
    {"EmptyText", "", {}},
};
// clang-format on

class ScrapPadIntake : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        // Drops any reader an earlier test installed; one that reports Shift as held would invert
        // the expansion switch for these cases.
        Renban::SetShiftKeyReader(nullptr);
        Renban::Message = [this](const std::string& text) {
            messages.push_back(text);
        };
    }
    // The hook captures this fixture, so it must be gone before the fixture is destroyed, or a
    // later message would write into a dead object.
    void TearDown() override { Renban::Message = nullptr; }

    Rows read(const std::string& text) {
        Rows rows;
        // Rows arrive one at a time through the callback, so the vector also records their order
        // and repeats.
        ScrapPad::ReadList(text, [&rows](const std::string& url) { rows.push_back(url); });
        return rows;
    }

    bm::test::ScopedPref pref;
    std::vector<std::string> messages;
};

TEST_P(ScrapPadIntake, Rows) {
    const Case& c = GetParam();
    pref->Renbantenkai = c.expansion;
    pref->RenbanAddZero = c.addZero;
    EXPECT_EQ(read(c.text), c.rows);
    // Refused schemes, folder lines and backward ranges are dropped silently; a message here would
    // fail the case.
    EXPECT_TRUE(messages.empty());
}

// The case name becomes part of the test's name, so names in the table must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ScrapPadIntake, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// A range past the expansion's limit is not expanded (it costs nothing) and
// is said once; the line stays one row, as with expansion off.
TEST_F(ScrapPadIntake, AHugeRangeIsRefusedAndSaid) {
    // GetParam() is not available in a TEST_F, even on a parameterised fixture, so the setting is
    // written here directly.
    pref->Renbantenkai = 1;
    // Refusing the first line does not stop the second: one row as typed plus two expanded ones,
    // with a single message.
    EXPECT_EQ(read("http://a/[1-999999999].jpg\rhttp://b/[1-2]"),
              (Rows{"http://a/[1-999999999].jpg", "http://b/1", "http://b/2"}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], Renban::TooManyText(Renban::kDefaultEntryLimit));
}

TEST_F(ScrapPadIntake, ShiftInvertsTheExpansionSwitch) {
    pref->Renbantenkai = 1;
    Renban::SetShiftKeyReader([] { return true; });
    EXPECT_EQ(read("http://a/[1-2]"), (Rows{"http://a/[1-2]"}));
    // TearDown clears only the message hook, so the reader is removed here. A failed EXPECT does
    // not leave the test, so this line is still reached.
    Renban::SetShiftKeyReader(nullptr);
}

TEST(ScrapPadSchemeRule, TakesHttpFtpAndRepairedTtpOnly) {
    const std::pair<const char*, const char*> table[] = {
        {"http://a/", "http://a/"}, {"Http:x", "Http:x"}, {"ttp://a", "http://a"},
        {"ftp://a", "ftp://a"},     {"https://a", ""},    {"mailto:a@b", ""},
        {"file:///a", ""},          {" http://a", ""},    {"", ""},
    };
    for (const auto& [in, out] : table)
        EXPECT_EQ(ScrapPad::SchemeRule(in), out) << in;
}

// Files dropped on the list: lines handed on as the file holds them, a line
// too long for a URL passed over, and files that no URL list can be refused
// whole, before any line goes out.
TEST(ScrapPadListFile, LinesBoundsAndRefusals) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // One byte past the bound; the table also has a line of exactly the bound, which must be kept.
    const std::string longLine(ScrapPad::kMaxLineBytes + 1, 'a');
    struct FileCase {
        const char* name;
        std::string bytes;
        ScrapPad::FileRead outcome;
        Rows lines;
    };
    // Blank lines are handed on, but a final line end adds no extra line. The NUL case passes its
    // length of 17 because a string built from the bare literal would end at the first NUL and
    // look like plain text. Its first line is a good URL, yet no line is expected, since the whole
    // file is refused first.
    const FileCase cases[] = {
        {"mixed line ends", "a\r\nb\rc\n\nd", ScrapPad::FileRead::Read, {"a", "b", "c", "", "d"}},
        {"longest line kept",
         std::string(ScrapPad::kMaxLineBytes, 'b') + "\nz",
         ScrapPad::FileRead::Read,
         {std::string(ScrapPad::kMaxLineBytes, 'b'), "z"}},
        {"over-long line passed over",
         "x\n" + longLine + "\r\ny\n",
         ScrapPad::FileRead::Read,
         {"x", "y"}},
        {"NUL byte", std::string("http://h/1\nPNG\0\0\n", 17), ScrapPad::FileRead::NotText, {}},
        {"over the size bound",
         std::string(ScrapPad::kMaxListFileBytes + 1, 'h'),
         ScrapPad::FileRead::TooLarge,
         {}},
    };
    for (const FileCase& c : cases) {
        const std::string path = dir.filePath("f.txt").toStdString();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is read. Truncation matters because every case reuses the same path.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        Rows got;
        EXPECT_EQ(ScrapPad::ReadListFile(path, [&](const std::string& l) { got.push_back(l); }),
                  c.outcome)
            << c.name;
        EXPECT_EQ(got, c.lines) << c.name;
        // The refusal text must be empty for a file that was read and non-empty for the other
        // outcomes in the table.
        EXPECT_EQ(ScrapPad::FileRefusal(c.outcome).empty(), c.outcome == ScrapPad::FileRead::Read)
            << c.name;
    }
    EXPECT_EQ(ScrapPad::ReadListFile(dir.filePath("none").toStdString(), [](const std::string&) {}),
              ScrapPad::FileRead::Unopened);
    EXPECT_EQ(ScrapPad::ReadListFile(dir.path().toStdString(), [](const std::string&) {}),
              ScrapPad::FileRead::Unopened)
        << "a folder";
}

} // namespace
