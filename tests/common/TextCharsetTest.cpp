/*
 * Checks how the charset of a page is found and how its bytes become UTF-8. MG_CharSet reads the
 * value after "charset=", and MG_textconInternet converts by that name, falling back to a guess
 * from the bytes when the name is empty or unknown. MG_textcon and MG_textconUni take no name and
 * work from the bytes alone. The expected texts come from sample files that hold the same content
 * in several encodings.
 */
#include "common/TextCharset.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

using myglobal::MG_CharSet;

// Binary mode keeps line ends as they are, which the byte-for-byte comparisons need. A missing
// file is recorded as a failure but the test goes on with an empty string, because an ASSERT can't
// be used in a function that returns a value.
std::string sample(const std::string& name) {
    std::ifstream in(std::string(BM_TEST_DATA_DIR) + "/encodings/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A text whose "charset=" value begins at the 1-based byte position `at`.
std::string valueAt(std::size_t at, const std::string& value) {
    // The 8 is the length of "charset=". For at = 1000 there are 991 fillers, the key takes bytes
    // 992 to 999 and the value starts at 1000. A position below 9 would wrap the unsigned count.
    return std::string(at - 1 - 8, 'x') + "charset=" + value;
}

struct CharSetCase {
    const char* name;
    std::string text;
    std::string want;
};

// A value ends at CR, > or a quote, and at a space only if it began with a double quote. A single
// quote in front ends it at once, hence the empty result. Values are cut after byte 1000 of the
// text: one starting at 995 keeps six bytes. One that starts at 1000 or later still keeps one
// byte, unless that byte is itself an end byte.
const CharSetCase kCharSetCases[] = {
    {"HeaderEndsAtCr", "Content-Type: text/html; charset=Shift_JIS\r\n", "Shift_JIS"},
    {"UpperCaseKeyEndsAtGreaterThan", "content=text/html; CHARSET=EUC-JP>", "EUC-JP"},
    {"MixedCaseKey", "ChArSeT=utf-8\r", "utf-8"},
    {"QuotedEndsAtSpace", "charset=\"utf-8\" x", "utf-8"},
    {"QuotedEndsAtQuote", "charset=\"utf-8\"x y", "utf-8"},
    {"UnquotedKeepsSpaces", "charset=utf-8 x\r", "utf-8 x"},
    {"SemicolonBelongsToTheValue", "charset=utf-8; q=1\r", "utf-8; q=1"},
    {"TabAndLfBelongToTheValue", "charset=a\tb\nc'", "a\tb\nc"},
    {"SingleQuoteEnds", "<meta charset='x'>", ""},
    {"MetaTag", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">",
     "EUC-JP"},
    {"RunsToTheEnd", "charset=Shift_JIS", "Shift_JIS"},
    {"FirstKeyWins", "charset=a\r charset=b\r", "a"},
    {"EmptyValue", "charset=", ""},
    {"EmptyQuotedValue", "charset=\"\"", ""},
    {"NoKey", "Content-Type: text/html\r\n", ""},
    {"KeyWithoutEquals", "charset: utf-8", ""},
    {"ValueAt995KeepsSixBytes", valueAt(995, "ABCDEFGHIJ\r"), "ABCDEF"},
    {"ValueAt1000KeepsOneByte", valueAt(1000, "ABCDEFGHIJ\r"), "A"},
    {"ValueAt1001KeepsOneByte", valueAt(1001, "ABCDEFGHIJ\r"), "A"},
    {"ValueFarOutKeepsOneByte", valueAt(5000, "ABCDEFGHIJ\r"), "A"},
    {"QuoteAt1000SkipsToOneByte", valueAt(1000, "\"ABCDEF\""), "A"},
    {"EndByteStillEndsPastTheLimit", valueAt(1200, ">ABC"), ""},
    {"ShortValueNearTheLimitIsWhole", valueAt(990, "EUC-JP"), "EUC-JP"},
};

class CharSetTable : public testing::TestWithParam<CharSetCase> {};

TEST_P(CharSetTable, FindsTheDeclaredValue) {
    EXPECT_EQ(MG_CharSet(GetParam().text), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(TextCharset, CharSetTable, testing::ValuesIn(kCharSetCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SampleCase {
    const char* file;
    const char* charset;
    const char* utf8File;
};

// Encodings of the same text share one UTF-8 file, so a row passes only if the conversion gives
// exactly those bytes.
const SampleCase kSamples[] = {
    {"mixed.sjis.txt", "Shift_JIS", "mixed.utf8.txt"},
    {"mixed.eucjp.txt", "EUC-JP", "mixed.utf8.txt"},
    {"plain.sjis.txt", "Shift_JIS", "plain.utf8.txt"},
    {"plain.eucjp.txt", "EUC-JP", "plain.utf8.txt"},
    {"plain.iso2022jp.txt", "ISO-2022-JP", "plain.utf8.txt"},
};

TEST(TextCharset, TextconReadsEachJapaneseEncodingAsUtf8) {
    // The charset column is not passed here; the encoding has to be recognised from the bytes.
    for (const SampleCase& s : kSamples)
        EXPECT_EQ(myglobal::MG_textcon(sample(s.file)), sample(s.utf8File)) << s.file;
}

TEST(TextCharset, TextconLeavesUtf8AndAsciiByteForByte) {
    // A byte order mark must stay in place, not be stripped as part of a conversion.
    const std::string withBom = "\xEF\xBB\xBF" + sample("mixed.utf8.txt");
    for (const std::string& s :
         {sample("mixed.utf8.txt"), withBom, std::string("plain ascii"), std::string()})
        EXPECT_EQ(myglobal::MG_textcon(s), s);
}

TEST(TextCharset, TextconUniKeepsUtf8AndConvertsOtherBytes) {
    const std::string utf8 = sample("mixed.utf8.txt");
    EXPECT_EQ(myglobal::MG_textconUni(utf8), utf8);
    EXPECT_EQ(myglobal::MG_textconUni("a b"), "a b");
    // Input that is not UTF-8 is still told apart: the Shift_JIS and EUC-JP samples both end up as
    // the same text.
    EXPECT_EQ(myglobal::MG_textconUni(sample("mixed.sjis.txt")), utf8);
    EXPECT_EQ(myglobal::MG_textconUni(sample("mixed.eucjp.txt")), utf8);
}

TEST(TextCharset, TextconInternetReadsTheDeclaredCharset) {
    for (const SampleCase& s : kSamples)
        EXPECT_EQ(myglobal::MG_textconInternet(sample(s.file), s.charset), sample(s.utf8File))
            << s.file;
    // Names as pages write them.
    EXPECT_EQ(myglobal::MG_textconInternet(sample("plain.sjis.txt"), "x-sjis"),
              sample("plain.utf8.txt"));
    EXPECT_EQ(myglobal::MG_textconInternet(sample("plain.eucjp.txt"), "euc-jp"),
              sample("plain.utf8.txt"));
}

TEST(TextCharset, TextconInternetTrustsTheDeclarationOverTheBytes) {
    // Shift_JIS bytes declared as EUC-JP must come out wrong. A correct text here would mean that
    // the guess had overruled the declaration.
    EXPECT_NE(myglobal::MG_textconInternet(sample("plain.sjis.txt"), "EUC-JP"),
              sample("plain.utf8.txt"));
}

TEST(TextCharset, TextconInternetWithoutAKnownCharsetFallsBackToTheGuess) {
    const std::string utf8 = sample("plain.utf8.txt");
    EXPECT_EQ(myglobal::MG_textconInternet(utf8, ""), utf8);
    EXPECT_EQ(myglobal::MG_textconInternet(sample("plain.sjis.txt"), ""), utf8);
    // An unknown name is no error: ASCII comes back unchanged, and the EUC-JP sample is still
    // converted by the guess.
    EXPECT_EQ(myglobal::MG_textconInternet("plain text", "x-no-such-charset"), "plain text");
    EXPECT_EQ(myglobal::MG_textconInternet(sample("plain.eucjp.txt"), "x-no-such-charset"), utf8);
}

TEST(TextCharset, ThePageFlowFindsTheCharsetAndReadsThePage) {
    // Header and body are one string, as MG_CharSet takes it. The CR after EUC-JP ends the value,
    // so the body is not read into the name.
    const std::string page = "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=EUC-JP\r\n\r\n" +
                             sample("plain.eucjp.txt");
    const std::string charset = MG_CharSet(page);
    ASSERT_EQ(charset, "EUC-JP");
    const std::string text = myglobal::MG_textconInternet(page, charset);
    // The converted text still has the header in front, so the body is searched for rather than
    // compared with the whole.
    EXPECT_NE(text.find(sample("plain.utf8.txt")), std::string::npos);
}

} // namespace
