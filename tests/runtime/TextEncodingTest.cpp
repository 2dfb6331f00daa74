/*
 * Checks conversion between UTF-8 and other charsets, mostly Japanese ones: decoding, encoding,
 * guessing a charset, normalising its label and validating UTF-8. Whole-text checks load files
 * through sample() and compare bytes exactly, with kSamples pairing an encoded file with the UTF-8
 * text it must give. Edge cases use short literals, often in row tables whose name or label is
 * printed on failure so that the broken row can be found. The tests share only constant data, so
 * their order does not matter.
 */
#include "runtime/TextEncoding.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

// Samples made once with iconv (see tests/data/encodings/README.md). "mixed"
// holds kanji, hiragana, katakana, half-width katakana, ASCII and the CP932
// vendor characters ① and 髙; "plain" leaves out what ISO-2022-JP cannot
// hold.
std::string sample(const std::string& name) {
    // Binary mode keeps line endings and high bytes as stored, which the byte-for-byte comparisons
    // need.
    std::ifstream in(std::string(BM_TEST_DATA_DIR) + "/encodings/" + name, std::ios::binary);
    // ASSERT_TRUE would not compile in a function that returns a value. A missing file is reported
    // by name, then reads as an empty string and the caller carries on.
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Sample {
    const char* file;
    // Serves both as the label given to ToUTF8 and as the exact answer wanted from GuessEncoding,
    // so a new row needs the canonical spelling.
    const char* charset;
    // In the UTF-8 rows this is the input file itself, so decoding must return it unchanged. Such
    // a sample cannot start with a byte order mark, because ToUTF8 drops it.
    const char* utf8File;
};

const Sample kSamples[] = {
    {"mixed.utf8.txt", "UTF-8", "mixed.utf8.txt"},
    {"mixed.sjis.txt", "Shift_JIS", "mixed.utf8.txt"},
    {"mixed.eucjp.txt", "EUC-JP", "mixed.utf8.txt"},
    {"plain.utf8.txt", "UTF-8", "plain.utf8.txt"},
    {"plain.sjis.txt", "Shift_JIS", "plain.utf8.txt"},
    {"plain.eucjp.txt", "EUC-JP", "plain.utf8.txt"},
    {"plain.iso2022jp.txt", "ISO-2022-JP", "plain.utf8.txt"},
};

TEST(TextEncoding, EverySampleReadsAsTheSameUtf8) {
    for (const Sample& s : kSamples) {
        const std::string bytes = sample(s.file);
        const std::string want = sample(s.utf8File);
        EXPECT_EQ(rt::ToUTF8(bytes, s.charset), want) << s.file;
        EXPECT_EQ(rt::GuessEncoding(bytes), s.charset) << s.file;
        EXPECT_EQ(rt::ConvertToUTF8(bytes), want) << s.file;
    }
}

TEST(TextEncoding, AGuessSurvivesATextCutInsideItsLastCharacter) {
    for (const Sample& s : kSamples) {
        const std::string bytes = sample(s.file);
        // Cut inside the full-width closing parenthesis that ends each line.
        const std::string cut = bytes.substr(0, bytes.size() - 3);
        // Text in this encoding can end in an escape sequence, so a fixed cut at the end need not
        // fall inside a character.
        if (std::string(s.charset) == "ISO-2022-JP")
            continue;
        EXPECT_EQ(rt::GuessEncoding(cut), s.charset) << s.file;
    }
}

TEST(TextEncoding, ADeclaredCharsetWinsOverTheGuess) {
    const std::string sjis = sample("plain.sjis.txt");
    const std::string utf8 = sample("plain.utf8.txt");
    const std::string asEuc = rt::ToUTF8(sjis, "EUC-JP");
    EXPECT_NE(asEuc, utf8);
    EXPECT_EQ(asEuc.find("ダウンロード"), std::string::npos);
    // U+FFFD in the result shows that the wrong label was obeyed and not quietly corrected by a
    // guess.
    EXPECT_NE(asEuc.find("\xEF\xBF\xBD"), std::string::npos);
    // A single-byte charset turns the three UTF-8 bytes of a kana into three unrelated characters,
    // so the word cannot be found.
    EXPECT_EQ(rt::ToUTF8(utf8, "iso-8859-1").find("ダウンロード"), std::string::npos);
    // No charset, or one that nobody knows, falls back to the guess.
    EXPECT_EQ(rt::ToUTF8(sjis, ""), utf8);
    EXPECT_EQ(rt::ToUTF8(sjis, "x-no-such-charset"), utf8);
}

// Case, outer spaces and quotes do not matter. An empty label stays empty, and KOI8-R comes back
// as it is.
TEST(TextEncoding, CharsetLabelsAsPagesWriteThem) {
    const struct {
        const char* label;
        const char* canonical;
    } rows[] = {
        {"Shift_JIS", "Shift_JIS"},
        {"shift-jis", "Shift_JIS"},
        {"x-sjis", "Shift_JIS"},
        {"SJIS", "Shift_JIS"},
        {"windows-31j", "Shift_JIS"},
        {"CP932", "Shift_JIS"},
        {" \"Shift_JIS\" ", "Shift_JIS"},
        {"euc-jp", "EUC-JP"},
        {"x-euc-jp", "EUC-JP"},
        {"ISO-2022-JP", "ISO-2022-JP"},
        {"csISO2022JP", "ISO-2022-JP"},
        {"utf8", "UTF-8"},
        {"UTF-8", "UTF-8"},
        {"UTF-16", "UTF-16"},
        {"utf-16le", "UTF-16LE"},
        {"iso-8859-1", "windows-1252"},
        {"us-ascii", "windows-1252"},
        {"", ""},
        {"KOI8-R", "KOI8-R"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(rt::CanonicalCharset(r.label), r.canonical) << r.label;
    const std::string sjis = sample("mixed.sjis.txt");
    const std::string utf8 = sample("mixed.utf8.txt");
    for (const char* label : {"shift-jis", "x-sjis", "sjis", "windows-31j", "cp932", "MS_Kanji"})
        EXPECT_EQ(rt::ToUTF8(sjis, label), utf8) << label;
}

// Only the offending byte is replaced and reading resumes right after it: in "a\xC3(b" the C3
// lacks its continuation byte, so it becomes U+FFFD while "(" survives.
TEST(TextEncoding, InvalidSequencesBecomeReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        const char* name;
        // Literals are split before a "b" because it is a hex digit and would otherwise be taken
        // into the \x escape.
        std::string bytes;
        const char* charset;
        std::string want;
    } rows[] = {
        {"UTF-8 bad byte", "a\xC3(b", "UTF-8", "a" + fffd + "(b"},
        {"UTF-8 byte order mark dropped", "\xEF\xBB\xBFok", "UTF-8", "ok"},
        {"Shift_JIS bad byte",
         "a\xFF"
         "b",
         "Shift_JIS", "a" + fffd + "b"},
        {"Shift_JIS cut at the end", "a\x82", "Shift_JIS", "a" + fffd},
        {"EUC-JP bad trail byte",
         "\xA4"
         "b",
         "EUC-JP", fffd + "b"},
        {"ISO-2022-JP cut pair", "\x1B$B\x24\x22\x24", "ISO-2022-JP", "あ" + fffd},
        {"ISO-2022-JP eight-bit byte",
         "a\xA4"
         "b",
         "ISO-2022-JP", "a" + fffd + "b"},
        {"ISO-2022-JP unknown escape", "a\x1B[0mb", "ISO-2022-JP", "a" + fffd + "[0mb"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(rt::ToUTF8(r.bytes, r.charset), r.want) << r.name;
}

TEST(TextEncoding, IsoJapaneseExtensionsThatPagesAndMailUse) {
    // Half-width katakana by ESC ( I and by SO/SI, NEC row 13 under ESC $ B,
    // JIS X 0212 and JIS-Roman, which keeps "~" for links.
    EXPECT_EQ(rt::ToUTF8("\x1B(I\x31\x32\x1B(B!", "ISO-2022-JP"), "ｱｲ!");
    EXPECT_EQ(rt::ToUTF8("a\x0E\x31\x0F"
                         "b",
                         "ISO-2022-JP"),
              "aｱb");
    // Row 13 follows from 0x2D - 0x20 and cell 1 from 0x21 - 0x20, which is ①.
    EXPECT_EQ(rt::ToUTF8("\x1B$B\x2D\x21\x1B(J~\x1B(B", "ISO-2022-JP"), "①~");
    EXPECT_EQ(rt::GuessEncoding("\x1B$B\x24\x22\x1B(B"), "ISO-2022-JP");
}

TEST(TextEncoding, GuessesOnTextsWithoutJapanese) {
    EXPECT_EQ(rt::GuessEncoding(""), "UTF-8");
    EXPECT_EQ(rt::GuessEncoding("plain ASCII\r\n"), "UTF-8");
    // An ESC alone must not suggest ISO-2022-JP: terminal colour codes use it too.
    EXPECT_EQ(rt::GuessEncoding("\x1B[1mbold\x1B[0m"), "UTF-8");
    // The explicit length keeps the NUL byte, where a plain C string would end.
    EXPECT_EQ(rt::GuessEncoding(std::string("\xFF\xFE"
                                            "A\0",
                                            4)),
              "UTF-16");
    // The mark FF FE selects little-endian order and is not part of the result.
    EXPECT_EQ(rt::ToUTF8(std::string("\xFF\xFE"
                                     "A\0",
                                     4),
                         "UTF-16"),
              "A");
    EXPECT_EQ(rt::ToUTF8(std::string("\0A", 2), "UTF-16BE"), "A");
    // Half-width katakana alone read as well as Shift_JIS as EUC-JP kanji;
    // the tie goes to Shift_JIS, the more common of the two.
    EXPECT_EQ(rt::GuessEncoding("\xB1\xB2\xB3\xB4"), "Shift_JIS");
}

TEST(TextEncoding, FromUtf8WritesWhatThePageSent) {
    const std::string mixed = sample("mixed.utf8.txt");
    const std::string plain = sample("plain.utf8.txt");
    EXPECT_EQ(rt::FromUTF8(mixed, "Shift_JIS"), sample("mixed.sjis.txt"));
    EXPECT_EQ(rt::FromUTF8(mixed, "EUC-JP"), sample("mixed.eucjp.txt"));
    EXPECT_EQ(rt::FromUTF8(plain, "ISO-2022-JP"), sample("plain.iso2022jp.txt"));
    // The mixed text has no ISO-2022-JP sample, so this checks only that the decoder reads back
    // what the encoder wrote, not the exact bytes.
    EXPECT_EQ(rt::ToUTF8(rt::FromUTF8(mixed, "ISO-2022-JP"), "ISO-2022-JP"), mixed);
    EXPECT_EQ(rt::FromUTF8(mixed, "utf-8"), mixed);
    // The JIS wave dash typed on Linux goes out as the CP932 one.
    EXPECT_EQ(rt::FromUTF8("〜", "Shift_JIS"), "\x81\x60");
    // A character the charset lacks becomes a decimal character reference: U+1F600 is 128512.
    EXPECT_EQ(rt::FromUTF8("a😀b", "Shift_JIS"), "a&#128512;b");
    // A byte that is not valid UTF-8 has no code point to refer to, so it becomes "?".
    EXPECT_EQ(rt::FromUTF8("a\xFF"
                           "b",
                           "EUC-JP"),
              "a?b");
    // U+20AC goes out low byte first, with no byte order mark.
    EXPECT_EQ(rt::FromUTF8("€", "UTF-16LE"), "\xAC\x20");
}

// Well-formed bit patterns can still be invalid: C0 AF is "/" in two bytes, ED A0 80 is the
// surrogate U+D800, and F4 90 80 80 is 0x110000, one past the last code point.
TEST(TextEncoding, Utf8Validity) {
    const struct {
        const char* name;
        std::string bytes;
        bool valid;
    } rows[] = {
        {"empty", "", true},
        {"ASCII", "abc", true},
        {"Japanese", "日本語", true},
        {"four bytes", "😀", true},
        {"overlong", "\xC0\xAF", false},
        {"three-byte overlong", "\xE0\x80\xAF", false},
        {"four-byte overlong", "\xF0\x8F\xBF\xBF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"cut short", "\xE6\x97", false},
        {"lone continuation", "\x97", false},
        {"Shift_JIS", "\x82\xA0", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(rt::IsValidUTF8(r.bytes), r.valid) << r.name;
}

} // namespace
