// Pages in the encodings Japanese sites use (Shift_JIS, EUC-JP, ISO-2022-JP)
// and windows-1252, against what a browser asks for from each: one table of
// links as such pages write them, read through every door that reads a page
// (the link import, the crawler's extractor, a real crawl, the page client
// that follows a refresh, the form client and its sender). Every request
// goes through a scripted proxy, so that a page's host names can be any
// (a browser's "日本語.jp" is "xn--wgv71a119e.jp" on the wire) and the proxy
// sees the whole URL that was asked for.
#include "common/URIed.h"
#include "extract/CrawlOwner.h"
#include "extract/Crawler.h"
#include "extract/ExtractRun.h"
#include "extract/LinkExtractor.h"
#include "forms/FormParser.h"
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

#include <set>
#include <string>
#include <vector>

namespace pages_in_every_encoding {

using bm::test::ScriptedServer;
using bm::test::ServerCase;
using bm::test::spinUntil;

constexpr const char* kSite = "http://page.test";
constexpr const char* kPage = "http://page.test/dir/page.html";

enum class Kind {
    // `html` is a link's value as written in the page's bytes (without its
    // double quotes): read as a link's href, a refresh's url and a form's
    // action, after `head`.
    Value,
    // `html` is the page after its meta element; `wire` all its links.
    Page,
};

struct EncodedRow {
    const char* name;
    // The page's charset, declared in a meta element; nullptr: none (UTF-8).
    const char* charset;
    Kind kind;
    std::string html;
    // What the proxy is asked for: absolute URLs, the fragment never sent.
    std::vector<std::string> wire;
    // Markup before the link (a base).
    std::string head{};
};

// Rows print by their name.
void PrintTo(const EncodedRow& row, std::ostream* os) {
    *os << row.name;
}

const EncodedRow kRows[] = {
    // A character reference is decoded after the page's bytes are.
    {"Windows1252NamedReference",
     "windows-1252",
     Kind::Value,
     "caf&eacute;.html",
     {"http://page.test/dir/caf%C3%A9.html"}},
    {"Windows1252Bytes",
     "windows-1252",
     Kind::Value,
     "caf\xE9.html?q=\xE9",
     {"http://page.test/dir/caf%C3%A9.html?q=%E9"}},
    {"ShiftJisNumericReference",
     "Shift_JIS",
     Kind::Value,
     "&#x753B;.html",
     {"http://page.test/dir/%E7%94%BB.html"}},
    {"EucJpNumericReferenceBesideKanji",
     "EUC-JP",
     Kind::Value,
     "\xB2\xE8&#x50CF;.html",
     {"http://page.test/dir/%E7%94%BB%E5%83%8F.html"}},
    // A query goes in the page's encoding; a character it lacks as the
    // reference a browser sends.
    {"Windows1252QueryReference",
     "windows-1252",
     Kind::Value,
     "q.html?q=&#xE9;",
     {"http://page.test/dir/q.html?q=%E9"}},
    {"ShiftJisQueryTheEncodingLacks",
     "Shift_JIS",
     Kind::Value,
     "q.html?q=&#xE9;",
     {"http://page.test/dir/q.html?q=%26%23233%3B"}},
    {"EucJpQueryTheEncodingLacks",
     "EUC-JP",
     Kind::Value,
     "q.html?q=&#xE9;",
     {"http://page.test/dir/q.html?q=%26%23233%3B"}},
    {"ShiftJisQueryInItsBytes",
     "Shift_JIS",
     Kind::Value,
     "q.html?q=&#x753B;\x91\x9C",
     {"http://page.test/dir/q.html?q=%89%E6%91%9C"}},
    {"Iso2022JpQueryInItsBytes",
     "ISO-2022-JP",
     Kind::Value,
     "q.html?q=\x1B$B2h\x1B(B",
     {"http://page.test/dir/q.html?q=%1B$B2h%1B(B"}},
    // A Japanese host goes out in its ASCII form, whatever the page's
    // encoding.
    {"ShiftJisHost",
     "Shift_JIS",
     Kind::Value,
     "http://\x93\xFA\x96{\x8C\xEA.jp/a.html",
     {"http://xn--wgv71a119e.jp/a.html"}},
    {"EucJpHost",
     "EUC-JP",
     Kind::Value,
     "http://\xC6\xFC\xCB\xDC\xB8\xEC.jp/a.html",
     {"http://xn--wgv71a119e.jp/a.html"}},
    {"Iso2022JpHost",
     "ISO-2022-JP",
     Kind::Value,
     "http://\x1B$BF|K\\8l\x1B(B.jp/a.html",
     {"http://xn--wgv71a119e.jp/a.html"}},
    {"ShiftJisHostOfTheBase",
     "Shift_JIS",
     Kind::Value,
     "a.html",
     {"http://xn--wgv71a119e.jp/d/a.html"},
     "<base href=\"http://\x93\xFA\x96{\x8C\xEA.jp/d/\">"},
    // ISO-2022-JP is decoded before its tags are read: its JIS bytes hold
    // quotes, "&" and ">".
    {"Iso2022JpPath",
     "ISO-2022-JP",
     Kind::Value,
     "\x1B$B2hA|\x1B(B.html",
     {"http://page.test/dir/%E7%94%BB%E5%83%8F.html"}},
    {"Iso2022JpQuoteByte",
     "ISO-2022-JP",
     Kind::Value,
     "\x1B$B0\"\x1B(B.html",
     {"http://page.test/dir/%E5%94%96.html"}},
    {"Iso2022JpAmpersandAndGreaterThan",
     "ISO-2022-JP",
     Kind::Value,
     "\x1B$B$&$>\x1B(B.html",
     {"http://page.test/dir/%E3%81%86%E3%81%9E.html"}},
    // EUC-JP as the Encoding Standard reads it: rows 0xF9 to 0xFC are the
    // IBM extensions (髙, 﨑), and JIS X 0212 has its own broken bar.
    {"EucJpRowFC",
     "EUC-JP",
     Kind::Value,
     "\xFC\xE2\xB6\xB6.html",
     {"http://page.test/dir/%E9%AB%99%E6%A9%8B.html"}},
    {"EucJpRowF9",
     "EUC-JP",
     Kind::Value,
     "\xBB\xB3\xF9\xF5.html",
     {"http://page.test/dir/%E5%B1%B1%EF%A8%91.html"}},
    {"EucJpJis0212BrokenBar",
     "EUC-JP",
     Kind::Value,
     "\x8F\xA2\xC3.html",
     {"http://page.test/dir/%C2%A6.html"}},
    // HTML has no base element inside a template, svg or math, nor in an
    // element read as text.
    {"BaseInATemplate",
     nullptr,
     Kind::Value,
     "x.html",
     {"http://page.test/dir/real/x.html"},
     "<template><base href=\"t/\"></template><base href=\"real/\">"},
    {"BaseInSvg",
     nullptr,
     Kind::Value,
     "x.html",
     {"http://page.test/dir/real/x.html"},
     "<svg><base href=\"s/\"></svg><base href=\"real/\">"},
    {"BaseInMath",
     nullptr,
     Kind::Value,
     "x.html",
     {"http://page.test/dir/real/x.html"},
     "<math><base href=\"m/\"></math><base href=\"real/\">"},
    {"BaseInXmp",
     nullptr,
     Kind::Value,
     "x.html",
     {"http://page.test/dir/real/x.html"},
     "<xmp><base href=\"x/\"></xmp><base href=\"real/\">"},
    {"BaseInNoframes",
     nullptr,
     Kind::Value,
     "x.html",
     {"http://page.test/dir/real/x.html"},
     "<noframes><base href=\"n/\"></noframes><base href=\"real/\">"},
    {"BaseInIframeText",
     nullptr,
     Kind::Value,
     "x.html",
     {"http://page.test/dir/real/x.html"},
     "<iframe><base href=\"i/\"></iframe><base href=\"real/\">"},
    {"BaseInSvgsHtml",
     nullptr,
     Kind::Value,
     "x.html",
     {"http://page.test/dir/fo/x.html"},
     "<svg><foreignObject><base href=\"fo/\"></foreignObject></svg><base href=\"real/\">"},
    {"BaseAfterSvgEndedByAParagraph",
     nullptr,
     Kind::Value,
     "x.html",
     {"http://page.test/dir/p/x.html"},
     "<svg><p><base href=\"p/\"><base href=\"real/\">"},
    // One resource, one spelling: the scheme's own or an empty port is none.
    {"OneSpellingOfAPort",
     nullptr,
     Kind::Page,
     "<a href=\"http://h.test:80/x\">a</a><a href=\"http://h.test:00080/x\">b</a>"
     "<a href=\"http://h.test:/x\">c</a><a href=\"http://h.test/x\">d</a>"
     "<a href=\"http://h.test:8080/x\">e</a><a href=\"http://h.test:08080/x\">f</a>",
     {"http://h.test/x", "http://h.test:8080/x"}},
    {"SlashesAfterTheScheme",
     nullptr,
     Kind::Page,
     "<a href=\"http:///s.test/x\">a</a><a href=\"http:\\\\\\t.test\">b</a>",
     {"http://s.test/x", "http://t.test/"}},
};

std::string wireOf(const std::string& url) {
    std::string u(URIed::WithoutFragment(url));
    return rt::EncodeUnsafeBytes(URIed::AceURL(u));
}

class PagesInEveryEncoding : public ::testing::TestWithParam<EncodedRow> {
protected:
    static void SetUpTestSuite() { proxy_ = new ScriptedServer; }
    static void TearDownTestSuite() {
        delete proxy_;
        proxy_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(proxy_->port(), 0);
        proxy_->clear();
        world.pref->ExTimeOut = 30;
        world.pref->ExRetry = 0;
        world.pref->RefererCheck = 1;
        world.pref->SameHostCheck = 1;
        world.pref->ProxyCheck = 1;
        world.pref->Proxy = "127.0.0.1:" + std::to_string(proxy_->port());
    }

    static std::string meta(const EncodedRow& row) {
        return row.charset ? std::string("<meta charset=\"") + row.charset + "\">" : std::string();
    }
    static std::string linkPage(const EncodedRow& row) {
        if (row.kind == Kind::Page)
            return meta(row) + row.html;
        return meta(row) + row.head + "<a href=\"" + row.html + "\">x</a>";
    }
    static std::string refreshPage(const EncodedRow& row) {
        return meta(row) + row.head + "<meta http-equiv=\"refresh\" content=\"0; url=" + row.html +
               "\">";
    }
    static std::string formPage(const EncodedRow& row) {
        return meta(row) + row.head + "<form action=\"" + row.html +
               "\"><input name=n value=v></form>";
    }

    // The request lines' targets, in order.
    static std::vector<std::string> asked() {
        std::vector<std::string> out;
        for (const std::string& r : proxy_->requests()) {
            const std::size_t a = r.find(' ');
            out.push_back(r.substr(a + 1, r.find(' ', a + 1) - a - 1));
        }
        return out;
    }
    // Serves `page` at kPage and a short page for every other URL.
    static void serve(const std::string& page) {
        ServerCase c;
        c.name = "proxy";
        c.respond = [page](const std::string& request) {
            const std::string body =
                request.starts_with(std::string("GET ") + kPage + " ") ? page : std::string("done");
            return std::vector<std::string>{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n"
                                            "Content-Length: " +
                                            std::to_string(body.size()) + "\r\n\r\n" + body};
        };
        proxy_->setDefaultCase(c);
    }

    // Whether every URL of want is among got; for a Page row, got is want.
    static void expectLinks(const EncodedRow& row, const std::vector<std::string>& got) {
        std::set<std::string> wire;
        for (const std::string& u : got)
            wire.insert(wireOf(u));
        if (row.kind == Kind::Page) {
            EXPECT_EQ(wire, std::set<std::string>(row.wire.begin(), row.wire.end()));
            EXPECT_EQ(got.size(), wire.size()) << "a resource listed twice";
            return;
        }
        for (const std::string& u : row.wire)
            EXPECT_TRUE(wire.count(u)) << u << " not among " << ::testing::PrintToString(wire);
    }

    static ScriptedServer* proxy_;
    bm::test::LinkTestWorld world;
};

ScriptedServer* PagesInEveryEncoding::proxy_ = nullptr;

TEST_P(PagesInEveryEncoding, TheLinkImportListsWhatABrowserAsksFor) {
    const EncodedRow& row = GetParam();
    std::vector<std::string> list;
    URLALL::ExtractRun run;
    URLALL::MG_URLlink(linkPage(row), kPage, "", list, run, world.store);
    expectLinks(row, list);
}

TEST_P(PagesInEveryEncoding, TheCrawlersExtractorStoresWhatABrowserAsksFor) {
    const EncodedRow& row = GetParam();
    world.store.g_Domain = "page.test";
    URLALL::ExtractRun run;
    URLALL::mesog_URLlink(linkPage(row), kPage, "", run, world.store);
    std::vector<std::string> stored;
    for (std::int64_t i = 0; i < world.store.g_zenlink.Count(); ++i)
        stored.push_back(world.store.g_zenlink.Key(i));
    expectLinks(row, stored);
}

TEST_P(PagesInEveryEncoding, ACrawlAsksWhatABrowserAsksFor) {
    const EncodedRow& row = GetParam();
    extract_test::SilentCrawlOwner owner;
    Crawler crawler{owner, world.store};
    world.pref->LinkChosa = 1;
    world.pref->Kaisou = 0;
    world.pref->SrcCheck = 1;
    serve(linkPage(row));
    world.pref->URLsave = kPage;
    world.store.g_hajimeteget = true;
    crawler.Start(std::make_shared<URLALL::ExtractRun>());
    ASSERT_TRUE(spinUntil([&] { return owner.ended > 0; }, 20000));
    std::vector<std::string> got = asked();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), kPage);
    got.erase(got.begin());
    expectLinks(row, got);
}

TEST_P(PagesInEveryEncoding, ThePageClientFollowsTheRefreshABrowserFollows) {
    const EncodedRow& row = GetParam();
    if (row.kind != Kind::Value)
        GTEST_SKIP() << "a page of links";
    serve(refreshPage(row));
    myHttpSocket sock;
    bm::test::PageRecorder rec{sock};
    sock.meso_HttpGet(kPage, proxy_->port(), "127.0.0.1");
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(asked(), (std::vector<std::string>{kPage, row.wire.front()}));
}

TEST_P(PagesInEveryEncoding, TheFormSenderSendsWhereABrowserSends) {
    const EncodedRow& row = GetParam();
    if (row.kind != Kind::Value)
        GTEST_SKIP() << "a page of links";
    serve(formPage(row));
    CookieSocket sock;
    std::string forms;
    std::string base;
    std::string charset;
    bool ended = false;
    sock.HTMLform = [&](const std::string& f) {
        forms = f;
        base = sock.PageBase;
        charset = sock.PageCharset;
        ended = true;
    };
    sock.DownloadError = [&](int, const std::string&) {
        ended = true;
    };
    sock.MP_DownloadStart(kPage, "127.0.0.1", proxy_->port(), "");
    ASSERT_TRUE(spinUntil([&] { return ended; }, 20000));
    const std::vector<forms::FormPart> parts = forms::SplitForms(forms);
    ASSERT_EQ(parts.size(), 1u);
    const std::optional<forms::ParsedForm> form = forms::ParseForm(parts.front().text);
    ASSERT_TRUE(form);
    EXPECT_EQ(wireOf(forms::FormTarget(kPage, base, form->action, charset)), row.wire.front());
}

INSTANTIATE_TEST_SUITE_P(Links, PagesInEveryEncoding, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace pages_in_every_encoding
