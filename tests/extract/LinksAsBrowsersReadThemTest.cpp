// Links, form actions and page refreshes as real sites write them, against
// the absolute URL a browser makes of each: one table of HTML snippets, read
// through every reader of links (the link import's and the crawler's
// extractors, a real crawl that fetches what it found), the form sender's
// action and the page client that follows a refresh.
#include "extract/CrawlOwner.h"
#include "extract/Crawler.h"
#include "extract/ExtractRun.h"
#include "extract/LinkExtractor.h"
#include "forms/FormParser.h"
#include "forms/FormSubmission.h"
#include "forms/FormTarget.h"
#include "net/CookieSocket.h"
#include "net/myHttpSocket.h"
#include "runtime/Text.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"

#include "LinkTestWorld.h"
#include "SilentCrawlOwner.h"
#include "net/PageRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using bm::test::ScriptedServer;
using bm::test::ServerCase;
using bm::test::spinUntil;

enum class RowKind {
    // `html` is an attribute value as written, quotes included: it is read
    // as a link's href, a form's action and a refresh's url.
    Value,
    // `html` is a page; `browser` its links.
    Links,
    // `html` is a page; `browser` the refresh a browser follows, if any.
    Refresh,
    // `html` is a page with a form; `browser` the address its form is sent to.
    Form,
};

struct BrowserRow {
    const char* name;
    RowKind kind;
    const char* html;
    // Absolute URLs; "{site}" stands for http://127.0.0.1:port.
    std::vector<std::string> browser;
};

// Every row's page is http://127.0.0.1:port/dir/page.html.
const BrowserRow kBrowserRows[] = {
    // Character references, named and numeric, in every quoting.
    {"NamedAmp",
     RowKind::Value,
     R"("get.txt?id=1&amp;type=zip")",
     {"{site}/dir/get.txt?id=1&type=zip"}},
    {"BlogEngineAmp", RowKind::Value, R"("/wp.txt?p=1&#038;q=2")", {"{site}/wp.txt?p=1&q=2"}},
    {"HexSlash", RowKind::Value, R"("&#x2F;slash.txt")", {"{site}/slash.txt"}},
    {"HexCapitalX", RowKind::Value, R"("&#X2f;upper-hex.txt")", {"{site}/upper-hex.txt"}},
    {"NumericWithoutSemicolon",
     RowKind::Value,
     R"("semi.txt?a=1&#38b=2")",
     {"{site}/dir/semi.txt?a=1&b=2"}},
    {"LegacyAmpWithoutSemicolon",
     RowKind::Value,
     R"("old.txt?a=1&amp")",
     {"{site}/dir/old.txt?a=1&"}},
    {"NameBeforeEqualsKept",
     RowKind::Value,
     R"("keep.txt?a=1&copy=2")",
     {"{site}/dir/keep.txt?a=1&copy=2"}},
    {"HtmlFiveName", RowKind::Value, R"("&sol;named.txt")", {"{site}/named.txt"}},
    {"SingleQuoted",
     RowKind::Value,
     R"('single.txt?a=1&amp;b=2')",
     {"{site}/dir/single.txt?a=1&b=2"}},
    {"Unquoted",
     RowKind::Value,
     R"(unquoted.txt?a=1&amp;b=2)",
     {"{site}/dir/unquoted.txt?a=1&b=2"}},
    {"SchemeWrittenAsNumber",
     RowKind::Value,
     R"("&#104;ttp://{authority}/abs.txt")",
     {"{site}/abs.txt"}},
    {"RealFragment", RowKind::Value, R"("frag.txt?x=1#part")", {"{site}/dir/frag.txt?x=1"}},
    {"BlanksAround", RowKind::Value, R"("  spaced.txt  ")", {"{site}/dir/spaced.txt"}},
    {"TabInside", RowKind::Value, R"("tab&#9;bed.txt")", {"{site}/dir/tabbed.txt"}},
    // Relative forms against the page.
    {"Parent", RowKind::Value, R"("../up.txt")", {"{site}/up.txt"}},
    {"Root", RowKind::Value, R"("/root.txt")", {"{site}/root.txt"}},
    {"NetworkPath", RowKind::Value, R"("//{authority}/net.txt")", {"{site}/net.txt"}},
    // A backslash is a "/" in http and https.
    {"BackslashPath", RowKind::Value, R"("images\photo.txt")", {"{site}/dir/images/photo.txt"}},
    {"BackslashesNameTheHost",
     RowKind::Value,
     R"("\\{authority}\hello.txt")",
     {"{site}/hello.txt"}},
    // Dot segments, written or percent-encoded, in relative and absolute
    // links.
    {"DotSegmentsInAbsolute", RowKind::Value, R"("{site}/a/../dots.txt")", {"{site}/dots.txt"}},
    {"EncodedDotSegments", RowKind::Value, R"("sub/%2e%2E/%2E/enc.txt")", {"{site}/dir/enc.txt"}},
    // The host alone is its root.
    {"HostAlone", RowKind::Value, R"("{site}")", {"{site}/"}},
    // A port a browser refuses: no link, no request, no form sent.
    {"PortNotANumber", RowKind::Value, R"("http://{authority}x/p.txt")", {}},
    {"PortZero", RowKind::Value, R"("http://127.0.0.1:0/p.txt")", {}},
    // Where an attribute starts.
    {"HrefInClassValue",
     RowKind::Links,
     R"(<a class="btn-href" href="real1.html">x</a>)",
     {"{site}/dir/real1.html"}},
    {"HrefInTitleValue",
     RowKind::Links,
     R"(<a title="copy the href" href="real2.html">x</a>)",
     {"{site}/dir/real2.html"}},
    {"HrefAttributeInValue",
     RowKind::Links,
     R"(<a data-x='href="no.html"' href="real3.html">x</a>)",
     {"{site}/dir/real3.html"}},
    {"HreflangIsAnotherAttribute",
     RowKind::Links,
     R"(<link hreflang="ja" href="s.css">)",
     {"{site}/dir/s.css"}},
    {"UnquotedThenTitle",
     RowKind::Links,
     R"(<a href=a.html title="Hello">x</a>)",
     {"{site}/dir/a.html"}},
    {"CapitalsSpacedEquals",
     RowKind::Links,
     R"(<A HREF = "Upper.html">x</A>)",
     {"{site}/dir/Upper.html"}},
    {"LineBreakBeforeHref", RowKind::Links, "<a\nhref=\"nl.html\">x</a>", {"{site}/dir/nl.html"}},
    {"GreaterThanInTitle",
     RowKind::Links,
     R"(<a title="next >" href="gt.html">x</a>)",
     {"{site}/dir/gt.html"}},
    {"WordHrefInText",
     RowKind::Links,
     R"(<p>write href="text.html" like this</p><a href="b.html">x</a>)",
     {"{site}/dir/b.html"}},
    // The extractor reads links in comments and scripts too: they are files
    // of the site a user gathering them may want, never a refresh.
    {"CommentedOut",
     RowKind::Links,
     R"(<!-- <a href="hidden.html"> --><a href="shown.html">x</a>)",
     {"{site}/dir/hidden.html", "{site}/dir/shown.html"}},
    // The base's own href is listed as every href is.
    {"BaseWithEntity",
     RowKind::Links,
     R"(<head><base href="/b&#97;se/"></head><a href="c.txt">x</a>)",
     {"{site}/base/", "{site}/base/c.txt"}},
    // "http://host" and "http://host/" are one URL.
    {"HostAndItsRootOnce",
     RowKind::Links,
     R"(<a href="{site}">a</a><a href="{site}/">b</a>)",
     {"{site}/"}},
    // A page in a legacy encoding: the path asked for in UTF-8, the query in
    // the page's encoding, never the page's bytes as they stand.
    {"ShiftJisPathAndQuery",
     RowKind::Links,
     "<meta charset=\"Shift_JIS\"><a href=\"\x89\xE6\x91\x9C.html?q=\x89\xE6\x91\x9C\">x</a>",
     {"{site}/dir/\xE7\x94\xBB\xE5\x83\x8F.html?q=%89%E6%91%9C"}},
    {"ShiftJisTrailByteIsNoBackslash",
     RowKind::Links,
     "<meta charset=\"Shift_JIS\"><a href=\"\x95\x5C.html\">x</a>",
     {"{site}/dir/\xE8\xA1\xA8.html"}},
    {"EucJpPathAndQuery",
     RowKind::Links,
     "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">"
     "<a href=\"/\xB2\xE8\xC1\xFC/a.txt?q=\xB2\xE8\xC1\xFC\">x</a>",
     {"{site}/\xE7\x94\xBB\xE5\x83\x8F/a.txt?q=%B2%E8%C1%FC"}},
    // The base as a browser finds it: any letter case, any attribute order,
    // with or without a head, its value whole.
    {"BaseInCapitals",
     RowKind::Links,
     R"(<HEAD><BASE HREF="/dir/real/"></HEAD><a href="t.html">x</a>)",
     {"{site}/dir/real/", "{site}/dir/real/t.html"}},
    {"BaseInAHeadWithAttributes",
     RowKind::Links,
     R"(<head lang="ja"><base href="/dir/real/"></head><a href="t.html">x</a>)",
     {"{site}/dir/real/", "{site}/dir/real/t.html"}},
    {"BaseTargetBeforeHref",
     RowKind::Links,
     R"(<head><base target="_top" href="/dir/real/"></head><a href="t.html">x</a>)",
     {"{site}/dir/real/", "{site}/dir/real/t.html"}},
    {"BaseWithoutHead",
     RowKind::Links,
     R"(<base href="/dir/real/"><a href="t.html">x</a>)",
     {"{site}/dir/real/", "{site}/dir/real/t.html"}},
    {"BaseHoldingEquals",
     RowKind::Links,
     R"(<head><base href="/x/v=2/"></head><a href="t.html">x</a>)",
     {"{site}/x/v=2/", "{site}/x/v=2/t.html"}},
    // A base written in the page's legacy encoding is read in it, as the
    // links are: the links beneath it are asked for in UTF-8.
    {"ShiftJisBase",
     RowKind::Links,
     "<meta charset=\"Shift_JIS\"><base href=\"/\x89\xE6\x91\x9C/\"><a href=\"t.html\">x</a>",
     {"{site}/\xE7\x94\xBB\xE5\x83\x8F/", "{site}/\xE7\x94\xBB\xE5\x83\x8F/t.html"}},
    {"EucJpBaseOfARefresh",
     RowKind::Refresh,
     "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">"
     "<base href=\"/\xB2\xE8\xC1\xFC/\"><meta http-equiv=\"refresh\" content=\"0; url=t.html\">",
     {"{site}/\xE7\x94\xBB\xE5\x83\x8F/t.html"}},
    {"ShiftJisBaseOfAForm",
     RowKind::Form,
     "<meta charset=\"Shift_JIS\"><base href=\"/\x89\xE6\x91\x9C/\"><form action=\"s.cgi\"><input "
     "name=n></form>",
     {"{site}/\xE7\x94\xBB\xE5\x83\x8F/s.cgi"}},
    {"BaseInACommentIsNone",
     RowKind::Links,
     R"(<!-- <base href="/old/"> --><a href="t.html">x</a>)",
     {"{site}/old/", "{site}/dir/t.html"}},
    {"RefreshAgainstTheBase",
     RowKind::Refresh,
     R"(<HEAD><BASE TARGET=_top HREF="/dir/real/"><META HTTP-EQUIV=refresh CONTENT="0; URL=t.html"></HEAD>)",
     {"{site}/dir/real/t.html"}},
    {"FormAgainstTheBase",
     RowKind::Form,
     R"(<HEAD><BASE TARGET=_top HREF="/dir/real/"></HEAD><form action="send.cgi"><input name=n value=v></form>)",
     {"{site}/dir/real/send.cgi"}},
    {"FormBaseHoldingEquals",
     RowKind::Form,
     R"(<base href="/x/v=2/"><form method=post action="s.cgi"><input name=n></form>)",
     {"{site}/x/v=2/s.cgi"}},
    {"FormWithoutActionGoesToItsPage",
     RowKind::Form,
     R"(<base href="/dir/real/"><form><input name=n></form>)",
     {"{site}/dir/page.html"}},
    {"FormWithoutBase",
     RowKind::Form,
     R"(<form action="s.cgi"><input name=n></form>)",
     {"{site}/dir/s.cgi"}},
    // Frames are pages the page is made of: taken as links also when the
    // page has other links.
    {"FramesetWithAStylesheet",
     RowKind::Links,
     R"(<head><link rel="stylesheet" href="s.css"></head><frameset cols="20%,*"><frame src="left.html"><FRAME SRC="right.html"></frameset>)",
     {"{site}/dir/s.css", "{site}/dir/left.html", "{site}/dir/right.html"}},
    {"IframeBesideLinks",
     RowKind::Links,
     R"(<a href="a.html">x</a><iframe src="embed.html"></iframe><img src="pic.png"><iframe data-src="late.html"></iframe>)",
     {"{site}/dir/a.html", "{site}/dir/embed.html", "{site}/dir/late.html"}},
    {"FramesetWithoutLinks",
     RowKind::Links,
     R"(<frameset><frame src="only.html"></frameset>)",
     {"{site}/dir/only.html"}},
    // Raw-text elements never closed: the page is read on as markup.
    {"UnclosedRawTextElements",
     RowKind::Links,
     R"(<title>T <script>var a = 1; <style>p {} <textarea>t <a href="after.html">x</a>)",
     {"{site}/dir/after.html"}},
    {"RefreshAfterClosedRawText",
     RowKind::Refresh,
     R"(<title>a</b></title><script>x = "</p>";</script><meta http-equiv="refresh" content="0; url=after.html">)",
     {"{site}/dir/after.html"}},
    // Refresh pages.
    {"RefreshRelative",
     RowKind::Refresh,
     R"(<meta http-equiv="refresh" content="0; url=next.html">)",
     {"{site}/dir/next.html"}},
    {"RefreshCapitals",
     RowKind::Refresh,
     R"(<META HTTP-EQUIV="Refresh" CONTENT="0;URL=Next.html">)",
     {"{site}/dir/Next.html"}},
    {"RefreshQuotedURL",
     RowKind::Refresh,
     R"(<meta http-equiv="refresh" content="0; url='quoted.html'">)",
     {"{site}/dir/quoted.html"}},
    {"RefreshAbsoluteUnquotedName",
     RowKind::Refresh,
     R"(<meta http-equiv=refresh content="5;url={site}/abs.html">)",
     {"{site}/abs.html"}},
    {"RefreshContentFirst",
     RowKind::Refresh,
     R"(<meta content="0; url=first.html" http-equiv="refresh">)",
     {"{site}/dir/first.html"}},
    {"NoHttpEquivButStylesheet",
     RowKind::Refresh,
     R"(<meta charset="utf-8"><link rel="stylesheet" href="{site}/style.css"><button>Refresh</button><a href="l.html">x</a>)",
     {}},
    {"SvgNamespaceAndRefreshWord",
     RowKind::Refresh,
     R"(<meta name="viewport" content="width=device-width"><svg xmlns="{site}/2000/svg"></svg>Refresh)",
     {}},
    {"NameRefreshIsNoRefresh",
     RowKind::Refresh,
     R"(<meta name="refresh" content="0; url=no.html">)",
     {}},
    {"RefreshWithoutURLReloadsItself",
     RowKind::Refresh,
     R"(<meta http-equiv="refresh" content="30">)",
     {}},
    {"RefreshToScript",
     RowKind::Refresh,
     R"~(<meta http-equiv="refresh" content="0; url=javascript:go()">)~",
     {}},
    {"RefreshOfAShiftJisPage",
     RowKind::Refresh,
     "<meta charset=\"Shift_JIS\"><meta http-equiv=\"refresh\" "
     "content=\"0; url=\x89\xE6\x91\x9C.html?q=\x89\xE6\x91\x9C\">",
     {"{site}/dir/\xE7\x94\xBB\xE5\x83\x8F.html?q=%89%E6%91%9C"}},
    {"RefreshOfAnEucJpPage",
     RowKind::Refresh,
     "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">"
     "<meta http-equiv=\"refresh\" content=\"0; url=\\\xB2\xE8\xC1\xFC\\a.txt\">",
     {"{site}/\xE7\x94\xBB\xE5\x83\x8F/a.txt"}},
    {"RefreshInACommentIsNone",
     RowKind::Refresh,
     R"(<!-- <meta http-equiv="refresh" content="0; url=old.html"> --><a href="l.html">x</a>)",
     {}},
};

std::string replaceEvery(std::string s, const std::string& what, const std::string& with) {
    for (std::size_t at = s.find(what); at != std::string::npos;
         at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
    return s;
}

// What goes on the wire of an expected URL's path and query.
std::string onTheWire(const std::string& pathAndQuery) {
    return rt::EncodeUnsafeBytes(pathAndQuery);
}

std::string cutFragment(std::string url) {
    if (const std::size_t hash = url.find('#'); hash != std::string::npos)
        url.erase(hash);
    return url;
}

class LinksAsBrowsersReadThem : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new ScriptedServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(server_->port(), 0);
        server_->clear();
        world.pref->ExTimeOut = 30;
        world.pref->ExRetry = 0;
        world.pref->RefererCheck = 1;
    }

    static std::string authority() { return "127.0.0.1:" + std::to_string(server_->port()); }
    static std::string site() { return "http://" + authority(); }
    static std::string pageURL() { return site() + "/dir/page.html"; }
    static std::string fill(const std::string& s) {
        return replaceEvery(replaceEvery(s, "{site}", site()), "{authority}", authority());
    }
    static std::vector<std::string> expected(const BrowserRow& row) {
        std::vector<std::string> out;
        for (const std::string& u : row.browser)
            out.push_back(fill(u));
        return out;
    }

    // The page a row stands for, as a page of links.
    static std::string linkPage(const BrowserRow& row) {
        const std::string html = fill(row.html);
        return row.kind == RowKind::Value ? "<a href=" + html + ">x</a>" : html;
    }
    // The page a row stands for, as a refresh page.
    static std::string refreshPage(const BrowserRow& row) {
        const std::string html = fill(row.html);
        if (row.kind != RowKind::Value)
            return html;
        const char q = html.front();
        if (q == '"' || q == '\'')
            return "<meta http-equiv=\"refresh\" content=" + std::string(1, q) +
                   "0; url=" + html.substr(1, html.size() - 2) + std::string(1, q) + ">";
        return "<meta http-equiv=refresh content=0;url=" + html + ">";
    }

    // The request target of each request, in order.
    static std::vector<std::string> targets() {
        std::vector<std::string> out;
        for (const std::string& r : server_->requests()) {
            const std::size_t a = r.find(' ');
            out.push_back(r.substr(a + 1, r.find(' ', a + 1) - a - 1));
        }
        return out;
    }
    // Serves `page` at /dir/page.html and a short page everywhere else.
    static void serve(const std::string& page) { bm::test::ServeLinkPage(*server_, page); }

    static ScriptedServer* server_;
    bm::test::LinkTestWorld world;
};

ScriptedServer* LinksAsBrowsersReadThem::server_ = nullptr;

bool rowReadsLinks(const BrowserRow& row) {
    return row.kind == RowKind::Value || row.kind == RowKind::Links;
}

TEST_F(LinksAsBrowsersReadThem, TheLinkImportListsWhatABrowserLinksTo) {
    for (const BrowserRow& row : kBrowserRows) {
        if (!rowReadsLinks(row))
            continue;
        SCOPED_TRACE(row.name);
        world.store.Initialize();
        std::vector<std::string> list;
        URLALL::ExtractRun run;
        URLALL::MG_URLlink(linkPage(row), pageURL(), "", list, run, world.store);
        std::vector<std::string> want;
        for (const std::string& u : expected(row))
            want.push_back(cutFragment(u));
        EXPECT_EQ(list, want);
    }
}

TEST_F(LinksAsBrowsersReadThem, TheCrawlersExtractorStoresWhatABrowserLinksTo) {
    for (const BrowserRow& row : kBrowserRows) {
        if (!rowReadsLinks(row))
            continue;
        SCOPED_TRACE(row.name);
        world.store.Initialize();
        world.store.g_Domain = "127.0.0.1";
        URLALL::ExtractRun run;
        URLALL::mesog_URLlink(linkPage(row), pageURL(), "", run, world.store);
        std::vector<std::string> stored;
        for (std::int64_t i = 0; i < world.store.g_zenlink.Count(); ++i)
            stored.push_back(world.store.g_zenlink.Key(i));
        std::vector<std::string> want;
        for (const std::string& u : expected(row))
            want.push_back(cutFragment(u));
        EXPECT_EQ(stored, want);
    }
}

TEST_F(LinksAsBrowsersReadThem, ACrawlFetchesWhatABrowserLinksTo) {
    extract_test::SilentCrawlOwner owner;
    Crawler crawler{owner, world.store};
    world.pref->LinkChosa = 1;
    world.pref->Kaisou = 0;
    world.pref->SrcCheck = 1;
    for (const BrowserRow& row : kBrowserRows) {
        if (!rowReadsLinks(row))
            continue;
        SCOPED_TRACE(row.name);
        server_->clear();
        serve(linkPage(row));
        world.store.Initialize();
        world.pref->URLsave = pageURL();
        world.store.g_hajimeteget = true;
        const int before = owner.ended;
        crawler.Start(std::make_shared<URLALL::ExtractRun>());
        ASSERT_TRUE(spinUntil([&] { return owner.ended > before; }, 20000));
        std::vector<std::string> want{"/dir/page.html"};
        for (const std::string& u : expected(row))
            want.push_back(onTheWire(cutFragment(u).substr(site().size())));
        EXPECT_EQ(targets(), want);
    }
}

// Frames are the next level of the crawl, on a page with other links too:
// a crawl one level deeper reaches the links of the frames themselves.
TEST_F(LinksAsBrowsersReadThem, ACrawlWalksIntoTheFramesOfAPageWithLinks) {
    extract_test::SilentCrawlOwner owner;
    Crawler crawler{owner, world.store};
    world.pref->LinkChosa = 1;
    world.pref->Kaisou = 1;
    world.pref->SrcCheck = 1;
    server_->clear();
    ServerCase c;
    c.name = "frames";
    c.respond = [](const std::string& request) {
        std::string body = "done";
        if (request.starts_with("GET /dir/page.html "))
            body = R"(<head><link rel="stylesheet" href="s.css"></head><frameset>)"
                   R"(<frame src="left.html"><iframe src="in.html"></iframe></frameset>)";
        else if (request.starts_with("GET /dir/left.html "))
            body = R"(<a href="deep.html">d</a>)";
        else if (request.starts_with("GET /dir/in.html "))
            body = R"(<a href="deeper.html">d</a>)";
        return std::vector<std::string>{
            "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body};
    };
    server_->setDefaultCase(c);
    world.store.Initialize();
    world.pref->URLsave = pageURL();
    world.store.g_hajimeteget = true;
    const int before = owner.ended;
    crawler.Start(std::make_shared<URLALL::ExtractRun>());
    ASSERT_TRUE(spinUntil([&] { return owner.ended > before; }, 20000));
    const std::vector<std::string> got = targets();
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()),
              (std::set<std::string>{"/dir/page.html", "/dir/s.css", "/dir/left.html",
                                     "/dir/in.html", "/dir/deep.html", "/dir/deeper.html"}));
}

TEST_F(LinksAsBrowsersReadThem, AFormIsSentWhereABrowserSendsIt) {
    for (const BrowserRow& row : kBrowserRows) {
        if (row.kind != RowKind::Value)
            continue;
        SCOPED_TRACE(row.name);
        const std::optional<forms::ParsedForm> form = forms::ParseForm(
            "<form method=get action=" + fill(row.html) + "><input name=n value=v></form>");
        ASSERT_TRUE(form);
        EXPECT_EQ(forms::FormSubmission::ResolveAction(pageURL(), form->action),
                  row.browser.empty() ? std::string() : cutFragment(expected(row).front()));
    }
}

// The form sender's way: the page fetched by the form client, its form read
// and sent against the base the client found on the page.
TEST_F(LinksAsBrowsersReadThem, AFetchedPagesFormIsSentWhereABrowserSendsIt) {
    for (const BrowserRow& row : kBrowserRows) {
        if (row.kind != RowKind::Form)
            continue;
        SCOPED_TRACE(row.name);
        server_->clear();
        serve(fill(row.html));
        CookieSocket sock;
        std::string forms;
        std::string base;
        bool ended = false;
        sock.HTMLform = [&](const std::string& f) {
            forms = f;
            base = sock.PageBase;
            ended = true;
        };
        sock.DownloadError = [&](int, const std::string&) {
            ended = true;
        };
        sock.MP_DownloadStart(pageURL(), "", 0, "");
        ASSERT_TRUE(spinUntil([&] { return ended; }, 20000));
        const std::vector<forms::FormPart> parts = forms::SplitForms(forms);
        ASSERT_EQ(parts.size(), 1u);
        const std::optional<forms::ParsedForm> form = forms::ParseForm(parts.front().text);
        ASSERT_TRUE(form);
        EXPECT_EQ(forms::FormTarget(pageURL(), base, form->action),
                  onTheWire(expected(row).front()));
    }
}

TEST_F(LinksAsBrowsersReadThem, ThePageClientFollowsTheRefreshABrowserFollows) {
    for (const BrowserRow& row : kBrowserRows) {
        if (row.kind != RowKind::Value && row.kind != RowKind::Refresh)
            continue;
        SCOPED_TRACE(row.name);
        server_->clear();
        serve(refreshPage(row));
        myHttpSocket sock;
        bm::test::PageRecorder rec{sock};
        sock.meso_HttpGet(pageURL(), 0, "");
        ASSERT_TRUE(rec.waitEnd());
        ASSERT_EQ(rec.code, -1) << rec.text;
        std::vector<std::string> want{"/dir/page.html"};
        for (const std::string& u : expected(row))
            want.push_back(onTheWire(cutFragment(u).substr(site().size())));
        EXPECT_EQ(targets(), want);
        EXPECT_EQ(rec.url, row.browser.empty() ? pageURL() : site() + want.back());
    }
}

} // namespace
