/*
 * Checks how a text with bracketed ranges, such as pic[1-3].jpg, becomes one list entry per value.
 * MG_MakeRenbanList appends the entries to the caller's list and returns an empty string, or
 * returns the text itself when it does not expand it. The fixture sets the preferences and leads
 * the shift-key reader and the message hook to its own members, while tables of rows feed the
 * parameterized tests. The later tests cover repeated passes over the list and the entry limit,
 * which is shared state that must be put back after each test.
 */
#include "extract/Renban.h"

#include "support/ScopedPref.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using List = std::vector<std::string>;

class RenbanTest : public ::testing::Test {
protected:
    void SetUp() override {
        pref->Renbantenkai = 1;
        pref->RenbanAddZero = 0;
        // The reader looks at the member when it is called, so a test may set shift at any time
        // after SetUp.
        Renban::SetShiftKeyReader([this] { return shift; });
        Renban::Message = [this](const std::string& text) {
            messages.push_back(text);
        };
    }
    // The hooks hold a pointer to this fixture and have to go before it is destroyed. The limit
    // outlives the fixture as well, so a test that lowers it to 4 would otherwise affect those
    // that run after it.
    void TearDown() override {
        Renban::SetShiftKeyReader(nullptr);
        Renban::Message = nullptr;
        Renban::SetEntryLimit(Renban::kDefaultEntryLimit);
    }

    bm::test::ScopedPref pref;
    bool shift = false;
    std::vector<std::string> messages;
};

struct ExampleRow {
    const char* name;
    const char* text;
    bool fill;
    List entries;
};

// Filled numbers are padded to the longer of the start text and the end value: 8-11 gives 08, and
// 1-010 gives 01 because zeros of the end do not count. Unfilled, 001-010 puts one zero before
// each number, so 01 grows to 010. Letters count in base 26 with a as 0, so z is followed by ba.
// In the last row both ends are clamped to 2147483647, which leaves one entry.
const ExampleRow kExamples[] = {
    {"Plain", "pic[1-3].jpg", false, {"pic1.jpg", "pic2.jpg", "pic3.jpg"}},
    {"PlainFilled", "pic[1-3].jpg", true, {"pic1.jpg", "pic2.jpg", "pic3.jpg"}},
    {"Wider", "pic[8-11].jpg", false, {"pic8.jpg", "pic9.jpg", "pic10.jpg", "pic11.jpg"}},
    {"WiderFilled", "pic[8-11].jpg", true, {"pic08.jpg", "pic09.jpg", "pic10.jpg", "pic11.jpg"}},
    {"ZeroToTenFilled",
     "pic[0-10].jpg",
     true,
     {"pic00.jpg", "pic01.jpg", "pic02.jpg", "pic03.jpg", "pic04.jpg", "pic05.jpg", "pic06.jpg",
      "pic07.jpg", "pic08.jpg", "pic09.jpg", "pic10.jpg"}},
    {"StartZerosFilled",
     "pic[001-010].jpg",
     true,
     {"pic001.jpg", "pic002.jpg", "pic003.jpg", "pic004.jpg", "pic005.jpg", "pic006.jpg",
      "pic007.jpg", "pic008.jpg", "pic009.jpg", "pic010.jpg"}},
    {"StartZerosKeptUnfilled",
     "pic[001-010].jpg",
     false,
     {"pic01.jpg", "pic02.jpg", "pic03.jpg", "pic04.jpg", "pic05.jpg", "pic06.jpg", "pic07.jpg",
      "pic08.jpg", "pic09.jpg", "pic010.jpg"}},
    {"EndZerosDoNotWiden",
     "pic[1-010].jpg",
     true,
     {"pic01.jpg", "pic02.jpg", "pic03.jpg", "pic04.jpg", "pic05.jpg", "pic06.jpg", "pic07.jpg",
      "pic08.jpg", "pic09.jpg", "pic10.jpg"}},
    {"StartZerosShortEnd",
     "pic[00-5].jpg",
     false,
     {"pic00.jpg", "pic01.jpg", "pic02.jpg", "pic03.jpg", "pic04.jpg", "pic05.jpg"}},
    {"StartZerosShortEndFilled",
     "pic[00-5].jpg",
     true,
     {"pic00.jpg", "pic01.jpg", "pic02.jpg", "pic03.jpg", "pic04.jpg", "pic05.jpg"}},
    {"BlanksIgnored", "pic[ 1 -\t3 ].jpg", false, {"pic1.jpg", "pic2.jpg", "pic3.jpg"}},
    {"ThirdFieldIgnored", "pic[1-3-9].jpg", false, {"pic1.jpg", "pic2.jpg", "pic3.jpg"}},
    {"EmptyStartIsZero", "pic[-2].jpg", false, {"pic0.jpg", "pic1.jpg", "pic2.jpg"}},
    {"StartAboveEnd", "pic[3-1].jpg", false, {}},
    {"EmptyEndIsZero", "pic[5-].jpg", false, {}},
    {"ZeroToEmptyEnd", "pic[0-].jpg", false, {"pic0.jpg"}},
    {"Letters", "x[a-c]", false, {"xa", "xb", "xc"}},
    {"LettersCarry", "x[y-bb]", false, {"xy", "xz", "xba", "xbb"}},
    {"TwoRanges", "a[1-2]b[1-2]c", false, {"a1b1c", "a1b2c", "a2b1c", "a2b2c"}},
    {"NumbersThenLetters", "a[1-2]b[x-y]c", false, {"a1bxc", "a1byc", "a2bxc", "a2byc"}},
    {"ThreeRanges",
     "a[1-2]b[1-2]c[1-2]",
     false,
     {"a1b1c1", "a1b1c2", "a1b2c1", "a1b2c2", "a2b1c1", "a2b1c2", "a2b2c1", "a2b2c2"}},
    {"LaterRangeWithoutDash", "a[1-2]b[5]c", false, {"a1b[5]c", "a2b[5]c"}},
    {"UnequalBrackets", "a[1-2]b[3-4]c[", false, {"a1b[3-4]c[", "a2b[3-4]c["}},
    {"EndsAtTheLargestValue", "n[2147483646-2147483647]", false, {"n2147483646", "n2147483647"}},
    {"NumbersPastTheRangeAreClamped", "n[4294967296-9999999999]", false, {"n2147483647"}},
};

// WithParamInterface adds GetParam without bringing in a second Test base, so the fixture's hooks
// and preferences can be shared.
class RenbanExampleTest : public RenbanTest, public ::testing::WithParamInterface<ExampleRow> {};

TEST_P(RenbanExampleTest, Expands) {
    const ExampleRow& row = GetParam();
    List list;
    // Mode 1 fills and mode 2 does not. The result is empty even for a range that yields no
    // entries, such as [3-1], since the text still counted as a range.
    EXPECT_EQ(myglobal::MG_MakeRenbanList(row.text, list, row.fill ? 1 : 2), "");
    EXPECT_EQ(list, row.entries);
    EXPECT_TRUE(messages.empty());
}

// The row's name becomes part of the test's name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Examples, RenbanExampleTest, ::testing::ValuesIn(kExamples),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenbanTest, FilledLetterPairs) {
    List list;
    EXPECT_EQ(myglobal::MG_MakeRenbanList("x[a-zz]", list, 1), "");
    // Two letters give 26 * 26 = 676 entries. The first letter changes after each 26, so index 25
    // is az and index 26 is ba.
    ASSERT_EQ(list.size(), 676u);
    EXPECT_EQ(list.front(), "xaa");
    EXPECT_EQ(list[25], "xaz");
    EXPECT_EQ(list[26], "xba");
    EXPECT_EQ(list.back(), "xzz");
}

// The first bracket pair decides: a[abc]b[1-2]c is left alone although its second pair is a proper
// range. In a later pass a pair without a dash merely stays as text, as the LaterRangeWithoutDash
// row shows.
TEST_F(RenbanTest, TextsThatDoNotQualifyComeBackUnchanged) {
    for (const char* text :
         {"http://h/a.jpg", "http://h/[1-2", "http://h/1-2]", "a[abc]b[1-2]c", "a]1-2[b"}) {
        List list{"before"};
        EXPECT_EQ(myglobal::MG_MakeRenbanList(text, list, 2), text);
        EXPECT_EQ(list, List{"before"}) << text;
    }
}

struct SwitchRow {
    const char* name;
    int setting;
    bool shift;
    bool expands;
};

// Expansion happens when exactly one of the two holds: the setting is on, or shift is down.
const SwitchRow kSwitches[] = {
    {"OnShiftUp", 1, false, true},
    {"OnShiftDown", 1, true, false},
    {"OffShiftDown", 0, true, true},
    {"OffShiftUp", 0, false, false},
};

class RenbanSwitchTest : public RenbanTest, public ::testing::WithParamInterface<SwitchRow> {};

TEST_P(RenbanSwitchTest, ShiftInvertsTheSetting) {
    pref->Renbantenkai = GetParam().setting;
    shift = GetParam().shift;
    List list;
    const std::string result = myglobal::MG_MakeRenbanList("p[1-2]", list, 2);
    EXPECT_EQ(result.empty(), GetParam().expands);
    EXPECT_EQ(list.size(), GetParam().expands ? 2u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Switches, RenbanSwitchTest, ::testing::ValuesIn(kSwitches),
                         [](const auto& info) { return std::string(info.param.name); });

struct ModeRow {
    const char* name;
    int mode;
    int addZero;
    bool fills;
};

// Mode 0 follows the RenbanAddZero preference, where 0 fills and 1 does not. The Mode1 and Mode2
// rows carry the opposite preference to show that these modes ignore it.
const ModeRow kModes[] = {
    {"Mode0AddZero0", 0, 0, true}, {"Mode0AddZero1", 0, 1, false}, {"Mode1", 1, 1, true},
    {"Mode2", 2, 0, false},        {"OtherMode", 5, 0, false},
};

class RenbanModeTest : public RenbanTest, public ::testing::WithParamInterface<ModeRow> {};

TEST_P(RenbanModeTest, ChoosesTheFill) {
    pref->RenbanAddZero = GetParam().addZero;
    List list;
    myglobal::MG_MakeRenbanList("p[9-10]", list, GetParam().mode);
    // The range 9-10 crosses a digit boundary, so filling shows in its first entry. The
    // parentheses keep the macro from splitting the braced lists at their commas.
    EXPECT_EQ(list, GetParam().fills ? (List{"p09", "p10"}) : (List{"p9", "p10"}));
}

INSTANTIATE_TEST_SUITE_P(Modes, RenbanModeTest, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenbanTest, EntriesAlreadyInTheListStayInFront) {
    // keep[2] has brackets but no dash, so the second pass, run for b[3-4], must leave it whole.
    List list{"keep1", "keep[2]"};
    EXPECT_EQ(myglobal::MG_MakeRenbanList("a[1-2]b[3-4]", list, 2), "");
    EXPECT_EQ(list, (List{"keep1", "keep[2]", "a1b3", "a1b4", "a2b3", "a2b4"}));
}

// A further pass covers the whole list, so an earlier entry that still holds
// a complete range is expanded with the new URL's entries.
TEST_F(RenbanTest, FurtherPassesExpandEarlierEntries) {
    List list{"k[7-8]"};
    EXPECT_EQ(myglobal::MG_MakeRenbanList("a[1-2]b[3-4]", list, 2), "");
    EXPECT_EQ(list, (List{"k7", "k8", "a1b3", "a1b4", "a2b3", "a2b4"}));
}

// A range that would give more entries than the limit is refused before a
// single entry is made, so a huge range costs neither time nor memory.
TEST_F(RenbanTest, HugeRangesAreRefusedAtOnce) {
    // The third text has 1000 values in each range, harmless alone but 1,000,000 together. The
    // last has 2147483647 * 26 combinations, a product that does not fit in 32 bits.
    for (const char* text : {"http://x/[0-2000000000]", "http://x/[a-zzzzzzz]",
                             "http://x/[0-999]/[0-999]", "http://x/[1-2147483647]/[a-z]"}) {
        messages.clear();
        List list{"before"};
        EXPECT_EQ(myglobal::MG_MakeRenbanList(text, list, 1), text);
        EXPECT_EQ(list, List{"before"}) << text;
        EXPECT_EQ(messages, std::vector<std::string>{Renban::TooManyText(100000)}) << text;
    }
}

TEST_F(RenbanTest, TheLimitItselfIsAllowed) {
    // Two ranges of two values give 2 * 2 = 4 entries, exactly the limit. The five values of
    // a[1-5] are one too many.
    Renban::SetEntryLimit(4);
    List list;
    EXPECT_EQ(myglobal::MG_MakeRenbanList("a[1-2]b[1-2]", list, 2), "");
    EXPECT_EQ(list.size(), 4u);
    list.clear();
    EXPECT_EQ(myglobal::MG_MakeRenbanList("a[1-5]", list, 2), "a[1-5]");
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(messages, std::vector<std::string>{Renban::TooManyText(4)});
}

// The limit applies to the pass as a whole: each range gives 3 entries and would fit alone, but 3
// + 3 = 6 is over 5. The list stays as it was and a single message is given.
TEST_F(RenbanTest, APassThatWouldPassTheLimitChangesNothing) {
    Renban::SetEntryLimit(5);
    List list{"a[1-3]", "b[1-3]", "c"};
    myglobal::MP_MakeRenbanList(list, false);
    EXPECT_EQ(list, (List{"a[1-3]", "b[1-3]", "c"}));
    EXPECT_EQ(messages.size(), 1u);

    // Six is enough although the list ends with seven entries, because "c" has no range and is not
    // counted. Entries without a range come first, followed by the expanded ones.
    Renban::SetEntryLimit(6);
    myglobal::MP_MakeRenbanList(list, false);
    EXPECT_EQ(list, (List{"c", "a1", "a2", "a3", "b1", "b2", "b3"}));
}

} // namespace
