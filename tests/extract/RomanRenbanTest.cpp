/*
 * Checks the letter side of range expansion, where letters are base 26 digits with a as 0. Single
 * digits are converted both ways, then whole words to numbers and back, and finally ranges are
 * turned into list entries. The count function is held against the entries really made, since it
 * has to give the same number without building them.
 */
#include "extract/RomanRenban.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using List = std::vector<std::string>;

// Takes each value through the digit form and back, so the four conversions must agree with one
// another. Capitals give the same digit as small letters.
TEST(RomanRenbanTest, DigitTablesAgree) {
    for (int v = 0; v < 26; ++v) {
        const std::string digit = RomanRenban::MP_26nHenkan2(v);
        const std::string letter = RomanRenban::MP_26nToABC(digit);
        EXPECT_EQ(letter, std::string(1, static_cast<char>('a' + v)));
        EXPECT_EQ(RomanRenban::MP_ABCTo26n(letter), digit);
        EXPECT_EQ(RomanRenban::MP_ABCTo26n(std::string(1, static_cast<char>('A' + v))), digit);
        EXPECT_EQ(RomanRenban::MP_26nHenkan(digit), v);
    }
    EXPECT_EQ(RomanRenban::MP_ABCTo26n("1"), "");
    EXPECT_EQ(RomanRenban::MP_ABCTo26n("ab"), "");
    // An unknown digit reads as 0, the same as a real zero, while the other conversions answer bad
    // input with an empty string.
    EXPECT_EQ(RomanRenban::MP_26nHenkan("q"), 0);
    EXPECT_EQ(RomanRenban::MP_26nHenkan2(26), "");
    EXPECT_EQ(RomanRenban::MP_26nHenkan2(-1), "");
    EXPECT_EQ(RomanRenban::MP_26nToABC("q"), "");
}

struct ValueRow {
    const char* text;
    double value;
};

// The value of ba is 1 * 26 + 0 = 26, and zz is 25 * 26 + 25 = 675. Leading a's are zeros, so aab
// is 1.
const ValueRow kValues[] = {
    {"a", 0}, {"z", 25}, {"ba", 26}, {"zz", 675}, {"aab", 1},          {"ab", 1},
    {"b", 1}, {"", 0},   {"a5", 0},  {"ZZ", 675}, {"\xe3\x81\x82", 0}, {"gytisyx", 2147483647.0},
};

TEST(RomanRenbanTest, LetterValues) {
    for (const auto& row : kValues)
        EXPECT_EQ(RomanRenban::MP_KanaToSuji(row.text), row.value) << row.text;
    EXPECT_EQ(RomanRenban::MP_SujiToKana(0), "a");
    EXPECT_EQ(RomanRenban::MP_SujiToKana(25), "z");
    EXPECT_EQ(RomanRenban::MP_SujiToKana(26), "ba");
    EXPECT_EQ(RomanRenban::MP_SujiToKana(2147483647.0), "gytisyx");
    // Beyond the 32-bit range values are taken as its largest.
    EXPECT_EQ(RomanRenban::MP_SujiToKana(1e12), "gytisyx");
    EXPECT_EQ(RomanRenban::MP_SujiToKana(-5), "a");
}

struct RangeRow {
    const char* name;
    const char* start;
    const char* end;
    bool fill;
    List entries;
};

// Filling pads with a's to the length of the end text, at most twelve of them. An empty end counts
// as 0, so c to nothing runs backwards and gives no entries.
const RangeRow kRanges[] = {
    {"Plain", "a", "c", false, {"a", "b", "c"}},
    {"UpperCaseIn", "A", "C", false, {"a", "b", "c"}},
    {"Carry", "y", "bb", false, {"y", "z", "ba", "bb"}},
    {"ShortestForm", "a", "ac", false, {"a", "b", "c"}},
    {"FilledToEndText", "a", "ac", true, {"aa", "ab", "ac"}},
    {"LeadingAUnfilled", "ab", "ad", false, {"b", "c", "d"}},
    {"LeadingAFilled", "ab", "ad", true, {"ab", "ac", "ad"}},
    {"Backwards", "c", "a", false, {}},
    {"BackwardsFilled", "c", "a", true, {}},
    {"EmptyEndFromC", "c", "", false, {}},
    {"EmptyEndFromA", "a", "", true, {"a"}},
    {"NonLetterWidens", "a5", "a5", true, {"aa"}},
    {"AtMostTwelveA", "b", "aaaaaaaaaaaaaac", true, {"aaaaaaaaaaaab", "aaaaaaaaaaaac"}},
};

class RomanRangeTest : public ::testing::TestWithParam<RangeRow> {};

TEST_P(RomanRangeTest, Appends) {
    List list{"kept"};
    RomanRenban::MG_RomaRenban(list, GetParam().start, GetParam().end, "", "", GetParam().fill);
    List expected{"kept"};
    expected.insert(expected.end(), GetParam().entries.begin(), GetParam().entries.end());
    EXPECT_EQ(list, expected);
    // The count takes no fill argument, as filling changes how entries are spelled but not how
    // many there are.
    EXPECT_EQ(RomanRenban::MG_RomaRenbanCount(GetParam().start, GetParam().end),
              static_cast<long long>(GetParam().entries.size()));
}

INSTANTIATE_TEST_SUITE_P(Ranges, RomanRangeTest, ::testing::ValuesIn(kRanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RomanRenbanTest, PrefixAndSuffixAndLongPairs) {
    List list;
    RomanRenban::MG_RomaRenban(list, "a", "zz", "x/", ".html", true);
    ASSERT_EQ(list.size(), 676u);
    EXPECT_EQ(list.front(), "x/aa.html");
    EXPECT_EQ(list.back(), "x/zz.html");
    // The end is clamped to 2147483647, and counting from 0 gives one more than that, which needs
    // a 64-bit result.
    EXPECT_EQ(RomanRenban::MG_RomaRenbanCount("a", "zzzzzzz"), 2147483648LL);
}

} // namespace
