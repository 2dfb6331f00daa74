#include "common/myNTFCF.h"
#include "common/FieldCursor.h"
#include "runtime/Thread.h"
#include "support/Spin.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

using myNTFCF::MG_countFields;
using myNTFCF::MG_nthField;

struct NthCase {
    const char* name;
    std::string s;
    std::string sep;
    int n;
    std::string want;
};

const NthCase kNthCases[] = {
    {"FirstField", "a,b,c", ",", 1, "a"},
    {"MiddleField", "a,b,c", ",", 2, "b"},
    {"LastFieldRunsToTheEnd", "a,b,c", ",", 3, "c"},
    {"PastTheLastField", "a,b,c", ",", 4, ""},
    {"ZeroGivesTheWholeText", "a,b,c", ",", 0, "a,b,c"},
    {"NegativeGivesTheWholeText", "a,b,c", ",", -5, "a,b,c"},
    {"SeparatorAtTheStart", ",a", ",", 1, ""},
    {"EmptyLastField", "a,b,", ",", 3, ""},
    {"TwoByteSeparator", "x::y::z", "::", 2, "y"},
    {"EmptyText", "", ",", 1, ""},
    {"EmptySeparatorFirstField", "abc", "", 1, "abc"},
    {"EmptySeparatorSecondField", "abc", "", 2, ""},
    {"OccurrencesDoNotOverlap", "aaa", "aa", 2, "a"},
    {"CaseCounts", "ABab", "a", 2, "b"},
    // "ア" is E3 82 A2 and "ー" E3 83 BC in UTF-8: the byte 0x82 splits the
    // first character, whatever characters are.
    {"BytesNotCharacters", "\xE3\x82\xA2\xE3\x83\xBC", "\x82", 2, "\xA2\xE3\x83\xBC"},
    {"SeparatorLongerThanText", "ab", "abc", 1, "ab"},
};

class NthFieldTable : public testing::TestWithParam<NthCase> {};

TEST_P(NthFieldTable, GivesTheField) {
    const NthCase& c = GetParam();
    EXPECT_EQ(MG_nthField(c.s, c.sep, c.n), c.want);
    myNTFCF::FieldCursor cursor(c.s, c.sep);
    EXPECT_EQ(cursor.NthField(c.n), c.want);
}

INSTANTIATE_TEST_SUITE_P(MyNTFCF, NthFieldTable, testing::ValuesIn(kNthCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct CountCase {
    const char* name;
    std::string s;
    std::string sep;
    int want;
};

const CountCase kCountCases[] = {
    {"EmptyLastFieldCounts", "a,b,", ",", 3},    {"OneOccurrenceOfAa", "aaa", "aa", 2},
    {"UpperCaseIsNoOccurrence", "ABab", "a", 2}, {"EmptyTextHasOneField", "", ",", 1},
    {"SeparatorLongerThanText", "ab", "abc", 1}, {"EmptySeparatorNeverOccurs", "abc", "", 1},
    {"OnlySeparators", ",,,", ",", 4},           {"CrLfLines", "a\r\nb\r\n\r\nc", "\r\n", 4},
};

class CountFieldsTable : public testing::TestWithParam<CountCase> {};

TEST_P(CountFieldsTable, CountsOccurrencesPlusOne) {
    const CountCase& c = GetParam();
    EXPECT_EQ(MG_countFields(c.s, c.sep), c.want);
    myNTFCF::FieldCursor cursor(c.s, c.sep);
    EXPECT_EQ(cursor.CountFields(), c.want);
}

INSTANTIATE_TEST_SUITE_P(MyNTFCF, CountFieldsTable, testing::ValuesIn(kCountCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Texts over a small alphabet, so that separators of one to three bytes occur
// often, overlap and sit at both ends.
std::string randomText(std::mt19937& rng, std::size_t maxLen) {
    static const char kAlphabet[] = "ab,:";
    std::uniform_int_distribution<std::size_t> len(0, maxLen);
    std::uniform_int_distribution<int> pick(0, 3);
    std::string s(len(rng), ' ');
    for (char& c : s)
        c = kAlphabet[pick(rng)];
    return s;
}

TEST(FieldCursor, GivesWhatMgNthFieldGivesInAnyOrder) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 400; ++round) {
        const std::string s = randomText(rng, 40);
        const std::string sep = randomText(rng, 3);
        const int count = MG_countFields(s, sep);
        myNTFCF::FieldCursor cursor(s, sep);
        ASSERT_EQ(cursor.CountFields(), count);
        // Forward as callers walk, then backward, then anywhere.
        for (int n = -1; n <= count + 2; ++n)
            ASSERT_EQ(cursor.NthField(n), MG_nthField(s, sep, n))
                << "'" << s << "' at '" << sep << "' field " << n;
        for (int n = count + 2; n >= -1; --n)
            ASSERT_EQ(cursor.NthField(n), MG_nthField(s, sep, n))
                << "'" << s << "' at '" << sep << "' field " << n;
        std::uniform_int_distribution<int> anyField(-1, count + 2);
        for (int k = 0; k < 20; ++k) {
            const int n = anyField(rng);
            ASSERT_EQ(cursor.NthField(n), MG_nthField(s, sep, n))
                << "'" << s << "' at '" << sep << "' field " << n;
        }
    }
}

TEST(FieldCursor, KeepsItsOwnCopyOfTheText) {
    std::string text = "one\rtwo\rthree";
    myNTFCF::FieldCursor cursor(text, "\r");
    EXPECT_EQ(cursor.NthField(2), "two");
    text = "changed";
    EXPECT_EQ(cursor.NthField(3), "three");
    EXPECT_EQ(cursor.NthField(1), "one");
}

// A thread that kills itself unwinds at its next yield: whether the code after
// a split runs tells whether the split gave way to the loop.
bool splitYields(const std::function<void()>& split) {
    rt::Thread thread;
    bool started = false, after = false;
    thread.OnRun = [&] {
        started = true;
        thread.Kill();
        split();
        after = true;
    };
    thread.Run();
    EXPECT_TRUE(
        bm::test::spinUntil([&] { return started && thread.State() == rt::Thread::NotRunning; }));
    return !after;
}

TEST(MyNTFCF, SplitsGiveWayToTheLoopAtEachSeparator) {
    EXPECT_TRUE(splitYields([] { MG_countFields("a,b", ","); }));
    EXPECT_TRUE(splitYields([] { MG_nthField("a,b", ",", 1); }));
    EXPECT_TRUE(splitYields([] { myNTFCF::FieldCursor("a,b", ",").NthField(2); }));
    EXPECT_FALSE(splitYields([] { MG_countFields("ab", ","); }));
    EXPECT_FALSE(splitYields([] { MG_nthField("ab", ",", 1); }));
}

} // namespace
