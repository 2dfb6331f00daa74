/*
 * Tests what ScriptClass offers to user scripts, partly by calling its static functions and partly
 * by running short scripts with a ScriptClass object as their context. Scripts go through runWith;
 * values pass in and out as S_ properties of the context or come back as printed text. Each test
 * that runs a script builds a ScriptTestEnvironment first, which also gives it the settings and
 * the logged error messages. Tables of cases drive the tests of paths, file names, encodings and
 * cookie bounds.
 */
#include "ScriptTestEnvironment.h"

#include "common/LogWindowFeed.h"
#include "extract/URLPath.h"
#include "runtime/ScriptHost.h"
#include "scripts/ScriptClass.h"
#include "scripts/ScriptText.h"
#include "settings/prefa.h"

#include <gtest/gtest.h>

namespace {

using scripts_test::ScriptTestEnvironment;

// Runs `source` with `context` and answers what it printed last; errors are
// kept for the test to look at.
struct Outcome {
    // Each Print replaces the one before, so a script that has several results to show joins them
    // into one string.
    std::string printed;
    // 0 when the script ran through, or caught its own exception.
    int error = 0;
    std::string message;
};
// The host lives for this one call and works on the caller's object, so what the script assigns to
// a property can be read from `context` afterwards. The callbacks write into `r` and have to be in
// place before Run.
Outcome runWith(ScriptClass& context, const std::string& source) {
    rt::ScriptHost host;
    Outcome r;
    host.Context = &context;
    host.Source = source;
    host.Print = [&](std::string t) {
        r.printed = t;
    };
    host.RuntimeError = [&](int, std::string m) {
        r.message = m;
    };
    // A script that does not compile reports here instead, so `message` tells why in either case.
    host.CompilerError = [&](int, int, std::string m) {
        r.message = m;
    };
    host.Run();
    r.error = host.ErrorNumber();
    return r;
}

// ------------------------------------------------------- MS_ConvertURLPath

struct PathCase {
    // Becomes part of the test's name, so it must be unique in its table and hold only letters,
    // digits and underscores. The same goes for the other tables.
    const char* name;
    const char* base;
    const char* link;
    const char* expected;
};

// Lets gtest print a failing case by its name rather than as raw bytes; the other case types have
// the same.
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

// The last part of the base's path is dropped before the link is applied: from /a/b/c.html,
// "../x.html" starts in /a/b/, goes up to /a/ and gives /a/x.html. Steps up beyond the root are
// ignored, so the host is never eaten.
const PathCase kPaths[] = {
    {"parent", "http://h/a/b/c.html", "../x.html", "http://h/a/x.html"},
    {"two_parents", "http://h/a/b/c.html", "../../x", "http://h/x"},
    {"more_parents_than_folders_keep_the_host", "http://h/a/b/c.html", "../../../x", "http://h/x"},
    {"root", "http://h/a/b/c.html", "/x", "http://h/x"},
    {"dot", "http://h/a/b/c.html", "./x", "http://h/a/b/x"},
    {"plain", "http://h/a/b/c.html", "x", "http://h/a/b/x"},
    {"absolute_any_case", "http://h/a/b/c.html", "HTTPS://o/y", "HTTPS://o/y"},
    // The extractor's resolution: the empty link is the page itself, and a
    // "/" in the base's query is no folder.
    {"empty_link_is_the_page", "http://h/a/b/c.html", "", "http://h/a/b/c.html"},
    {"base_without_path", "http://h", "x", "http://h/x"},
    {"https_base", "https://h:8443/d/p", "q?a=1", "https://h:8443/d/q?a=1"},
    {"slash_in_query_is_no_folder", "http://h/d/p?x=a/b", "y", "http://h/d/y"},
    {"port_and_user_kept", "http://u@h:81/a/b", "../c", "http://u@h:81/c"},
    {"other_host_same_scheme", "https://h/a/b", "//cdn/x.js", "https://cdn/x.js"},
    {"query_only", "http://h/a/b.html?p=1", "?p=2", "http://h/a/b.html?p=2"},
    {"dots_inside_the_link", "http://h/a/b/c.html", "x/../y/./z", "http://h/a/b/y/z"},
    {"other_scheme_unchanged", "http://h/a/", "mailto:a@h", "mailto:a@h"},
};

class ConvertURLPathTest : public ::testing::TestWithParam<PathCase> {};

// Each case goes through both entry points, so a change to one that the other does not follow
// fails here.
TEST_P(ConvertURLPathTest, Resolves) {
    const auto& c = GetParam();
    EXPECT_EQ(ScriptClass::ConvertURLPath(c.base, c.link), c.expected);
    // One resolver: the extractor resolves a link to the same URL.
    EXPECT_EQ(URLALL::MP_URLPath(c.base, c.link), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, ConvertURLPathTest, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- MS_FileName

struct NameCase {
    const char* name;
    // A std::string with its length, since some inputs hold a NUL byte, at which a plain C string
    // would end.
    std::string input;
    std::string expected;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

// Control characters go before the ends are trimmed, so "\x01 x \x02" gives "x". One leading dot
// goes, and slashes and colons become full-width characters: "../../etc/passwd" gives
// ".／..／etc／passwd". The limit is 250 bytes, never inside a character: 249 letters and a
// three-byte character (252 bytes) are cut to the 249 letters. If the cut falls right behind such
// a character, it goes as well: 247 + 3 + 1 bytes leave 247. Literals are split after a hex escape
// where the next letter would be read as another hex digit.
const NameCase kNames[] = {
    {"trim_colon_slash", " a:b/c ", "a：b／c"},
    {"one_leading_dot", ".profile", "profile"},
    {"only_one_dot_goes", "..a", ".a"},
    {"colon_before_dot_test", ":x", "：x"},
    {"dot_dot_is_no_name", "..", ""},
    {"three_dots_is_no_name", "...", ""},
    {"single_dot_is_no_name", ".", ""},
    {"slash_dot_dot", "../../etc/passwd", ".／..／etc／passwd"},
    {"control_characters_removed",
     std::string("a\x01"
                 "b\tc\r\nd\x7F"
                 "e",
                 11),
     "abcde"},
    {"nul_removed", std::string("a\0b", 3), "ab"},
    {"c1_control_removed",
     "a\xC2\x85"
     "b",
     "ab"},
    {"control_shields_no_space", "\x01 x \x02", "x"},
    {"backslash_is_an_ordinary_character", "a\\b", "a\\b"},
    {"300_letters_cut_to_250", std::string(300, 'a'), std::string(250, 'a')},
    {"exactly_250_bytes_kept", std::string(247, 'a') + "あ", std::string(247, 'a') + "あ"},
    {"cut_inside_a_character", std::string(249, 'a') + "あ", std::string(249, 'a')},
    {"cut_at_the_end_of_a_character", std::string(247, 'a') + "あb", std::string(247, 'a')},
    {"empty", "", ""},
};

class FileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNameTest, IsSafe) {
    EXPECT_EQ(ScriptClass::FileName(GetParam().input), GetParam().expected);
}

// The input goes in as a property and not as part of the source, so quotes, backslashes, line ends
// and NUL bytes need no escaping for the script.
TEST_P(FileNameTest, SameThroughTheScript) {
    ScriptTestEnvironment env;
    ScriptClass c;
    c.S_Container = GetParam().input;
    EXPECT_EQ(runWith(c, "S_Container = MS_FileName(S_Container);").error, 0);
    EXPECT_EQ(c.S_Container, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Names, FileNameTest, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ MS_MD5

TEST(ScriptClassTest, MD5IsUpperCaseHexOfTheBytes) {
    EXPECT_EQ(ScriptClass::MD5(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(ScriptClass::MD5("abc"), "900150983CD24FB0D6963F7D28E17F72");
    // The digest is that of the text's UTF-8 bytes; the Shift_JIS bytes of the same word, below,
    // give another.
    EXPECT_EQ(ScriptClass::MD5("日本"), "4DBED2E657457884E67137D3514119B3");
    // Bytes that are no UTF-8 are hashed as they are.
    EXPECT_EQ(ScriptClass::MD5("\x93\xFA\x96\x7B"), "E8E9A3A3FF486AD91BCC03BB0B3A53E4");
    ScriptTestEnvironment env;
    ScriptClass c;
    // The same four bytes, this time made inside the script: the equal digest shows that they pass
    // through a script string unharmed.
    EXPECT_EQ(runWith(c, "Print(MS_MD5(MS_DecodeURL('%93%FA%96%7B')));").printed,
              "E8E9A3A3FF486AD91BCC03BB0B3A53E4");
}

// --------------------------------------------------------------- encodings

struct EncodingCase {
    const char* name;
    const char* escaped; // the text's bytes, percent-encoded as MS_EncodeURL2 writes them
    // Handed to MS_ConvertEncoding as it stands; case does not matter, and for a name it does not
    // know the encoding is guessed from the bytes.
    const char* encoding;
    // The expected result in UTF-8.
    const char* text;
};

void PrintTo(const EncodingCase& c, std::ostream* os) {
    *os << c.name;
}

// Bytes that are letters stay unescaped, so a two-byte character can show as an escape and a
// letter: %83e is 0x83 0x65. In the UTF-16 row, %E5g%2C stands for E5 67 2C, and with the "e"
// before it the bytes 65 E5 67 2C are the two characters 日本, behind the byte order mark FE FF.
const EncodingCase kEncodings[] = {
    {"shift_jis", "%93%FA%96%7B%8C%EA%83e%83L%83X%83g", "ShiftJIS", "日本語テキスト"},
    {"shift_jis_any_case", "%82%A0", "shiftjis", "あ"},
    {"euc_jp", "%C6%FC%CB%DC%B8%EC", "EUC_JP", "日本語"},
    {"utf8", "%E6%97%A5%E6%9C%AC", "UTF8", "日本"},
    {"utf16_big_endian_with_mark", "%FE%FFe%E5g%2C", "UTF16", "日本"},
    {"unknown_name_guesses", "%93%FA%96%7B%8C%EA%82%C5%82%B7", "Latin9", "日本語です"},
};

class EncodingTest : public ::testing::TestWithParam<EncodingCase> {
protected:
    ScriptTestEnvironment env;
};

// Four string properties serve as plain channels here: S_Container and S_Referer carry the escaped
// bytes and the encoding's name in, S_FormText and S_outURL carry the two results out. `raw` holds
// bytes that are mostly no valid UTF-8, so both results depend on the script string keeping each
// of them.
TEST_P(EncodingTest, PercentDecodedBytesSurviveTheScriptAndConvert) {
    const auto& c = GetParam();
    ScriptClass context;
    context.S_Container = c.escaped;
    context.S_Referer = c.encoding;
    const Outcome r = runWith(context, "var raw = MS_DecodeURL(S_Container);\n"
                                       "S_FormText = MS_EncodeURL2(raw);\n"
                                       "S_outURL = MS_ConvertEncoding(raw, S_Referer);\n");
    ASSERT_EQ(r.error, 0) << r.message;
    // Round trip: the bytes come back out exactly.
    EXPECT_EQ(context.S_FormText, c.escaped);
    EXPECT_EQ(context.S_outURL, c.text);
}

INSTANTIATE_TEST_SUITE_P(Encodings, EncodingTest, ::testing::ValuesIn(kEncodings),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the Japanese encodings are converted to UTF-8. UTF-16 bytes come back untouched, mark
// included, unlike with MS_ConvertEncoding, which turns them into text.
TEST(ScriptClassTest, DefineEncodingReadsJapaneseAndLeavesOthers) {
    EXPECT_EQ(ScriptClass::DefineEncoding("\x82\xA0", "ShiftJIS"), "あ");
    EXPECT_EQ(ScriptClass::DefineEncoding("\xA4\xA2", "euc_jp"), "あ");
    EXPECT_EQ(ScriptClass::DefineEncoding("\xFE\xFF\x30\x42", "UTF16"), "\xFE\xFF\x30\x42");
    EXPECT_EQ(ScriptClass::DefineEncoding("あ", "UTF8"), "あ");
}

// Both names stand for the same encoding, so the same four bytes give the same two characters
// twice.
TEST(ScriptClassTest, InternetCharsetNamesConvert) {
    ScriptTestEnvironment env;
    ScriptClass c;
    c.S_Source = "\x82\xA0\x82\xA2";
    EXPECT_EQ(runWith(c, "Print(MS_ConvertInternetTextEncodingToUTF8(S_Source, 'Shift_JIS') + "
                         "MS_ConvertInternetTextEncodingToUTF8(S_Source, 'x-sjis'));")
                  .printed,
              "あいあい");
}

// Script strings are UTF-16, and bytes that are no valid UTF-8 must still come back exactly.
// Beside all 256 byte values, the list has a character beyond 16 bits, a sequence cut short, an
// encoded surrogate and an overlong form.
TEST(ScriptTextTest, EveryByteSurvivesTheCrossing) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    for (const std::string& s : {all, std::string("日本\xF0\x9F\x98\x80"), std::string("\xE3\x81"),
                                 std::string("\xED\xA0\x80"), std::string("\xC0\xAF")})
        EXPECT_EQ(ScriptText::FromScript(ScriptText::ToScript(s)), s);
    // Valid text crosses as its ordinary characters, not as single bytes, so scripts can search
    // and compare it.
    EXPECT_EQ(ScriptText::ToScript("日本"), QString::fromUtf8("日本"));
    // A lone surrogate from a script has no UTF-8 form and becomes U+FFFD. The bytes ED A0 80
    // above therefore cannot cross as U+D800, or they would not come back.
    EXPECT_EQ(ScriptText::FromScript(QString(QChar(0xD800))), "\xEF\xBF\xBD");
}

// ----------------------------------------------------------- field functions

TEST(ScriptClassTest, ByteFieldsAndCoders) {
    ScriptTestEnvironment env;
    ScriptClass c;
    const Outcome r =
        runWith(c, "Print([MS_NthFieldB('a,b,,c', ',', 2), MS_NthFieldB('a,b', ',', 5),\n"
                   "  MS_CountFieldsB('a,b,,c', ','), MS_NthFieldB('x::y', '::', 2),\n"
                   "  MS_EncodeURL3('a b*'), MS_DecodeURL2('a+b%41'),\n"
                   "  MS_DecodeEscapeHTML('&lt;&amp;&#x41;'), MS_EncodeURL('http://h/a b')\n"
                   "].join('|'));");
    ASSERT_EQ(r.error, 0) << r.message;
    EXPECT_EQ(r.printed, "b||4|y|a+b*|a bA|<&A|http://h/a%20b");
}

// The title's text goes with the head, and the html tag that is never closed is dropped like any
// single tag.
TEST(ScriptClassTest, HTMLtoTextThroughTheScript) {
    ScriptTestEnvironment env;
    ScriptClass c;
    c.S_Source = "<html><head><title>t</title></head><body><p>a b</p></body>";
    EXPECT_EQ(runWith(c, "Print(MS_HTMLtoText(S_Source));").printed, "ab");
}

// --------------------------------------------------------------- properties

TEST(ScriptClassTest, PropertiesAreGlobalsInBothDirections) {
    ScriptTestEnvironment env;
    ScriptClass c;
    c.S_OriginalURL = "http://h/o";
    c.S_WindowCookie = {"a", "b"};
    const Outcome r =
        runWith(c, "S_ScriptCheck = true; S_SplitNo = 3.9; S_DownloadInterval = -1e30;\n"
                   "S_SplitDownload = '2'; S_HeaderCheck = 1; S_DebugSource = true;\n"
                   "S_Container = S_OriginalURL + '|' + S_WindowCookie.length;\n"
                   "S_DownloadFileName = 'a\\rb'; S_WindowCookie = ['x'];\n"
                   "Print(typeof S_ZeroCheck + typeof S_SplitNo + typeof S_Source);");
    ASSERT_EQ(r.error, 0) << r.message;
    EXPECT_EQ(r.printed, "booleannumberstring");
    EXPECT_TRUE(c.S_ScriptCheck);
    EXPECT_EQ(c.S_SplitNo, 3);
    EXPECT_EQ(c.S_DownloadInterval, INT32_MIN);
    EXPECT_EQ(c.S_SplitDownload, 2);
    EXPECT_TRUE(c.S_HeaderCheck);
    EXPECT_TRUE(c.S_DebugSource);
    EXPECT_EQ(c.S_Container, "http://h/o|2");
    EXPECT_EQ(c.S_DownloadFileName, "a\rb");
    EXPECT_EQ(c.S_WindowCookie, std::vector<std::string>{"x"});
}

// ------------------------------------------------------------ window cookies

TEST(WindowCookieTest, ANewObjectHasAnEmptyList) {
    ScriptTestEnvironment env;
    ScriptClass c;
    const Outcome r =
        runWith(c, "MS_WindowCookieRemove(0);\n"
                   "Print(MS_WindowCookieUbound() + '[' + MS_WindowCookie(0) + ']');");
    ASSERT_EQ(r.error, 0) << r.message;
    EXPECT_EQ(r.printed, "-1[]");
}

// Step by step: 'a' is appended and read back with the bound 0, giving "a0"; Redim(2) makes 2 the
// last index, so there are three entries and `s` is "a02". Writing 'c' at 2 and removing entry 1
// leaves a and c. Removing entry 9 does nothing, and reading entry 7 adds an empty string.
TEST(WindowCookieTest, AppendRedimWriteRemove) {
    ScriptTestEnvironment env;
    ScriptClass c;
    const Outcome r = runWith(c, "MS_WindowCookieAppend('a');\n"
                                 "var s = MS_WindowCookie(0) + MS_WindowCookieUbound();\n"
                                 "MS_WindowCookieRedim(2); s += MS_WindowCookieUbound();\n"
                                 "MS_WindowCookie(2, 'c'); MS_WindowCookieRemove(1);\n"
                                 "MS_WindowCookieRemove(9); s += MS_WindowCookie(7);\n"
                                 "Print(s);");
    ASSERT_EQ(r.error, 0) << r.message;
    EXPECT_EQ(r.printed, "a02");
    EXPECT_EQ(c.S_WindowCookie, (std::vector<std::string>{"a", "c"}));
}

struct BoundsCase {
    const char* name;
    // Put into the script as a statement of its own, between two prints.
    const char* call;
};

void PrintTo(const BoundsCase& c, std::ostream* os) {
    *os << c.name;
}

// The list has one entry when these run, so index 1 is the first past the end. Writing there
// throws, although reading there would give an empty string. A new size may be as low as -1, the
// empty list, but not -2.
const BoundsCase kBounds[] = {
    {"read_below_zero", "MS_WindowCookie(-1)"},
    {"write_below_zero", "MS_WindowCookie(-1, 'x')"},
    {"write_past_the_end", "MS_WindowCookie(1, 'x')"},
    {"remove_below_zero", "MS_WindowCookieRemove(-1)"},
    {"redim_below_minus_one", "MS_WindowCookieRedim(-2)"},
    {"redim_huge", "MS_WindowCookieRedim(1e12)"},
    {"index_not_a_number", "MS_WindowCookie(NaN, 'x')"},
};

class WindowCookieBoundsTest : public ::testing::TestWithParam<BoundsCase> {};

// "before" as the last thing printed shows that the script stopped at the call; the list must
// still have its one entry, so the index is checked ahead of any change.
TEST_P(WindowCookieBoundsTest, ThrowsIntoTheScriptAndTouchesNothing) {
    ScriptTestEnvironment env;
    ScriptClass c;
    c.S_WindowCookie = {"only"};
    const Outcome r =
        runWith(c, std::string("Print('before');\n") + GetParam().call + ";\nPrint('after');");
    EXPECT_EQ(r.error, rt::ScriptHost::OtherError);
    EXPECT_NE(r.message.find("OutOfBounds"), std::string::npos) << r.message;
    EXPECT_EQ(r.printed, "before");
    EXPECT_EQ(c.S_WindowCookie, std::vector<std::string>{"only"});
}

// The range error is an ordinary exception to the script: once caught, the run counts as free of
// errors.
TEST(WindowCookieTest, AScriptCanCatchTheRangeError) {
    ScriptTestEnvironment env;
    ScriptClass c;
    const Outcome r = runWith(c, "try { MS_WindowCookie(5, 'x'); } catch (e) { Print('caught'); }");
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.printed, "caught");
}

INSTANTIATE_TEST_SUITE_P(Bounds, WindowCookieBoundsTest, ::testing::ValuesIn(kBounds),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- debug logs

class FeedSpy : public LogWindowFeed {
public:
    void AppendErrorLine(const std::string&) override {}
    void MP_LogList(const std::string&, const std::string&, const std::string&, const std::string&,
                    const std::string&) override {}
    void ScrollHistoryToEnd() override {}
    // The only call that is recorded; the rest of the interface is there to make the class
    // complete.
    void MP_print(const std::string& text) override { printed.push_back(text); }
    std::vector<std::string> printed;
};

// Three runs, of which only the last has both the debug setting and the log window flag on; each
// of the others lacks one of the two, so neither condition alone may let a line through.
TEST(ScriptClassTest, DebugLogOnlyWithDebugOnAndTheLogWindowOpen) {
    ScriptTestEnvironment env;
    FeedSpy feed;
    LogModule::SetLogWindow(&feed);
    // The flag is a global that outlasts this test, so its value is put back below.
    const bool savedFlag = myglobal::g_LogwindowCheck;
    ScriptClass c;
    env.pref->Debug = 1;
    myglobal::g_LogwindowCheck = false;
    runWith(c, "MS_DebugLog('closed');");
    env.pref->Debug = 0;
    myglobal::g_LogwindowCheck = true;
    runWith(c, "MS_DebugLog('off');");
    env.pref->Debug = 1;
    runWith(c, "MS_DebugLog('shown');");
    myglobal::g_LogwindowCheck = savedFlag;
    // The feed is a local object and must not stay registered once the test returns.
    LogModule::SetLogWindow(nullptr);
    // Heading and text arrive in a single call, each ended by a carriage return.
    EXPECT_EQ(feed.printed,
              std::vector<std::string>{"---DebugLog-----------------------------------\rshown\r"});
}

// The first run relies on a new environment having Debug off. The line goes to the error messages,
// with no log window needed.
TEST(ScriptClassTest, ScriptErrorLogOnlyWithDebugOn) {
    ScriptTestEnvironment env;
    ScriptClass c;
    runWith(c, "MS_ScriptErrorLog('off');");
    env.pref->Debug = 1;
    runWith(c, "MS_ScriptErrorLog('on');");
    EXPECT_EQ(ScriptTestEnvironment::ErrorMessages(),
              std::vector<std::string>{"ScriptErrorLog - on"});
}

} // namespace
