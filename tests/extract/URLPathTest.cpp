/*
 * Checks the URL helpers that link reading rests on: resolving a link against its page, and
 * telling a URL's host, its directory and whether it has a scheme. Resolution and host reading run
 * from tables, where each row becomes a separate test named after its first field. The smaller
 * helpers are checked inline. Results are compared as exact text, so letter case, ports and user
 * info count, and the tests depend on no order among themselves.
 */
#include "extract/URLPath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A page URL, a link as written on it, and the full text the resolver must return. A link with a
// scheme of its own is expected back unchanged, whatever the base.
struct ResolveCase {
    const char* name;
    const char* base;
    const char* rel;
    const char* expected;
};

// The ordinary cases keep the results the old resolver gave; the rows marked
// "standard" are the edges where it built a wrong URL and the standard
// resolution (RFC 3986) is built instead.
const ResolveCase kResolveCases[] = {
    {"PlainRelative", "http://host/a/b.html", "c.html", "http://host/a/c.html"},
    {"DotSlash", "http://host/a/b.html", "./c.html", "http://host/a/c.html"},
    {"RootRelative", "http://host/a/b.html", "/c.html", "http://host/c.html"},
    {"OneUp", "http://host/a/b.html", "../c.html", "http://host/c.html"},
    {"DirectoryBase", "http://host/a/", "c.html", "http://host/a/c.html"},
    {"TwoUp", "http://host/a/b/page.html", "../../c.html", "http://host/c.html"},
    {"OneUpOfTwo", "http://host/a/b/page.html", "../c.html", "http://host/a/c.html"},
    {"BaseWithoutPathRoot", "http://host", "/c.html", "http://host/c.html"},
    {"AbsoluteHttpAnyCase", "http://host/a/p.html", "HTTP://OTHER/x", "HTTP://OTHER/x"},
    {"AbsoluteHttpsAnyCase", "http://host/a/p.html", "Https://other/x", "Https://other/x"},
    {"BaseSchemeKeptAsWritten", "HTTPS://host/a/p.html", "c.html", "HTTPS://host/a/c.html"},
    {"PortKept", "http://host:8080/a/p.html", "/x", "http://host:8080/x"},
    {"UserInfoKept", "http://u:p@host/a/", "c.html", "http://u:p@host/a/c.html"},
    {"RelativeQueryAndFragmentKept", "http://host/a/p.html", "c.cgi?x=1#y",
     "http://host/a/c.cgi?x=1#y"},
    {"BaseQueryDroppedForPath", "http://host/a/p.html?x=1", "c.html", "http://host/a/c.html"},
    {"BaseFragmentDropped", "http://host/a/p.html#f", "c.html", "http://host/a/c.html"},
    {"Multibyte", "http://host/日本/p.html", "画像.jpg", "http://host/日本/画像.jpg"},
    {"ApostropheAndCapitalsKept", "http://host/a/", "It's/SRC.html", "http://host/a/It's/SRC.html"},
    // standard:
    {"StdBaseWithoutPathRelative", "http://host", "c.html", "http://host/c.html"},
    {"StdMoreUpThanLevels", "http://host/p.html", "../c.html", "http://host/c.html"},
    {"StdFarMoreUpThanLevels", "http://host/p.html", "../../c.html", "http://host/c.html"},
    {"StdDotDotInsideLink", "http://host/x/y/p.html", "../a/../b", "http://host/x/b"},
    {"StdNetworkPath", "http://host/a/p.html", "//cdn/x", "http://cdn/x"},
    {"StdNetworkPathSchemeAsWritten", "HTTPS://host/a/p.html", "//cdn/x/../y", "HTTPS://cdn/y"},
    {"StdQueryOnly", "http://host/a/p.html", "?q=1", "http://host/a/p.html?q=1"},
    {"StdQueryOnlyReplacesBaseQuery", "http://host/a/p.html?x=1", "?q=2",
     "http://host/a/p.html?q=2"},
    {"StdFragmentOnly", "http://host/a/p.html", "#top", "http://host/a/p.html#top"},
    {"StdFragmentOnlyKeepsBaseQuery", "http://host/a/p.html?x=1", "#top",
     "http://host/a/p.html?x=1#top"},
    {"StdSlashInBaseQuery", "http://host/a/s.cgi?u=x/y", "c.html", "http://host/a/c.html"},
    {"StdFtpUnchanged", "http://host/a/p.html", "ftp://other/x", "ftp://other/x"},
    {"StdMailtoUnchanged", "http://host/a/p.html", "mailto:me@host", "mailto:me@host"},
    {"StdScriptUnchanged", "http://host/a/p.html", "javascript:go()", "javascript:go()"},
    {"StdEmptyIsThePage", "http://host/a/p.html", "", "http://host/a/p.html"},
    {"StdDotIsTheDirectory", "http://host/a/p.html", ".", "http://host/a/"},
    {"StdBaseWithoutScheme", "dir/p.html", "/x", "/x"},
};

// Adds nothing to the fixture; it exists so that the table can be bound to a suite name.
class MP_URLPathTable : public testing::TestWithParam<ResolveCase> {};

TEST_P(MP_URLPathTable, Resolves) {
    const ResolveCase& c = GetParam();
    // Base and link are printed on failure because the test name tells only which row it was.
    EXPECT_EQ(URLALL::MP_URLPath(c.base, c.rel), c.expected)
        << "base " << c.base << " rel " << c.rel;
}

// The row's name becomes the end of the test name. GoogleTest accepts only letters, digits and
// underscores there and needs each name to be unique, so a new row must keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, MP_URLPathTable, testing::ValuesIn(kResolveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty host means the text has none to read, as when "://" is missing.
struct HostCase {
    const char* name;
    const char* url;
    const char* host;
};

const HostCase kHostCases[] = {
    {"PortCut", "http://host:8080/a/b", "host"},
    {"NoPath", "http://host", "host"},
    {"Https", "https://host/x", "host"},
    {"CaseKept", "HTTP://Host.Example/", "Host.Example"},
    {"UserInfoSkipped", "http://user:pw@host:81/x", "host"},
    {"AtInQueryIsNoUserInfo", "http://site?r=a@evil.tld/x", "site"},
    {"AtInFragmentIsNoUserInfo", "http://site#x@evil", "site"},
    {"IPv6LiteralWhole", "http://[::1]:8443/", "[::1]"},
    {"NoSchemeSeparator", "host/path", ""},
    {"Mailto", "mailto:me@host", ""},
};

class MG_DomainTable : public testing::TestWithParam<HostCase> {};

TEST_P(MG_DomainTable, ReadsHost) {
    // The host comes back in the case it was written, so a caller comparing hosts has to allow for
    // case itself.
    EXPECT_EQ(URLALL::MG_Domain(GetParam().url), GetParam().host);
}

INSTANTIATE_TEST_SUITE_P(Cases, MG_DomainTable, testing::ValuesIn(kHostCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MG_DirectoryURL, IsThePageDirectory) {
    EXPECT_EQ(URLALL::MG_DirectoryURL("http://host/a/b.html"), "http://host/a/");
    // Without a path the directory is the root, so a slash is added after the host; the "//" of
    // the scheme must not be taken for the last slash of a path.
    EXPECT_EQ(URLALL::MG_DirectoryURL("http://host"), "http://host/");
    EXPECT_EQ(URLALL::MG_DirectoryURL("http://host/a/"), "http://host/a/");
    EXPECT_EQ(URLALL::MG_DirectoryURL("http://host/a/s.cgi?u=x/y#f"), "http://host/a/");
}

// A scheme is a letter followed by letters, digits, "+", "-" or ".", up to a colon. Its case does
// not matter, and nothing needs to follow in the form of "//".
TEST(MG_HasScheme, TellsLinksOfTheirOwnFromPaths) {
    EXPECT_TRUE(URLALL::MG_HasScheme("javascript:go()"));
    EXPECT_TRUE(URLALL::MG_HasScheme("svn+ssh://h/x"));
    EXPECT_TRUE(URLALL::MG_HasScheme("MAILTO:me@h"));
    // A slash before the colon makes this a path: the colon belongs to a file name.
    EXPECT_FALSE(URLALL::MG_HasScheme("a/b:c"));
    // A scheme cannot start with a digit, and in the next case there is nothing before the colon
    // at all.
    EXPECT_FALSE(URLALL::MG_HasScheme("1abc:x"));
    EXPECT_FALSE(URLALL::MG_HasScheme(":x"));
    EXPECT_FALSE(URLALL::MG_HasScheme("c.html"));
    // The "?" comes before the colon, so this is a query on the current page, whose value happens
    // to contain one.
    EXPECT_FALSE(URLALL::MG_HasScheme("?a=b:c"));
}

} // namespace
