/*
 * Feeds short HTML pages to the link scanner and checks the values it passes to a callback, the
 * base address it works out and how it reports progress and obeys a stop. Most pages sit in
 * tables, one for each kind of scan, and two helpers collect the callback's values in the order
 * they arrive. A scan takes an ExtractRun, which carries the progress callbacks and the stop
 * request, so the later tests set callbacks on the run before they start the scan.
 */
#include "extract/LinkScanner.h"
#include "extract/ExtractRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Values = std::vector<std::string>;

// Gathers what one attribute scan hands out; marker names the attribute, such as href or src. The
// run gets no progress callbacks here, so a scan has to work without them. The result of the call
// is not used; the progress and stop tests check it.
Values scanAttributes(const std::string& page, const char* marker) {
    URLALL::ExtractRun run;
    URLALL::LinkScanner scanner(page);
    Values values;
    scanner.ScanAttributes(
        marker, run, [&](const std::string& v) { values.push_back(v); }, true);
    return values;
}

// Takes no marker, since the frame scan looks for src by itself.
Values scanFrames(const std::string& page) {
    URLALL::ExtractRun run;
    URLALL::LinkScanner scanner(page);
    Values values;
    scanner.ScanFrames(run, [&](const std::string& v) { values.push_back(v); });
    return values;
}

// expected lists the values in page order, and an empty list means that the callback must not be
// called.
struct ScanCase {
    const char* name;
    const char* page;
    Values expected;
};

// A quoted value runs to its own kind of quote and may hold spaces or a greater-than sign; an
// unquoted one ends at the first of these, so my file.html gives my. If the closing quote is
// missing, the value ends with the tag and the next link is still found. Entities are decoded
// before the script test: &#106; is j, so that link is dropped, while an unquoted javascript value
// is kept as a word. Pages that contain a parenthesis followed by a double quote need the R"~(
// delimiter, as that pair would end the plain form.
const ScanCase kHrefCases[] = {
    {"QuotedThenTarget", R"(<a href="a.html" target="_blank">)", {"a.html"}},
    {"UnquotedThenQuotedTarget", R"(<a href=a.html target="_blank">)", {"a.html"}},
    {"UnquotedThenUnquotedTarget", R"(<a href=a.html target=_top>)", {"a.html"}},
    {"CapitalsAndSpacedEquals", R"(<A HREF = "a.html">)", {"a.html"}},
    {"SingleQuoted", R"(<a href='a.html'>)", {"a.html"}},
    {"UnquotedThenTitle", R"(<a href=a.html title="Hello">)", {"a.html"}},
    {"UnquotedLoneSlash", R"(<a href=/>)", {"/"}},
    {"QuotedLoneSlash", R"(<a href="/">)", {"/"}},
    {"DirectlyClosedNoLink", R"(<a href>x</a>)", {}},
    {"HreflangIsAnotherAttribute", R"(<link hreflang="ja" href="s.css">)", {"s.css"}},
    {"HrefInAnotherValue", R"(<a class="btn-href" title="the href" href="r.html">)", {"r.html"}},
    {"FirstOfTwoHrefs", R"(<a href="1.html" href="2.html">)", {"1.html"}},
    {"NoSpaceAfterQuotedValue", R"(<a class="c"href="n.html">)", {"n.html"}},
    {"EntitiesDecoded", R"(<a href="a.cgi?x=1&amp;y=2&#038;z=3">)", {"a.cgi?x=1&y=2&z=3"}},
    {"NameBeforeEqualsKept", R"(<a href="a.cgi?x=1&copy=2">)", {"a.cgi?x=1&copy=2"}},
    {"EntityWrittenScriptNoLink", R"~(<a href="&#106;avascript:go()">)~", {}},
    {"CommentedOutLinkKept",
     R"(<!-- <a href="old.html"> --><a href="new.html">)",
     {"old.html", "new.html"}},
    {"LinkAScriptWritesKept",
     R"(<script>s = '<a href="js.html">';</script><a href="b.html">)",
     {"js.html", "b.html"}},
    {"QuotedScriptNoLink", R"~(<a href="JavaScript:open('x.html')">)~", {}},
    {"SingleQuotedScriptNoLink", R"(<a href='javascript:go("a.html")'>)", {}},
    {"UnquotedScriptIsAWord", R"(<a href=javascript:go()>)", {"javascript:go()"}},
    {"ApostropheInPathKept", R"(<a href="/it's/d.html">)", {"/it's/d.html"}},
    {"MarkerWordsInPathKept", R"(<a href="/SRC/HREF/FRAME.html">)", {"/SRC/HREF/FRAME.html"}},
    {"QuotedValueMissingCloseEndsAtTag",
     R"(<a href="a.html><a href="b.html">)",
     {"a.html", "b.html"}},
    {"QuotedKeepsInnerSpace", R"(<a href="my file.html">)", {"my file.html"}},
    {"UnquotedEndsAtSpace", R"(<a href=my file.html>)", {"my"}},
    {"QuotedKeepsGreaterThan", R"(<a href="a>b.html">)", {"a>b.html"}},
    {"MissingClosingQuote", R"(<a href="a.html>)", {"a.html"}},
    {"TitleNeverClosedReadOn", R"(<title>Page <a href="a.html">)", {"a.html"}},
    {"TagCutByTheEndOfThePage", R"(<a href="a.html"><a href="b.ht)", {"a.html"}},
    {"Trimmed", R"(<a href=" a.html ">)", {"a.html"}},
    {"Multibyte", R"(<a href="画像/写真.jpg">日本語</a>)", {"画像/写真.jpg"}},
    {"HrefInTextNoLink", R"(<p>the HREF word "here"</p>)", {}},
};

class HrefScan : public testing::TestWithParam<ScanCase> {};

TEST_P(HrefScan, TakesTheValue) {
    // The page is turned into a temporary string that lives until the whole comparison is done, so
    // it outlasts the scanner in the helper.
    EXPECT_EQ(scanAttributes(GetParam().page, "href"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, HrefScan, testing::ValuesIn(kHrefCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The scan is not tied to frame tags: the src of an img counts as well, but srcset and the bare
// word in text do not. Blanks after the equals sign are skipped and the next blank ends an
// unquoted value, so "src= a b" gives a. A page that ends right after the equals sign or the
// opening quote gives nothing.
const ScanCase kFrameCases[] = {
    {"CapitalsCutFromPage", R"(<FRAME SRC="Main.HTML">)", {"Main.HTML"}},
    {"SrcInsideValueGivesOne", R"(<frame src="/src/top.html">)", {"/src/top.html"}},
    {"SingleQuoted", R"(<frame src='a.html'>)", {"a.html"}},
    {"ApostropheInsideDoubleQuotes", R"(<frame src="it's.html">)", {"it's.html"}},
    {"EndsAfterEquals", R"(<frame src=)", {}},
    {"EndsAfterEqualsAndQuote", R"(<frame src=")", {}},
    {"NoSrc", R"(<frameset></frameset>)", {}},
    {"CommaKept", R"(<frame src=,x>)", {",x"}},
    {"MultibyteKept", R"(<frame src=a日本.html>)", {"a日本.html"}},
    {"EverySrcAttributeCounts",
     R"(<frame src="a.html"><img SRC="b.gif"> srcset <img srcset="c.gif 2x">)",
     {"a.html", "b.gif"}},
    {"EntitiesDecoded", R"(<frame src="m.cgi?a=1&amp;b=2">)", {"m.cgi?a=1&b=2"}},
    {"SpaceEnds", R"(<frame src= a b>)", {"a"}},
};

class FrameScan : public testing::TestWithParam<ScanCase> {};

TEST_P(FrameScan, TakesTheRunAfterSrc) {
    EXPECT_EQ(scanFrames(GetParam().page), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameScan, testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain src wins over a late-loading attribute even when it comes second, so dot.gif is taken
// and big.jpg is not. data-src counts when the tag has no src, whereas xsrc is a different name.
// The marker inside a value, as in alt="src=x" or /src/main.js, starts no new match.
const ScanCase kSrcCases[] = {
    {"QuotedCapitals", R"(<img SRC="Logo.PNG" width=10>)", {"Logo.PNG"}},
    {"UnquotedFirstWord", R"(<img src=photo.jpg width=100>)", {"photo.jpg"}},
    {"TargetIsNoCut", R"(<img src="a.gif" target="b">)", {"a.gif"}},
    {"QuotedScriptNoLink", R"~(<img src="javascript:void(0)">)~", {}},
    {"OneLetterName", R"(<img src=a>)", {"a"}},
    {"OneLetterThenAnotherAttribute", R"(<img src=a width=1>)", {"a"}},
    {"LateLoadedImageCounts", R"(<img data-src="lazy.jpg">)", {"lazy.jpg"}},
    {"PlaceholderBeforeLateLoaded", R"(<img data-lazy-src="big.jpg" src="dot.gif">)", {"dot.gif"}},
    {"NameEndingInSrcIsAnother", R"(<img xsrc="no.jpg">)", {}},
    {"SrcInAnotherValue", R"(<img class="no-src" alt="src=x" src="real.jpg">)", {"real.jpg"}},
    {"MarkerInsideQuotedValueKept", R"(<script src="/src/main.js"></script>)", {"/src/main.js"}},
    {"MarkerInsideUnquotedValueKept", R"(<script src=/src/main.js></script>)", {"/src/main.js"}},
};

// Separate from HrefScan because an instantiation runs every TEST_P of its fixture; a shared one
// would scan the href pages for src too.
class SrcScan : public testing::TestWithParam<ScanCase> {};

TEST_P(SrcScan, TakesTheValue) {
    EXPECT_EQ(scanAttributes(GetParam().page, "src"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SrcScan, testing::ValuesIn(kSrcCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct BaseCase {
    const char* name;
    const char* page;
    const char* expected;
};

// Serves both as the fallback when no usable base is found and as the address a relative base is
// resolved against: /other/ becomes the other directory at the root of host.
constexpr const char* kScannedPage = "http://host/a/p.html";

// The first base tag that has an href wins, so one with only a target is passed over. Unlike the
// href scan, this lookup ignores tags inside comments. An empty href or a javascript one gives the
// page's own address. The tag counts outside the head as well, and its value is decoded, so
// &#100;ir reads dir.
const BaseCase kBaseCases[] = {
    {"QuotedInHead", R"(<head><base href="http://mirror/dir/"></head>)", "http://mirror/dir/"},
    {"SingleQuoted", R"(<head><base href='http://mirror/dir/'></head>)", "http://mirror/dir/"},
    {"HrefInCapitals", R"(<head><base HREF="http://m/"></head>)", "http://m/"},
    {"HeadInCapitals", R"(<HEAD><base href="http://m/"></HEAD>)", "http://m/"},
    {"HeadWithAttributes", R"(<head lang="ja"><base href="http://m/"></head>)", "http://m/"},
    {"BaseInCapitals", R"(<head><BASE HREF="http://m/"></head>)", "http://m/"},
    {"OutsideHead", R"(<head></head><body><base href="http://m/"></body>)", "http://m/"},
    {"WithoutHeadTag", R"(<base href="http://m/"><a href="x">)", "http://m/"},
    {"AnotherAttributeFirst", R"(<head><base target="_top" href="http://m/"></head>)", "http://m/"},
    {"FirstWithHrefWins",
     R"(<base target="_top"><base href="http://m/1/"><base href="http://m/2/">)", "http://m/1/"},
    {"InACommentIgnored", R"(<!-- <base href="http://old/"> --><head></head>)", kScannedPage},
    {"WordInTextIgnored", R"(<p>write &lt;base href="http://m/"&gt;</p>)", kScannedPage},
    {"NoHead", R"(<html><a href="x">)", kScannedPage},
    {"Unquoted", R"(<head><base href=http://m/d/></head>)", "http://m/d/"},
    {"RelativeTakenFromPage", R"(<head><base href="/other/"></head>)", "http://host/other/"},
    {"EmptyGivesPage", R"(<head><base href=""></head>)", kScannedPage},
    {"EqualsKept", R"(<head><base href="/x/v=2/"></head>)", "http://host/x/v=2/"},
    {"ApostropheKept", R"(<head><base href="http://m/it's/"></head>)", "http://m/it's/"},
    {"EntitiesDecoded", R"(<head><base href="http://m/&#100;ir/"></head>)", "http://m/dir/"},
    {"OtherSchemeGivesPage", R"(<head><base href="javascript:x"></head>)", kScannedPage},
};

class BaseURL : public testing::TestWithParam<BaseCase> {};

TEST_P(BaseURL, ReadsTheBaseTag) {
    const std::string page = GetParam().page;
    URLALL::LinkScanner scanner(page);
    EXPECT_EQ(scanner.BaseURL(kScannedPage), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BaseURL, testing::ValuesIn(kBaseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The two line breaks, one in capitals, cut the page into three segments. The maximum is announced
// once, as 3, and the value then counts from 1 up to it.
TEST(HrefScanProgress, ShowsOneStepPerSegment) {
    const std::string page = R"(<a href="1.html"><BR><a href="2.html"><br><a href="3.html">)";
    URLALL::ExtractRun run;
    std::vector<std::int64_t> maximum, value;
    run.ProgressMaximum = [&](std::int64_t m) {
        maximum.push_back(m);
    };
    run.ProgressValue = [&](std::int64_t v) {
        value.push_back(v);
    };
    URLALL::LinkScanner scanner(page);
    Values values;
    // True tells that the scan reached the end of the page; a stopped scan returns false.
    EXPECT_TRUE(scanner.ScanAttributes(
        "href", run, [&](const std::string& v) { values.push_back(v); }, true));
    EXPECT_EQ(maximum, std::vector<std::int64_t>{3});
    // The outer parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(value, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(values, (Values{"1.html", "2.html", "3.html"}));
}

// Segments come from line breaks and not from links: two links without a break still give a
// maximum of 1.
TEST(HrefScanProgress, PageWithoutBreaksIsOneSegment) {
    URLALL::ExtractRun run;
    std::int64_t maximum = 0;
    run.ProgressMaximum = [&](std::int64_t m) {
        maximum = m;
    };
    const std::string page = R"(<a href="1.html"><a href="2.html">)";
    URLALL::LinkScanner scanner(page);
    scanner.ScanAttributes(
        "href", run, [](const std::string&) {}, true);
    EXPECT_EQ(maximum, 1);
}

TEST(HrefScanStop, EndsBeforeTheNextSegment) {
    const std::string page = R"(<a href="1.html"><br><a href="2.html"><br><a href="3.html">)";
    URLALL::ExtractRun run;
    // Progress for a segment is reported before its links are handed out. Stopping at value 2
    // therefore keeps 2.html out, and only the link of the first segment remains.
    run.ProgressValue = [&](std::int64_t v) {
        if (v == 2)
            run.Stop();
    };
    URLALL::LinkScanner scanner(page);
    Values values;
    EXPECT_FALSE(scanner.ScanAttributes(
        "href", run, [&](const std::string& v) { values.push_back(v); }, true));
    EXPECT_EQ(values, Values{"1.html"});
}

TEST(FrameScanStop, EndsAtTheNextSearch) {
    URLALL::ExtractRun run;
    const std::string page = R"(<frame src="a.html"><frame src="b.html">)";
    URLALL::LinkScanner scanner(page);
    Values values;
    // The stop comes from inside the value callback. The value just delivered stays, and the
    // second frame is never handed out.
    scanner.ScanFrames(run, [&](const std::string& v) {
        values.push_back(v);
        run.Stop();
    });
    EXPECT_EQ(values, Values{"a.html"});
}

// The tags are in capitals, so the lookups have to ignore case. The answers do not exclude each
// other: the frame page has both a frame and a src, yet no href.
TEST(LinkScannerPaths, TellsHrefFrameAndSrcPages) {
    const std::string hrefPage = R"(<FRAMESET><A HREF="x">)";
    const std::string framePage = R"(<FRAMESET><FRAME SRC="x">)";
    const std::string plainPage = "<p>text</p>";
    URLALL::LinkScanner withHref(hrefPage);
    EXPECT_TRUE(withHref.HasHref());
    URLALL::LinkScanner frames(framePage);
    EXPECT_FALSE(frames.HasHref());
    EXPECT_TRUE(frames.HasFrame());
    EXPECT_TRUE(frames.HasSrc());
    URLALL::LinkScanner plain(plainPage);
    EXPECT_FALSE(plain.HasHref());
    EXPECT_FALSE(plain.HasFrame());
    EXPECT_FALSE(plain.HasSrc());
}

} // namespace
