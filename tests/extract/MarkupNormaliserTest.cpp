/*
 * Checks the functions that rewrite a page's markup and the one that reads the body's background
 * from it. The rewrites run on fixed examples and then on random bytes, where input and output are
 * compared position by position. The background reader gets whole pages, and its results are
 * compared with a table.
 */
#include "extract/MarkupNormaliser.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

namespace {

using Normaliser = std::function<std::string(std::string)>;

struct RewriteCase {
    const char* name;
    Normaliser fn;
    const char* input;
    const char* expected;
};

// Only the matched word changes: FRAMESET becomes frameSET, and a BR followed by a slash or a
// space stays as written. HREF needs no word boundary, as the row with Japanese characters on both
// sides shows.
const RewriteCase kRewriteCases[] = {
    {"SrcAnyCase", URLALL::MP_RegEX_src, "<IMG SRC=x> Src sRc /SRC/a",
     "<IMG src=x> src src /src/a"},
    {"HrefAnyCase", URLALL::MP_RegEX_href, "<A HREF=x HrEf=y>", "<A href=x href=y>"},
    {"FrameAnyCase", URLALL::MP_RegEX_frame, "<FRAMESET><Frame>", "<frameSET><frame>"},
    {"BreakAndScript", URLALL::MP_RegEX_BR, "a<BR>b<Br>JavaScript:x JAVASCRIPT:y",
     "a<br>b<br>javascript:x javascript:y"},
    {"BreakWithSlashOrSpaceKept", URLALL::MP_RegEX_BR, "<BR/><BR >", "<BR/><BR >"},
    {"SingleQuotes", URLALL::MP_RegEX_SingleQ, "it's 'x'", "it\"s \"x\""},
    {"SchemesOnly", URLALL::MP_RegEX_http, "HTTP://A/B HTTPS://C FTP://D Mailto:E MAILTO:F",
     "http://A/B https://C ftp://D mailto:E mailto:F"},
    {"EmptyText", URLALL::MP_RegEX_src, "", ""},
    {"MultibyteUntouched", URLALL::MP_RegEX_href, "日本HREF語", "日本href語"},
};

class NormaliserRewrite : public testing::TestWithParam<RewriteCase> {};

TEST_P(NormaliserRewrite, RewritesEverySpelling) {
    EXPECT_EQ(GetParam().fn(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NormaliserRewrite, testing::ValuesIn(kRewriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every position of the rewritten text holds the same byte as the input, or
// the same letter in lower case, or a double quote for a single one: a
// position found in the rewritten text is the position in the page.
TEST(NormaliserLength, KeepsEveryByteInPlace) {
    const Normaliser all[] = {URLALL::MP_RegEX_src,     URLALL::MP_RegEX_href,
                              URLALL::MP_RegEX_frame,   URLALL::MP_RegEX_BR,
                              URLALL::MP_RegEX_SingleQ, URLALL::MP_RegEX_http};
    // The fixed seed and plain remainders give the same inputs on every run, so a failing round
    // can be repeated.
    std::mt19937 random(20240601);
    // Holds the letters of the rewritten words in both cases, plus the bytes of a Japanese
    // character. Bytes are drawn singly, so broken multibyte sequences come up as well.
    const std::string alphabet = "SRCHEFAMBJVPTOLIsrchefambjvptoli<>:/' \"\xe6\x97\xa5\x80\xff";
    for (int round = 0; round < 200; ++round) {
        std::string input;
        const int length = static_cast<int>(random() % 300);
        for (int i = 0; i < length; ++i)
            input += alphabet[random() % alphabet.size()];
        for (const Normaliser& fn : all) {
            const std::string out = fn(input);
            ASSERT_EQ(out.size(), input.size());
            for (std::size_t i = 0; i < input.size(); ++i) {
                const char a = input[i];
                const char b = out[i];
                const bool same = a == b;
                // In ASCII a small letter lies 32 above its capital: 'A' is 65, 'a' is 97.
                const bool lowered = a >= 'A' && a <= 'Z' && b == a + 32;
                const bool quote = a == '\'' && b == '"';
                ASSERT_TRUE(same || lowered || quote) << "round " << round << " byte " << i;
            }
        }
    }
}

struct BackgroundCase {
    const char* name;
    std::string page;
    const char* expected;
};

// An empty result covers a missing attribute, an empty one and a missing body tag alike. In
// FirstBackgroundWordCounts the first "background" stands inside the style value, so what follows
// it up to the quote, "-color:red", is returned. Without a closing quote the value ends where the
// tag does.
const BackgroundCase kBackgroundCases[] = {
    {"DoubleQuoted", R"(<body bgcolor="#fff" background="img/bg.gif">)", "img/bg.gif"},
    {"SingleQuoted", R"(<body background='img/bg.gif'>)", "img/bg.gif"},
    {"UnquotedSpacedEquals", R"(<body background = bg.gif text=black>)", "bg.gif"},
    {"QuotedWithSpace", R"(<body background="my bg.gif">)", "my bg.gif"},
    {"EmptyQuoted", R"(<body background="">)", ""},
    {"NoBackground", R"(<body bgcolor="red">)", ""},
    {"NoBody", R"(<html><p background="x.gif"></p>)", ""},
    {"AfterLongHead", std::string(5000, 'x') + R"(<body background="a.gif">)", "a.gif"},
    {"FirstBackgroundWordCounts", R"(<body style="background-color:red" background="a.gif">)",
     "-color:red"},
    {"MissingClosingQuote", R"(<body background="a.gif>)", "a.gif"},
    {"RelativeKept", R"(<body background="../img/a.gif">)", "../img/a.gif"},
    {"CapitalsKeptAsWritten", R"(<BODY BackGround="Img/BODY.gif">)", "Img/BODY.gif"},
    {"ApostropheInsideDoubleQuotes", R"(<body background="it's.gif">)", "it's.gif"},
    {"BeyondTagLimit", "<body " + std::string(1000, ' ') + R"(background="a.gif">)", ""},
    {"OnlyFirstBody", R"(<body><body background="a.gif">)", ""},
};

class BackgroundReader : public testing::TestWithParam<BackgroundCase> {};

TEST_P(BackgroundReader, ReadsTheBodyBackground) {
    // The tag is passed in lower case and without its closing bracket, so it fits a body tag with
    // attributes; a page that writes it in capitals matches too.
    EXPECT_EQ(URLALL::MP_TokushuLink_Background(GetParam().page, "<body"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BackgroundReader, testing::ValuesIn(kBackgroundCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
