// The Encoding Standard's decoders and encoders against its own public
// index files (src/runtime/indexes/): every pointer of each index read back
// as its code point in each encoding that writes it, and the decoders'
// errors where a browser's decoder has them.
#include "runtime/WebEncoding.h"

#include "runtime/Text.h"

#include "support/EncodingIndex.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Entry = bm::test::IndexEntry;

std::string utf8(char32_t c) {
    return rt::Chr(static_cast<std::int64_t>(c));
}

struct IndexRow {
    const char* name;
    const char* index;
    const char* charset;
    // The bytes of a pointer in the encoding; "" where it writes none.
    std::string (*bytes)(unsigned pointer);
};

// Each lead byte covers 188 trail bytes. Leads run from 0x81 to 0x9F and go on at 0xE0, and trails
// skip 0x7F, hence the two offsets for each. Pointer 283 gives lead 1 and trail 95, so the bytes
// 82 A0.
std::string shiftJis(unsigned p) {
    const unsigned lead = p / 188, trail = p % 188;
    return {static_cast<char>(lead + (lead < 0x1F ? 0x81 : 0xC1)),
            static_cast<char>(trail + (trail < 0x3F ? 0x40 : 0x41))};
}
std::string eucJp(unsigned p) {
    // Only 94 rows of 94 fit: pointer 8836 would need the lead byte 0xFF. Returning "" makes the
    // index test skip such pointers.
    if (p >= 94 * 94)
        return {};
    return {static_cast<char>(p / 94 + 0xA1), static_cast<char>(p % 94 + 0xA1)};
}
// The prefix 0x8F selects JIS X 0212 for the two bytes after it. The pointer must be below 94 *
// 94, since beyond that only the prefix would be returned, which is not the "" that means skipped.
std::string eucJpJis0212(unsigned p) {
    return "\x8F" + eucJp(p);
}
// The first escape switches to the two-byte set and the last one back to ASCII, without which text
// after it would be read as pairs. Pointer 283 gives the bytes 24 22 between them.
std::string iso2022Jp(unsigned p) {
    if (p >= 94 * 94)
        return {};
    return "\x1B$B" +
           std::string{static_cast<char>(p / 94 + 0x21), static_cast<char>(p % 94 + 0x21)} +
           "\x1B(B";
}
std::string windows1252(unsigned p) {
    return std::string(1, static_cast<char>(0x80 + p));
}
// The 63 pointers of this set become the bytes 0x21 to 0x5F.
std::string iso2022JpKatakana(unsigned p) {
    return "\x1B(I" + std::string(1, static_cast<char>(0x21 + p)) + "\x1B(B";
}

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const IndexRow& row, std::ostream* os) {
    *os << row.name;
}

const IndexRow kRows[] = {
    {"ShiftJis", "jis0208", "Shift_JIS", shiftJis},
    {"EucJp", "jis0208", "EUC-JP", eucJp},
    {"EucJpJis0212", "jis0212", "EUC-JP", eucJpJis0212},
    {"Iso2022Jp", "jis0208", "ISO-2022-JP", iso2022Jp},
    {"Windows1252", "windows-1252", "windows-1252", windows1252},
};

class WebEncodingIndexes : public ::testing::TestWithParam<IndexRow> {};

TEST_P(WebEncodingIndexes, EveryPointerReadsAsItsCodePoint) {
    const IndexRow& row = GetParam();
    std::size_t read = 0, wrong = 0;
    for (const Entry& e : bm::test::ReadEncodingIndex(row.index)) {
        const std::string b = row.bytes(e.pointer);
        if (b.empty())
            continue;
        ++read;
        // The letters on both sides show that the decoder neither swallows a neighbour nor stays
        // in a shifted state.
        const std::string got = rt::DecodeWebText("a" + b + "z", row.charset);
        // The count rises only on a mismatch, as && stops before it otherwise; all are counted but
        // just the first five reported.
        if (got != "a" + utf8(e.code) + "z" && ++wrong <= 5)
            ADD_FAILURE() << "pointer " << e.pointer << " reads " << got;
    }
    EXPECT_EQ(wrong, 0u);
    // Keeps the test from passing on an index that was read empty or skipped throughout.
    EXPECT_GT(read, 100u);
}

INSTANTIATE_TEST_SUITE_P(Indexes, WebEncodingIndexes, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WebEncoding, HalfWidthKatakanaAsEachEncodingWritesIt) {
    // ISO-2022-JP's katakana set is decoded as half-width katakana; its
    // encoder writes them as the full-width ones of its own index.
    const std::vector<Entry> katakana = bm::test::ReadEncodingIndex("iso-2022-jp-katakana");
    ASSERT_EQ(katakana.size(), 63u);
    for (const Entry& e : katakana) {
        EXPECT_EQ(rt::DecodeWebText(iso2022JpKatakana(e.pointer), "ISO-2022-JP"),
                  utf8(0xFF61 + e.pointer));
        EXPECT_EQ(
            rt::DecodeWebText(std::string(1, static_cast<char>(0xA1 + e.pointer)), "Shift_JIS"),
            utf8(0xFF61 + e.pointer));
        EXPECT_EQ(rt::DecodeWebText("\x8E" + std::string(1, static_cast<char>(0xA1 + e.pointer)),
                                    "EUC-JP"),
                  utf8(0xFF61 + e.pointer));
    }
    // U+FF71 is written as full-width U+30A2, the bytes 25 22: the first stays a bare percent sign
    // and the second becomes %22.
    EXPECT_EQ(rt::PercentEncodeAfterEncoding("\xEF\xBD\xB1", "ISO-2022-JP", rt::PercentSet::Unsafe),
              "%1B$B%%22%1B(B");
}

TEST(WebEncoding, ErrorsAsABrowsersDecoderHasThem) {
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        const char* name;
        // Some literals in the rows are split because a hex escape takes in every hex digit that
        // follows: "\xA4b" would be one escape, not a byte and a letter.
        std::string bytes;
        const char* charset;
        // A trail byte in ASCII that fits no pair is read again as itself, so 82 20 gives U+FFFD
        // and a space. The user-defined row is computed: F0 40 is pointer 47 * 188 = 8836, the
        // first of that range, and gives U+E000.
        std::string want;
    } rows[] = {
        {"ShiftJisLeadBeforeAscii", "\x82 a", "Shift_JIS", fffd + " a"},
        {"ShiftJisUserDefinedRow", "\xF0\x40", "Shift_JIS", "\xEE\x80\x80"},
        {"ShiftJisCutAtTheEnd", "a\x82", "Shift_JIS", "a" + fffd},
        {"ShiftJisByte0x80", "\x80", "Shift_JIS", "\xC2\x80"},
        {"EucJpBadTrailBeforeAscii",
         "\xA4"
         "b",
         "EUC-JP", fffd + "b"},
        {"EucJpJis0212Unmapped", "\x8F\xF4\xFB", "EUC-JP", fffd},
        {"Iso2022JpEightBitByte",
         "a\xA4"
         "b",
         "ISO-2022-JP", "a" + fffd + "b"},
        {"Iso2022JpShiftOutIsNoKatakana",
         "a\x0E"
         "1",
         "ISO-2022-JP", "a" + fffd + "1"},
        {"Iso2022JpUnknownEscape", "a\x1B[0mb", "ISO-2022-JP", "a" + fffd + "[0mb"},
        {"Iso2022JpTwoEscapesInARow", "\x1B$B\x1B(Ba", "ISO-2022-JP", fffd + "a"},
        {"Iso2022JpRomanYenAndOverline", "\x1B(J\\~\x1B(B", "ISO-2022-JP", "¥‾"},
        {"Iso2022JpCutPair", "\x1B$B\x24\x22\x24", "ISO-2022-JP", "あ" + fffd},
        {"Utf8ByteOrderMarkDropped", "\xEF\xBB\xBFok", "UTF-8", "ok"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(rt::DecodeWebText(r.bytes, r.charset), r.want) << r.name;
}

TEST(WebEncoding, PercentEncodingAfterEncoding) {
    const struct {
        const char* name;
        const char* text;
        const char* charset;
        rt::PercentSet set;
        // A character the charset lacks becomes a decimal reference, itself percent-encoded:
        // U+00A6 in EUC-JP turns into &#166; and then %26%23166%3B. Invalid UTF-8 is first read as
        // U+FFFD, hence the 65533.
        const char* want;
    } rows[] = {
        {"ShiftJisMinusSign", "\xE2\x88\x92", "Shift_JIS", rt::PercentSet::Unsafe, "%81|"},
        {"ShiftJisIbmExtensionNotNec", "\xE9\xAB\x99", "Shift_JIS", rt::PercentSet::Unsafe,
         "%FB%FC"},
        {"EucJpIbmExtension", "\xE9\xAB\x99", "EUC-JP", rt::PercentSet::Unsafe, "%FC%E2"},
        {"EucJpBrokenBarLacking", "\xC2\xA6", "EUC-JP", rt::PercentSet::Unsafe, "%26%23166%3B"},
        {"Iso2022JpYenInRoman", "\xC2\xA5\\", "ISO-2022-JP", rt::PercentSet::Unsafe,
         "%1B(J\\%1B(B\\"},
        {"Iso2022JpReferenceInAscii", "\xE7\x94\xBB\xC3\xA9", "ISO-2022-JP", rt::PercentSet::Unsafe,
         "%1B$B2h%1B(B%26%23233%3B"},
        {"Windows1252", "\xE2\x80\xA0\xE6\x97\xA5", "windows-1252", rt::PercentSet::Unsafe,
         "%86%26%2326085%3B"},
        {"FormSpaceAndSigns", "a b&=", "Shift_JIS", rt::PercentSet::Form, "a+b%26%3D"},
        {"Utf8", "\xC3\xA9 ", "UTF-8", rt::PercentSet::Form, "%C3%A9+"},
        {"InvalidUtf8", "\xFF", "Shift_JIS", rt::PercentSet::Unsafe, "%26%2365533%3B"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(rt::PercentEncodeAfterEncoding(r.text, r.charset, r.set), r.want) << r.name;
}

} // namespace
