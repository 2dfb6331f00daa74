/*
 * Checks the helpers that read login forms and keep cookies. A cookie entry is one string: the
 * page address, a \x01 byte, then the cookie text; Origin and Text take it apart and Remove looks
 * entries up by their text. Received builds such entries from the cookie lines of a response,
 * dropping the page's user information and any cookie the page has no right to set. On the form
 * side, NormaliseForms lowers tag and attribute names so that the case-sensitive reader MP_HTMLsep
 * can find them.
 */
#include "common/MultiCookies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// The attribute is given with its equals sign. An absent attribute and an empty value both read as
// "", so a caller can't tell them apart.
struct SepRow {
    const char* name;
    std::string text;
    const char* attribute;
    const char* value;
};

TEST(MultiCookiesTest, AttributeReader) {
    const SepRow rows[] = {
        {"quoted keeps spaces", "<form action=\"/log in\" method=post>", "action=", "/log in"},
        {"unquoted ends at a space", "<form action=/login method=post>", "action=", "/login"},
        {"single quotes are kept", "<form action='/a'>", "action=", "'/a'"},
        {"ends at >", "<form method=post>", "method=", "post"},
        {"absent", "<form>", "action=", ""},
        {"letter case counts", "<form ACTION=/x>", "action=", ""},
        {"far into the text", std::string(2000, ' ') + "method=\"get\">", "method=", "get"},
    };
    for (const SepRow& row : rows)
        EXPECT_EQ(MultiCookies::MP_HTMLsep(row.text, row.attribute), row.value) << row.name;
}

// Names are lowered but values are not: METHOD="POST" becomes method="POST". OffersForm therefore
// has to accept the capital POST that is left in the value.
TEST(MultiCookiesTest, FormsInCapitalsAreFound) {
    const std::string forms = MultiCookies::NormaliseForms(
        "<form ACTION=\"/login\" METHOD=\"POST\"><Input Type=\"text\" Name=\"id\"></form>");
    EXPECT_EQ(forms, "<form action=\"/login\" method=\"POST\"><input type=\"text\" name=\"id\">"
                     "</form>");
    EXPECT_TRUE(MultiCookies::OffersForm(forms));
    // A form counts when it has an action and a suitable method; "put", a missing action and an
    // empty text each give false.
    EXPECT_FALSE(MultiCookies::OffersForm("<form action=\"/x\" method=\"put\">"));
    EXPECT_FALSE(MultiCookies::OffersForm("<form method=\"post\">"));
    EXPECT_FALSE(MultiCookies::OffersForm(""));
}

TEST(MultiCookiesTest, EntryPartsAndRemoval) {
    EXPECT_EQ(MultiCookies::Origin("http://a/\x01"
                                   "x=1"),
              "http://a/");
    // The text ends at the second \x01, so a further field after it is not taken as part of the
    // cookie.
    EXPECT_EQ(MultiCookies::Text("http://a/\x01"
                                 "x=1\x01"
                                 "rest"),
              "x=1");
    // Without a separator the whole string is the origin and the text is empty.
    EXPECT_EQ(MultiCookies::Origin("nofield"), "nofield");
    EXPECT_EQ(MultiCookies::Text("nofield"), "");

    Strings entries = {"http://a/\x01"
                       "x=1",
                       "http://b/\x01"
                       "y=2",
                       "http://c/\x01"
                       "X=1"};
    EXPECT_TRUE(MultiCookies::Remove(entries, "X=1"));
    EXPECT_EQ(entries, (Strings{"http://b/\x01"
                                "y=2",
                                "http://c/\x01"
                                "X=1"}));
    EXPECT_FALSE(MultiCookies::Remove(entries, "z=9"));

    // The user information ends at the @ before the host; the @ in the path /a@b must survive.
    EXPECT_EQ(MultiCookies::WithoutUserInfo("http://user:pw@host/a@b"), "http://host/a@b");
    EXPECT_EQ(MultiCookies::WithoutUserInfo("http://host/"), "http://host/");
}

// What a fetch received is kept under the page that set it, without the
// page's password; a cookie the page may not set is left out.
TEST(MultiCookiesTest, ReceivedCookiesKeepThePageThatSetThem) {
    // Control bytes inside a cookie are dropped, so a cookie can't bring in a separator of its
    // own: z=\x01 3 \x02 is kept as z=3. The literal is split before the 3 because \x013 would be
    // read as one hex escape. The blank line at the end adds no entry.
    EXPECT_EQ(
        MultiCookies::Received("http://u:pw@a.test/dir/p.cgi",
                               "x=1; path=/\r\ny=2; domain=other.test\r\nz=\x01"
                               "3\x02\r\n\r\n"),
        (Strings{"http://a.test/dir/p.cgi\x01x=1; path=/", "http://a.test/dir/p.cgi\x01z=3"}));
    EXPECT_EQ(MultiCookies::Received("http://a.test/", ""), Strings{});
}

// A page may set a cookie for paths other than its own (a login page for the
// members' folder) and, from any port, for its domain; what it may not set
// is left out.
TEST(MultiCookiesTest, ReceivedCookiesAreKeptWhateverTheirPath) {
    const struct {
        const char* name;
        const char* page;
        const char* setCookie;
        bool kept;
    } rows[] = {
        {"PathOutsideThePage", "http://a.test/login", "sid=1; Path=/members/", true},
        {"PathOfTheRoot", "http://a.test/dir/login", "sid=1; path=/", true},
        {"DomainFromAPageOnAPort", "http://a.site.test:8080/login", "d=1; Domain=site.test", true},
        {"HostOnlyFromAPageOnAPort", "http://127.0.0.1:41234/login", "sid=1; Path=/members/", true},
        {"DomainNotCoveringThePage", "http://a.test/login", "y=2; domain=other.test", false},
        {"TopLevelDomain", "http://a.site.test/login", "t=1; domain=.test", false},
        {"SecureFromAPlainPage", "http://a.test/login", "s=1; Secure", false},
        {"SecureFromATlsPage", "https://a.test/login", "s=1; Secure; path=/x/", true},
    };
    for (const auto& r : rows) {
        // The attributes stay in the stored text, so a kept row expects the page, \x01 and the
        // Set-Cookie value unchanged.
        const std::string entry = std::string(r.page) + "\x01" + r.setCookie;
        EXPECT_EQ(MultiCookies::Received(r.page, std::string(r.setCookie) + "\r\n"),
                  r.kept ? Strings{entry} : Strings{})
            << r.name;
    }
}

} // namespace
