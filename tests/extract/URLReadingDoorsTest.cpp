// One table of URL forms, each a base and what a page, a server or a person
// writes, against what a browser asks for: host, port and request target
// (path and query; a fragment is never on the wire). Every door that turns
// text into an address is run on each row (the link import and the crawler's
// extractor, a redirect, a page's refresh, a form's action, a URL typed or
// pasted), and every door must come to the same request, or refuse the row
// where a browser refuses it.
#include "common/URIed.h"
#include "common/WebURL.h"
#include "extract/ExtractRun.h"
#include "extract/LinkExtractor.h"
#include "extract/URLPath.h"
#include "forms/FormSubmission.h"
#include "net/DownloadTarget.h"
#include "net/MetaRefresh.h"
#include "net/RedirectResolver.h"
#include "runtime/Text.h"

#include "LinkTestWorld.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

struct Row {
    const char* name;
    const char* base;
    // As written; never holds a double quote, so each door can carry it.
    const char* input;
    // What a browser asks for; refused when host is nullptr.
    const char* host;
    int port; // 0: the scheme's own
    const char* target;
};

constexpr const char* kPage = "http://h.test/dir/page.html";

const Row kRows[] = {
    {"Relative", kPage, "a.zip", "h.test", 0, "/dir/a.zip"},
    {"FragmentNeverSent", kPage, "a.zip?x=1#part", "h.test", 0, "/dir/a.zip?x=1"},
    {"QueryOnly", kPage, "?q=1", "h.test", 0, "/dir/page.html?q=1"},
    {"NetworkPath", kPage, "//o.test:8080/x", "o.test", 8080, "/x"},
    // A backslash is a "/" in http and https.
    {"BackslashInPath", kPage, "images\\photo.jpg", "h.test", 0, "/dir/images/photo.jpg"},
    {"BackslashesNameAHost", kPage, "\\\\x.test\\hello", "x.test", 0, "/hello"},
    {"BackslashAfterTheScheme", kPage, "http:\\\\x.test\\a\\b.zip", "x.test", 0, "/a/b.zip"},
    {"BackslashInAbsolute", kPage, "http://o.test/a\\b.zip", "o.test", 0, "/a/b.zip"},
    // Dot segments go wherever they stand, written or percent-encoded.
    {"DotsInAbsolute", kPage, "http://o.test/a/../b.html", "o.test", 0, "/b.html"},
    {"DotInAbsolute", kPage, "http://o.test/a/./b.html", "o.test", 0, "/a/b.html"},
    {"EncodedDots", kPage, "sub/%2e%2E/%2e/c.zip", "h.test", 0, "/dir/c.zip"},
    {"HalfEncodedDots", kPage, "/a/.%2E/b/%2e./c", "h.test", 0, "/c"},
    {"EncodedDotsInAbsolute", kPage, "http://o.test/a/%2e%2e/b", "o.test", 0, "/b"},
    {"DotsNeverAboveTheHost", kPage, "../../../../x", "h.test", 0, "/x"},
    {"DotNamesStay", kPage, ".hidden/..x/a", "h.test", 0, "/dir/.hidden/..x/a"},
    // The empty path is "/".
    {"EmptyPath", kPage, "http://o.test", "o.test", 0, "/"},
    {"EmptyPathBeforeQuery", kPage, "http://o.test?q=1", "o.test", 0, "/?q=1"},
    {"EmptyPort", kPage, "http://o.test:/a", "o.test", 0, "/a"},
    // The scheme's own port, however it is written, is none: one spelling.
    {"PortWithLeadingZero", kPage, "http://o.test:0080/a", "o.test", 0, "/a"},
    {"OtherPortWithLeadingZero", kPage, "http://o.test:08080/a", "o.test", 8080, "/a"},
    // What a request line cannot carry is percent-encoded.
    {"SpaceInPath", kPage, "a b.zip", "h.test", 0, "/dir/a%20b.zip"},
    {"Utf8Path", kPage, "\xE7\x94\xBB.html", "h.test", 0, "/dir/%E7%94%BB.html"},
    {"BlanksAround", kPage, "  /a.zip \t", "h.test", 0, "/a.zip"},
    {"BreakInside", kPage, "/a\n.zip", "h.test", 0, "/a.zip"},
    // A browser refuses these.
    {"PortNotANumber", kPage, "http://o.test:8o8o/x", nullptr, 0, ""},
    {"PortZero", kPage, "http://o.test:0/x", nullptr, 0, ""},
    {"PortPastTheLast", kPage, "http://o.test:65536/x", nullptr, 0, ""},
    {"PortPastTwoToTheSixtyFour", kPage, "http://o.test:18446744073709603219/x", nullptr, 0, ""},
    {"NetworkPathPortNotANumber", kPage, "//o.test:8o8o/x", nullptr, 0, ""},
    {"NoHost", kPage, "http:///", nullptr, 0, ""},
    // The slashes after the scheme come before the host, however many.
    {"ExtraSlashesBeforeTheHost", kPage, "http:///x.test/a", "x.test", 0, "/a"},
};

// A door's absolute URL for a row, "" when it refuses it.
using Door = std::function<std::string(const Row&)>;

// The link doors with the same-host rule off: the table is about how a URL
// is read, on every host.
std::string linkImport(const Row& row) {
    bm::test::LinkTestWorld world;
    world.pref->SameHostCheck = 1;
    std::vector<std::string> list;
    URLALL::ExtractRun run;
    URLALL::MG_URLlink(std::string("<a href=\"") + row.input + "\">x</a>", row.base, "", list, run,
                       world.store);
    return list.empty() ? std::string() : list.front();
}

std::string crawlerExtractor(const Row& row) {
    bm::test::LinkTestWorld world;
    world.pref->SameHostCheck = 1;
    URLALL::ExtractRun run;
    URLALL::mesog_URLlink(std::string("<a href=\"") + row.input + "\">x</a>", row.base, "", run,
                          world.store);
    return world.store.g_zenlink.Count() == 0 ? std::string() : world.store.g_zenlink.Key(0);
}

std::string redirect(const Row& row) {
    return RedirectResolver::Resolve(row.input, row.base, false);
}

std::string refresh(const Row& row) {
    return MetaRefresh::Resolved(std::string("<meta http-equiv=\"refresh\" content=\"0; url=") +
                                     row.input + "\">",
                                 row.base, false);
}

std::string formAction(const Row& row) {
    return forms::FormSubmission::ResolveAction(row.base, row.input);
}

std::string linkResolver(const Row& row) {
    return URLALL::MP_URLPath(row.base, row.input);
}

const struct {
    const char* name;
    Door door;
} kDoors[] = {
    {"link import", linkImport}, {"crawler extractor", crawlerExtractor},
    {"redirect", redirect},      {"refresh", refresh},
    {"form action", formAction}, {"link resolver", linkResolver},
};

// The request a URL makes: host, port and request target, as both engines
// send them.
struct Request {
    bool usable = false;
    std::string host;
    int port = 0;
    std::string target;
};

Request requestOf(const std::string& url) {
    Request r;
    if (url.empty())
        return r;
    const DownloadTarget::Split s = DownloadTarget::Parse(url, "", 0, false);
    if (s.error != 0)
        return r;
    r.usable = true;
    r.host = s.trueHost;
    r.port = s.truePort;
    r.target = URIed::MG_RequestTarget(s.target);
    return r;
}

void expectRequest(const Row& row, const Request& got) {
    if (row.host == nullptr) {
        EXPECT_FALSE(got.usable) << "asks " << got.host << ":" << got.port << got.target;
        return;
    }
    ASSERT_TRUE(got.usable);
    EXPECT_EQ(got.host, row.host);
    EXPECT_EQ(got.port, row.port);
    EXPECT_EQ(got.target, row.target);
}

class URLReadingDoors : public ::testing::TestWithParam<Row> {
protected:
    bm::test::ScopedPref pref_;
};

TEST_P(URLReadingDoors, EveryDoorAsksWhatABrowserAsks) {
    const Row& row = GetParam();
    for (const auto& d : kDoors) {
        SCOPED_TRACE(d.name);
        const std::string url = d.door(row);
        if (row.host == nullptr) {
            EXPECT_EQ(url, "");
            continue;
        }
        expectRequest(row, requestOf(url));
    }
    // Typed or pasted: an absolute URL as it stands. One with nothing at all
    // after its host is the one the engines have always refused as no URL to
    // fetch; a link of that form is the host's "/".
    if (WebURL::IsWebScheme(WebURL::SchemeOf(row.input))) {
        SCOPED_TRACE("typed");
        const URIed::URLParts written = URIed::SplitURL(row.input);
        if (row.host != nullptr && !written.hasPort && written.path.empty() &&
            written.query.empty())
            EXPECT_EQ(DownloadTarget::Parse(row.input, "", 0, false).error, 2);
        else
            expectRequest(row, requestOf(row.input));
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, URLReadingDoors, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
