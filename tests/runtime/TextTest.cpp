/*
 * Pins down the text functions of rt with literal inputs and expected results. Most tests build a
 * table of rows, in which integers are turned into text by num so that they can share a table with
 * string results, and hand it to expectRows. Results that do not fit a text row, such as booleans,
 * vectors, doubles and sizes, get expectations of their own. Many cases set a function that counts
 * characters and folds ASCII case beside its B form, which counts bytes and compares exactly. The
 * tests share only constants and helpers, so they can run in any order.
 */
#include "runtime/Text.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// All calls of a table run while its rows are being built, before the first comparison. A call
// that throws therefore hides the results of the whole table.
struct Row {
    const char* name;
    std::string got;
    // A literal converts to std::string only up to its first NUL, so an expected value that
    // contains a NUL byte cannot be written as a plain literal here.
    std::string want;
};

// EXPECT_EQ does not stop the loop, so one run reports every wrong row. Failures all carry the
// source line of this loop, which leaves the row's name as the way to find the case; keep names
// distinct within a table.
void expectRows(const std::vector<Row>& rows) {
    for (const Row& r : rows)
        EXPECT_EQ(r.got, r.want) << r.name;
}

// Expected codes can be written in hex on both sides of a row: num(0x3042) and a result of 12354
// both become "12354".
std::string num(std::int64_t v) {
    return std::to_string(v);
}

// "日本語abc": six characters, twelve bytes (each kanji is three bytes).
const std::string kJa = "日本語abc";

TEST(Text, CharacterAndByteFormsDifferOnJapaneseText) {
    // Positions count from 1 and from the beginning of the text, even when a start is given. 語 is
    // character 3, but two kanji of three bytes precede it, so its byte position is 7; likewise b
    // is character 5 and byte 9 + 2 = 11. In the NthField row over Japanese the full-width ＝ is no
    // separator, so field 1 is 名前＝値 and field 2 is Ｘ.
    expectRows({
        {"Len", num(rt::Len(kJa)), "6"},
        {"LenB", num(rt::LenB(kJa)), "12"},
        {"Left", rt::Left(kJa, 2), "日本"},
        {"LeftB cuts inside a character", rt::LeftB(kJa, 2), "\xE6\x97"},
        {"Right", rt::Right(kJa, 4), "語abc"},
        {"RightB", rt::RightB(kJa, 4),
         "\x9E"
         "abc"},
        {"Mid", rt::Mid(kJa, 2, 2), "本語"},
        {"MidB", rt::MidB(kJa, 2, 2), "\x97\xA5"},
        {"Mid to the end", rt::Mid(kJa, 3), "語abc"},
        {"MidB to the end", rt::MidB(kJa, 10), "abc"},
        {"InStr counts characters", num(rt::InStr(kJa, "語")), "3"},
        {"InStrB counts bytes", num(rt::InStrB(kJa, "語")), "7"},
        {"InStr ignores ASCII case", num(rt::InStr(kJa, "B")), "5"},
        {"InStrB compares exactly", num(rt::InStrB(kJa, "B")), "0"},
        {"InStrB finds the exact case", num(rt::InStrB(kJa, "b")), "11"},
        {"InStr from a match", num(rt::InStr(2, "aXaX", "x")), "2"},
        {"InStr from a start past the first", num(rt::InStr(3, "aXaXa", "x")), "4"},
        {"InStrB from a start", num(rt::InStrB(3, "aXaXa", "X")), "4"},
        {"NthField ignores case", rt::NthField("aXbxc", "x", 2), "b"},
        {"NthFieldB is exact", rt::NthFieldB("aXbxc", "x", 2), "c"},
        {"CountFields ignores case", num(rt::CountFields("aXbxc", "x")), "3"},
        {"CountFieldsB is exact", num(rt::CountFieldsB("aXbxc", "x")), "2"},
        {"NthField over Japanese", rt::NthField("名前＝値=Ｘ=末", "=", 2), "Ｘ"},
        {"ReplaceAll ignores case", rt::ReplaceAll("Foo foo FOO", "foo", "bar"), "bar bar bar"},
        {"ReplaceAllB is exact", rt::ReplaceAllB("Foo foo FOO", "foo", "bar"), "Foo bar FOO"},
        {"Replace takes the first", rt::Replace("Foo foo", "foo", "x"), "x foo"},
        {"ReplaceB takes the first exact", rt::ReplaceB("Foo foo", "foo", "x"), "Foo x"},
        {"ReplaceAll of Japanese", rt::ReplaceAll("日本の日本語", "日本", "英"), "英の英語"},
        {"ASCII folding leaves other letters alone", num(rt::InStr("Äb", "äB")), "0"},
    });
}

TEST(Text, PositionsAndLengthsOutOfRange) {
    // kJa has 6 characters and 12 bytes. An empty find still matches just past the end, at 7 or
    // 13, and gives 0 one step further. Mid from 0 moves the start to 1 without shortening the
    // length: asking for 2 still yields two characters.
    expectRows({
        {"Mid past the end", rt::Mid(kJa, 7), ""},
        {"Mid from 0 starts at 1", rt::Mid(kJa, 0, 2), "日本"},
        {"Mid of zero length", rt::Mid(kJa, 2, 0), ""},
        {"Mid of negative length", rt::Mid(kJa, 2, -1), ""},
        {"Mid longer than the rest", rt::Mid(kJa, 5, 100), "bc"},
        {"MidB past the end", rt::MidB(kJa, 13, 2), ""},
        {"MidB longer than the rest", rt::MidB(kJa, 11, 9), "bc"},
        {"Left negative", rt::Left(kJa, -1), ""},
        {"Left longer than the text", rt::Left(kJa, 100), kJa},
        {"Right zero", rt::Right(kJa, 0), ""},
        {"Right longer than the text", rt::Right(kJa, 7), kJa},
        {"RightB longer than the text", rt::RightB(kJa, 13), kJa},
        {"InStr from past the end", num(rt::InStr(7, kJa, "c")), "0"},
        {"InStr from 0", num(rt::InStr(0, kJa, "a")), "4"},
        {"InStr of empty find", num(rt::InStr(kJa, "")), "1"},
        {"InStr of empty find just past the end", num(rt::InStr(7, kJa, "")), "7"},
        {"InStr of empty find beyond", num(rt::InStr(8, kJa, "")), "0"},
        {"InStr in empty text", num(rt::InStr("", "")), "1"},
        {"InStrB of empty find just past the end", num(rt::InStrB(13, kJa, "")), "13"},
        {"InStrB of empty find beyond", num(rt::InStrB(14, kJa, "")), "0"},
        {"InStr of a find longer than the text", num(rt::InStr("ab", "abc")), "0"},
    });
}

TEST(Text, FieldsAtTheirEdges) {
    // The count is the number of separators plus one, except that empty text has 0 fields.
    // NthField gives "" both for an empty field and for one that does not exist, so only the count
    // tells them apart. In "a:::b" the first "::" is consumed whole and the search resumes behind
    // it, leaving ":b". Replaced text is not searched again; otherwise replacing "a" by "aa" would
    // never end.
    expectRows({
        {"empty text has no fields", num(rt::CountFields("", ",")), "0"},
        {"empty text, empty separator", num(rt::CountFields("", "")), "0"},
        {"text without separator is one field", num(rt::CountFields("abc", ";")), "1"},
        {"empty separator gives one field", num(rt::CountFields("abc", "")), "1"},
        {"field 1 with empty separator", rt::NthField("abc", "", 1), "abc"},
        {"field 2 with empty separator", rt::NthField("abc", "", 2), ""},
        {"trailing separator adds an empty field", num(rt::CountFields("a,b,", ",")), "3"},
        {"the empty last field", rt::NthField("a,b,", ",", 3), ""},
        {"separator alone", num(rt::CountFieldsB(",", ",")), "2"},
        {"field 0", rt::NthField("a,b", ",", 0), ""},
        {"field past the last", rt::NthField("a,b", ",", 3), ""},
        {"field of the empty text", rt::NthField("", ",", 1), ""},
        {"long separators do not overlap", rt::NthField("a:::b", "::", 2), ":b"},
        {"long separator count", num(rt::CountFieldsB("a::b::c", "::")), "3"},
        {"field 1 of a leading separator", rt::NthFieldB(",a", ",", 1), ""},
        {"empty find replaces nothing", rt::ReplaceAll("abc", "", "x"), "abc"},
        {"replacement containing the find", rt::ReplaceAll("aa", "a", "aa"), "aaaa"},
    });
    // The separator is matched without regard to ASCII case.
    EXPECT_EQ(rt::SplitFields("a,B,", "b"), (std::vector<std::string>{"a,", ","}));
    EXPECT_EQ(rt::SplitFieldsB("a,b,", ","), (std::vector<std::string>{"a", "b", ""}));
    // Empty text gives an empty vector, not one empty string, in line with its count of 0.
    EXPECT_TRUE(rt::SplitFields("", ",").empty());
    EXPECT_EQ(rt::SplitFields("abc", ""), (std::vector<std::string>{"abc"}));
}

TEST(Text, SplitFieldsAgreesWithCountFieldsAndNthField) {
    // Four separators make five fields; the third, between the two adjacent \r, and the fifth,
    // after the last one, are empty.
    const std::string s = "Key=Val\rkey2=日本\r\rLAST=x\r";
    const auto fields = rt::SplitFields(s, "\r");
    // A size mismatch ends the test here, since comparing field by field could miss it: NthField
    // returns "" past the last field, just as for an empty one.
    ASSERT_EQ(static_cast<std::int64_t>(fields.size()), rt::CountFields(s, "\r"));
    for (std::size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(fields[i], rt::NthField(s, "\r", static_cast<std::int64_t>(i) + 1)) << i;
}

// Every byte that starts no well-formed sequence is one character; matches
// never begin or end inside a character.
TEST(Text, InvalidUtf8CountsEachBadByteAsACharacter) {
    // The literal is split because a \x escape takes in every hex digit that follows, and b is
    // one.
    const std::string bad = "a\xFF\xE6\x97"
                            "b";                     // a, FF, a cut-off kanji (two bytes), b
    // Byte 97 occurs twice here, once inside the kanji and once alone as character 2.
    const std::string kanjiThenLoneByte = "日\x97z"; // 日 is E6 97 A5
    // A malformed sequence is not skipped as a unit: the surrogate ED A0 80 counts as 3
    // characters. With 97 as separator, NthField sees 日 and z, while NthFieldB also cuts the kanji
    // into E6 and A5. The pair A5 E6 spans the end of 日 and the start of 本, so only InStrB finds
    // it, at byte 3.
    expectRows({
        {"Len", num(rt::Len(bad)), "5"},
        {"Mid over the bad bytes", rt::Mid(bad, 3, 2), "\xE6\x97"},
        {"Mid after them", rt::Mid(bad, 5), "b"},
        {"InStr after them", num(rt::InStr(bad, "b")), "5"},
        {"Right over them", rt::Right(bad, 2),
         "\x97"
         "b"},
        {"overlong form", num(rt::Len("\xC0\xAF")), "2"},
        {"three-byte overlong form", num(rt::Len("\xE0\x80\xAF")), "3"},
        {"surrogate", num(rt::Len("\xED\xA0\x80")), "3"},
        {"past U+10FFFF", num(rt::Len("\xF4\x90\x80\x80")), "4"},
        {"lone byte inside a kanji is no match", num(rt::InStr("日", "\x97")), "0"},
        {"lone byte inside a kanji for InStrB", num(rt::InStrB("日", "\x97")), "2"},
        {"lone byte standing alone", num(rt::InStr(kanjiThenLoneByte, "\x97")), "2"},
        {"NthField skips the byte inside the kanji", rt::NthField(kanjiThenLoneByte, "\x97", 2),
         "z"},
        {"NthFieldB does not", rt::NthFieldB(kanjiThenLoneByte, "\x97", 2), "\xA5"},
        {"match ending inside a character", num(rt::InStr("日本", "\xA5\xE6")), "0"},
        {"the same for InStrB", num(rt::InStrB("日本", "\xA5\xE6")), "3"},
        {"ReplaceAll keeps the kanji", rt::ReplaceAll(kanjiThenLoneByte, "\x97", "-"), "日-z"},
        {"Asc of an invalid byte",
         num(rt::Asc("\xFF"
                     "a")),
         "255"},
        {"Lowercase keeps bytes", rt::Lowercase(bad + "ÄBC"),
         "a\xFF\xE6\x97"
         "bÄbc"},
    });
    // The offset is in bytes and counts from 0, unlike the positions above. Inside a character the
    // answer is 1, and at the end of the text it is 0, so a loop that advances by the result must
    // stop there.
    EXPECT_EQ(rt::CharBytesAt("日", 0), 3u);
    EXPECT_EQ(rt::CharBytesAt("日", 1), 1u);
    EXPECT_EQ(rt::CharBytesAt("日", 3), 0u);
}

TEST(Text, CaseAndBlanks) {
    expectRows({
        {"Lowercase ASCII only", rt::Lowercase("ÄBC日本Xyz"), "Äbc日本xyz"},
        {"Uppercase ASCII only", rt::Uppercase("äbc日本xYz"), "äBC日本XYZ"},
        {"Trim", rt::Trim(" \t\r\nabc d \n\f"), "abc d"},
        {"Trim keeps the full-width space", rt::Trim("　abc "), "　abc"},
        {"Trim of blanks only", rt::Trim(" \t "), ""},
        {"LTrim", rt::LTrim("  a  "), "a  "},
        {"RTrim", rt::RTrim("  a \r\n"), "  a"},
    });
    EXPECT_TRUE(rt::EqualsCI("Content-Length", "content-LENGTH"));
    EXPECT_FALSE(rt::EqualsCI("abc", "abcd"));
    // Ä is C3 84 and ä is C3 A4; they too differ only in bit 20 hex, so folding must not touch
    // bytes outside the ASCII letters.
    EXPECT_FALSE(rt::EqualsCI("Ä", "ä"));
    EXPECT_FALSE(rt::EqualsCI("[", "{")); // differ only in the bit that folds letters
    EXPECT_TRUE(rt::StartsWithCI("HTTP/1.1 200 OK", "http/"));
    EXPECT_FALSE(rt::StartsWithCI("HT", "http"));
    EXPECT_TRUE(rt::EndsWithCI("archive.ZIP", ".zip"));
    // The last letters agree, so the lengths have to be compared before the suffix is lined up
    // with the text.
    EXPECT_FALSE(rt::EndsWithCI("a", "ba"));
}

// Val skips leading blanks, reads the longest prefix that forms a number and gives 0 if there is
// none. "1e" drops the unfinished exponent, and "&b102" stops at the 2 and reads binary 10, which
// is 2. Only the & prefixes select a base, so "0x10" ends after its first 0.
TEST(Text, Val) {
    const struct {
        const char* text;
        double want;
    } rows[] = {
        {"12abc", 12},      {"  -3.5e2x", -350}, {"\t42", 42},  {"+7", 7},
        {".5", 0.5},        {"5.", 5},           {"1e", 1},     {"1e+", 1},
        {"1,234", 1},       {"0x10", 0},         {"abc", 0},    {"", 0},
        {"-", 0},           {"&h1A", 26},        {"&HfF", 255}, {"&hg", 0},
        {"&o17", 15},       {"&b101", 5},        {"&b102", 2},  {"&x1", 0},
        {"1.5E-3", 0.0015},
    };
    for (const auto& r : rows)
        EXPECT_DOUBLE_EQ(rt::Val(r.text), r.want) << r.text;
    // Beyond the range of a double, a large value becomes infinity and a tiny one becomes zero.
    EXPECT_TRUE(std::isinf(rt::Val("1e400")));
    EXPECT_EQ(rt::Val("1e-400"), 0.0);
}

TEST(Text, StrAndFormat) {
    // Fractions keep seven significant digits, so 123456.78 becomes 123456.8. 9007199254740993 is
    // 2^53 + 1, which a double cannot hold, so the integer overload must not convert through one.
    // Format rounds before it groups digits or picks the sign: 999.96 becomes 1,000.0 and -0.04
    // becomes 0.0. 0.125 is exact in binary, a true tie, and gives 0.13 where rounding half to
    // even would give 0.12.
    expectRows({
        {"whole", rt::Str(1500.0), "1500"},
        {"half", rt::Str(0.5), "0.5"},
        {"third", rt::Str(1.0 / 3), "0.3333333"},
        {"negative", rt::Str(-2.5), "-2.5"},
        {"1e15 has no exponent", rt::Str(1e15), "1000000000000000"},
        {"negative zero", rt::Str(-0.0), "0"},
        {"very large", rt::Str(1e20), "1e+20"},
        {"seven digits", rt::Str(123456.78), "123456.8"},
        {"integers are exact", rt::Str(std::int64_t{9007199254740993}), "9007199254740993"},
        {"not a number", rt::Str(std::numeric_limits<double>::quiet_NaN()), "NaN"},
        {"CStr", rt::CStr(2.25), "2.25"},
        {"zero under #", rt::Format(0, "###"), ""},
        {"zero under 0", rt::Format(0, "#,##0"), "0"},
        {"grouping", rt::Format(1234567, "###,###,###,###"), "1,234,567"},
        {"plain digits", rt::Format(1234567, "############"), "1234567"},
        {"more digits than placeholders, no exponent", rt::Format(1e15, "##"), "1000000000000000"},
        {"fraction dropped, rounded", rt::Format(1234567.5, "############"), "1234568"},
        {"half away from zero", rt::Format(2.5, "#"), "3"},
        {"negative half away from zero", rt::Format(-2.5, "#"), "-3"},
        {"exact half in the fraction", rt::Format(0.125, "0.00"), "0.13"},
        {"rounding carries", rt::Format(999.96, "#,##0.0"), "1,000.0"},
        {"optional fraction digits drop", rt::Format(1.5, "#.##"), "1.5"},
        {"point drops with them", rt::Format(1, "#.##"), "1"},
        {"required fraction digits stay", rt::Format(1, "0.00"), "1.00"},
        {"no leading digit under #", rt::Format(0.5, "#.#"), ".5"},
        {"rounded to zero has no sign", rt::Format(-0.04, "0.0"), "0.0"},
        {"literal text", rt::Format(12.3, "#0.0 KB"), "12.3 KB"},
        {"percent", rt::Format(0.256, "0.0%"), "25.6%"},
        {"escaped placeholder", rt::Format(5, "\\#0"), "#5"},
        {"two decimals", rt::Format(1234.5678, "#,##0.00"), "1,234.57"},
        {"no placeholder", rt::Format(3, "abc"), "abc"},
    });
}

TEST(Text, CharactersAndCodes) {
    // Codes that UTF-8 cannot encode (negative, surrogate, above 10FFFF) give empty text instead
    // of a replacement character. Hex shows a negative number as its 64-bit two's complement,
    // hence sixteen F digits.
    expectRows({
        {"Chr ASCII", rt::Chr(65), "A"},
        {"Chr hiragana", rt::Chr(0x3042), "あ"},
        {"Chr Latin-1 is UTF-8", rt::Chr(0xE9), "é"},
        {"Chr beyond the BMP", rt::Chr(0x1F600), "😀"},
        {"Chr negative", rt::Chr(-1), ""},
        {"Chr surrogate", rt::Chr(0xD800), ""},
        {"Chr too large", rt::Chr(0x110000), ""},
        {"ChrB", rt::ChrB(0xE9), "\xE9"},
        {"ChrB out of range", rt::ChrB(256), ""},
        {"Asc", num(rt::Asc("あい")), num(0x3042)},
        {"Asc of four bytes", num(rt::Asc("😀")), num(0x1F600)},
        {"Asc of empty", num(rt::Asc("")), "0"},
        {"AscB", num(rt::AscB("あ")), num(0xE3)},
        {"Hex", rt::Hex(255), "FF"},
        {"Hex zero", rt::Hex(0), "0"},
        {"Hex negative", rt::Hex(-1), "FFFFFFFFFFFFFFFF"},
    });
    // Code 0 must yield one NUL byte, not empty text; the size shows the difference, which a row
    // with a literal could not.
    EXPECT_EQ(rt::Chr(0).size(), 1u);
    EXPECT_EQ(rt::ChrB(0).size(), 1u);
}

// A tick is a sixtieth of a second: 1,016,666 microseconds are still tick 60, and 1,016,667 are
// tick 61. Reading Ticks between two Microseconds calls bounds it from both sides, so the test
// holds however long the calls take.
TEST(Text, TicksAndMicrosecondsShareOneClock) {
    const double before = rt::Microseconds();
    const std::int64_t ticks = rt::Ticks();
    const double after = rt::Microseconds();
    // Without the floor a correct tick would fail: 1,010,000 microseconds give 60.6, while the
    // tick is 60.
    EXPECT_GE(ticks, static_cast<std::int64_t>(std::floor(before * 60 / 1e6)));
    // The upper bound needs the later reading, because a tick may begin after the first one.
    EXPECT_LE(ticks, static_cast<std::int64_t>(std::floor(after * 60 / 1e6)));
}

} // namespace
