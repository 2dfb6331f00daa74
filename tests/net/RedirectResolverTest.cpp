/*
 * Pins down how a redirect's value, an address inside free text and a page's meta refresh become
 * the URL to fetch next. A table of rows drives RedirectResolver::Resolve through one
 * parameterized test, while URLListup and MetaRefresh get plain tests with inline expectations.
 * The last test joins two of these steps: a refresh target is found in the page and then resolved
 * against the page's address by the same kind of rules as the table's. An empty result stands for
 * a refusal or for nothing found, so the tests keep it apart from a value that resolves to the
 * base itself.
 */
#include "net/RedirectResolver.h"
#include "net/MetaRefresh.h"
#include "net/URLListup.h"

#include <gtest/gtest.h>

#include <optional>

#include <ostream>
#include <string>

namespace {

struct ResolveCase {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits and underscores, or GoogleTest rejects the suite.
    const char* name;
    const char* value;
    const char* base;
    // Whether the connection is a secure one. With true, a relative value gives an https URL even
    // though the base says http, as in the row SecureConnectionGivesHttps.
    bool secure;
    // The expected URL; an empty string means the value is refused.
    const char* target;
};
// GoogleTest finds this by argument lookup, so it must stay in the struct's namespace. Without it
// a failing row would be printed as raw bytes.
void PrintTo(const ResolveCase& c, std::ostream* os) {
    *os << c.name;
}

// Two folders deep on purpose of the rows: one step up lands in /dir/, two reach the root, and
// more steps have nothing left to remove.
constexpr const char* kPage = "http://host/dir/sub/page.html";

const ResolveCase kResolve[] = {
    {"DotSlash", "./a.zip", kPage, false, "http://host/dir/sub/a.zip"},
    {"OneUp", "../a.zip", kPage, false, "http://host/dir/a.zip"},
    {"TwoUp", "../../a.zip", kPage, false, "http://host/a.zip"},
    {"FromRoot", "/a.zip", kPage, false, "http://host/a.zip"},
    {"Relative", "a.zip", kPage, false, "http://host/dir/sub/a.zip"},
    {"AbsoluteAnyLetterCase", "HTTPS://other/a.zip", kPage, false, "HTTPS://other/a.zip"},
    {"SecureConnectionGivesHttps", "a.zip", kPage, true, "https://host/dir/sub/a.zip"},
    {"HostWithPortAndCredentials", "/x", "http://u:p@host:8080/d/p", false,
     "http://u:p@host:8080/x"},
    // The base's query is no folder.
    {"QueryOfTheBase", "x", "http://host/cgi?u=a/b", false, "http://host/x"},
    // Dot segments go wherever they stand, and never climb above the host.
    {"StepInsideTheValue", "../a/../b", kPage, false, "http://host/dir/b"},
    {"StepsInsideAnAbsoluteValue", "http://o/a/./b/../c", kPage, false, "http://o/a/c"},
    {"ClimbAboveTheHost", "../../../../a", kPage, false, "http://host/a"},
    {"ToTheFolder", ".", kPage, false, "http://host/dir/sub/"},
    {"BaseWithoutPath", "a.zip", "http://host", false, "http://host/a.zip"},
    {"DotName", ".hidden", kPage, false, "http://host/dir/sub/.hidden"},
    {"Empty", "", kPage, false, kPage},
    {"QueryAlone", "?q=1", kPage, false, "http://host/dir/sub/page.html?q=1"},
    {"FragmentIsDropped", "a.zip#part", kPage, false, "http://host/dir/sub/a.zip"},
    // As servers send them: spaces and bytes past ASCII are sent encoded,
    // escapes already there stay, blanks around the value are none of it.
    {"SpaceInAnAbsoluteValue", "http://h:81/ok/a b.bin", kPage, false, "http://h:81/ok/a%20b.bin"},
    {"SpaceInTheQuery", "/f?name=a b", kPage, false, "http://host/f?name=a%20b"},
    {"BeyondASCII", "/ok/\xE6\x97\xA5.bin", kPage, false, "http://host/ok/%E6%97%A5.bin"},
    {"EscapesStay", "/a%20b%2Fc", kPage, false, "http://host/a%20b%2Fc"},
    {"BlanksAround", "  /a.zip \t", kPage, false, "http://host/a.zip"},
    // A reference to another authority without a scheme takes the base's.
    {"NetworkPath", "//other:8080/x", kPage, false, "http://other:8080/x"},
    {"NetworkPathOverTls", "//other/x", "https://host/p", true, "https://other/x"},
    // Only http, https and ftp are followed.
    {"Ftp", "ftp://f/a.zip", kPage, false, "ftp://f/a.zip"},
    {"FileSchemeRefused", "file:///etc/passwd", kPage, false, ""},
    {"ScriptRefused", "javascript:alert(1)", kPage, false, ""},
    // As a browser reads them: the slashes after the scheme, however many,
    // come before the host, and so does nothing in another scheme than the
    // base's; a URL left without a host is refused.
    {"ExtraSlashesBeforeTheHost", "http:///etc/passwd", kPage, false, "http://etc/passwd"},
    {"OtherSchemeWithoutSlashes", "https:x", kPage, false, "https://x/"},
    {"SameSchemeWithoutSlashesIsRelative", "http:a.zip", kPage, false, "http://host/dir/sub/a.zip"},
    {"HostlessRefused", "http:///", kPage, false, ""},
    // One spelling of a port: none where it is empty or the scheme's own.
    {"DefaultPortDropped", "http://o:80/x", kPage, false, "http://o/x"},
    {"DefaultPortWithZerosDropped", "https://o:000443/x", kPage, false, "https://o/x"},
    {"EmptyPortDropped", "http://o:/x", kPage, false, "http://o/x"},
    {"OtherPortWithoutZeros", "http://o:08080/x", kPage, false, "http://o:8080/x"},
};

// Carries no state of its own; it ties the row type to TEST_P.
class RedirectResolverCases : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(RedirectResolverCases, ResolvesAgainstTheRedirectedAddress) {
    const ResolveCase& c = GetParam();
    EXPECT_EQ(RedirectResolver::Resolve(c.value, c.base, c.secure), c.target);
}

// The generator names tests after their rows, so a failure reads Values/...DotSlash instead of a
// bare index.
INSTANTIATE_TEST_SUITE_P(Values, RedirectResolverCases, ::testing::ValuesIn(kResolve),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(URLListup, FirstAddressEndsAtItsEndBytes) {
    // The address runs on through its query and stops at the blank.
    EXPECT_EQ(URLListup::First("see http://h/a?q=1 now"), "http://h/a?q=1");
    // The scheme is found even in the middle of a word, here after the x.
    EXPECT_EQ(URLListup::First("xhttp://h/a"), "http://h/a");
    // The search is case-sensitive, unlike the resolver's reading of a scheme.
    EXPECT_EQ(URLListup::First("HTTP://h/a"), "");
    // A scheme with nothing behind it is still returned, so a caller can get an address without a
    // host.
    EXPECT_EQ(URLListup::First("end http://"), "http://");
    // The last entry is a UTF-8 sequence: its first byte, past ASCII, must already end the
    // address, or part of a character would stay attached to it.
    for (const std::string stop : {"\t", "\"", "'", ",", ")", "<", "\xE3\x81\x82"})
        EXPECT_EQ(URLListup::First("http://h/a" + stop + "b"), "http://h/a") << stop;
    // A fragment mark and an ampersand do not end the address.
    EXPECT_EQ(URLListup::First("http://h/a#b&c"), "http://h/a#b&c");
}

TEST(URLListup, AddressFormWithAndWithoutTheSchemeTest) {
    EXPECT_EQ(URLListup::Address("http://h/a?q=1 x", false), "http://h/a");
    EXPECT_EQ(URLListup::Address("http://h/a?q=1 x", true), "http://h/a?q=1 x");
    EXPECT_EQ(URLListup::Address("HTTP://H/A", true), "HTTP://H/A");
    EXPECT_EQ(URLListup::Address("HTTP://H/A", false), "");
    EXPECT_EQ(URLListup::Address("https://h/a?q", true), "https://h/a?q");
    EXPECT_EQ(URLListup::Address("https://h/a?q", false), "");
}

// A page's refresh is its refresh element's own target: no other meta tag,
// address or word "refresh" of the page makes one.
TEST(MetaRefresh, TheTargetOfTheRefreshElementAlone) {
    const struct {
        const char* page;
        // Three outcomes differ here: nullopt when the page has no refresh element, an empty
        // string when it has one that names no address (content "10"), and otherwise the target
        // with quotes and &amp; resolved. An element whose delay is no number, such as "soon", is
        // passed over for the next one.
        std::optional<std::string> target;
    } rows[] = {
        {"<head><meta charset=\"utf-8\"><link href=\"http://h/style.css\">"
         "<META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; URL=HTTP://h/Next.html\">",
         "HTTP://h/Next.html"},
        {"<meta http-equiv=refresh content=\"5;url=next.html\">", "next.html"},
        {"<meta http-equiv=\"refresh\" content=\"0; URL = 'q.html'\">", "q.html"},
        {"<meta http-equiv=\"refresh\" content='0; url=\"dq.html\"'>", "dq.html"},
        {"<meta http-equiv=\"refresh\" content=\"0, bare.html\">", "bare.html"},
        {"<meta http-equiv=\"refresh\" content=\"1.5; url=a.cgi?x=1&amp;y=2\">", "a.cgi?x=1&y=2"},
        {"<meta content=\"0;url=late.html\" http-equiv=\"REFRESH\">", "late.html"},
        {"<meta http-equiv=\"refresh\" content=\"10\">", ""},
        {"<meta http-equiv=\"refresh\" content=\"soon; url=x.html\">"
         "<meta http-equiv=\"refresh\" content=\"0; url=second.html\">",
         "second.html"},
        {"<meta content=\"0;url=next.html\">", std::nullopt},
        {"<meta name=\"refresh\" content=\"0;url=next.html\">", std::nullopt},
        {"<meta charset=utf-8><p>Refresh</p><a href=\"http://h/x\">", std::nullopt},
        {"<!-- <meta http-equiv=refresh content=\"0;url=old.html\"> -->", std::nullopt},
        {"<html></html>", std::nullopt},
    };
    for (const auto& row : rows) {
        // Adds the page to a failure's message, since the rows have no names.
        SCOPED_TRACE(row.page);
        EXPECT_EQ(MetaRefresh::Target(row.page), row.target);
    }
}

TEST(MetaRefresh, ResolvedAgainstThePage) {
    const std::string base = "http://h/d/p.html";
    // Wraps the content in a refresh tag with double quotes, so the content passed in must hold
    // none itself.
    auto meta = [&](const std::string& content) {
        return MetaRefresh::Resolved("<meta http-equiv=\"refresh\" content=\"" + content + "\">",
                                     base, false);
    };
    EXPECT_EQ(meta("0;URL=next.html"), "http://h/d/next.html");
    EXPECT_EQ(meta("0;URL=../up.html"), "http://h/up.html");
    EXPECT_EQ(meta("0;URL=/top.html"), "http://h/top.html");
    EXPECT_EQ(meta("0;URL=next.html#part"), "http://h/d/next.html");
    // A refused scheme gives the same empty string as a page without a refresh.
    EXPECT_EQ(meta("0;URL=javascript:go()"), "");
    // The element names no address, so the empty target resolves to the page, as the table's row
    // Empty does.
    EXPECT_EQ(meta("3"), base) << "a refresh of the page itself";
    EXPECT_EQ(MetaRefresh::Resolved("<head><base href=\"/other/\"><meta http-equiv=refresh "
                                    "content=\"0;url=n.html\"></head>",
                                    base, false),
              "http://h/other/n.html")
        << "against the page's base";
    EXPECT_EQ(MetaRefresh::Resolved("<html></html>", base, false), "") << "no refresh";
}

} // namespace
