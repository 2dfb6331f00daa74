/*
 * Tests the cookie jar in three steps: merging a cookie into the global list, deciding whether a
 * stored cookie applies to a URL, and producing the name and value a request sends. An entry is
 * one string: the URL of the page that set the cookie, Chr(1), and the Set-Cookie text. The merge
 * tests change myglobal::g_Cookie and therefore run in a fixture that swaps its contents out and
 * back. The other tests pass their entries as arguments and need no jar.
 */
#include "common/CookieStore.h"

#include "base/myglobal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using List = std::vector<std::string>;

std::string entry(const std::string& origin, const std::string& setCookie) {
    return origin + "\x01" + setCookie;
}

// g_Cookie is the program's one jar: each test starts it empty and puts the
// previous contents back.
class CookieJar : public ::testing::Test {
protected:
    // saved_ is empty at this point, so the swap both empties the jar and keeps its contents. The
    // same swap in TearDown puts them back and leaves the test's entries to die with the fixture.
    void SetUp() override { saved_.swap(myglobal::g_Cookie); }
    void TearDown() override { saved_.swap(myglobal::g_Cookie); }

    // Takes a copy, so that comparing does not reorder the jar itself.
    static List sorted(List l) {
        std::sort(l.begin(), l.end());
        return l;
    }

private:
    List saved_;
};

// --- Merge ------------------------------------------------------------------

struct MergeCase {
    const char* name;
    // Contents of the jar before the merge, put there directly.
    List before;
    std::string merged;
    List after; // any order: the rebuilt list keeps no arrival order
};
void PrintTo(const MergeCase& c, std::ostream* os) {
    *os << c.name;
}

// Entries of one name are the same cookie when their origins agree, or else when both path and
// domain agree. So sid=2 from /b replaces sid=1 from /a when neither has attributes, while path=/a
// and path=/b keep both. If several entries fit, only the first is replaced: after merging sid=3
// from /c, the one from /b remains. Names, origins and domains are compared without regard to
// case. Line breaks and NUL are taken out before storing, so a value cannot begin a new header
// line later.
const MergeCase kMergeCases[] = {
    {"IntoEmptyListIsTheOnlyEntry",
     {},
     entry("http://h.test/a", "sid=1"),
     {entry("http://h.test/a", "sid=1")}},
    {"SameNameAndOriginReplaces",
     {entry("http://h.test/a", "sid=1; path=/"), entry("http://h.test/a", "lang=ja")},
     entry("http://h.test/a", "sid=2; path=/"),
     {entry("http://h.test/a", "sid=2; path=/"), entry("http://h.test/a", "lang=ja")}},
    {"SameNameOtherOriginWithoutAttributesReplaces",
     {entry("http://h.test/a", "sid=1")},
     entry("http://h.test/b", "sid=2"),
     {entry("http://h.test/b", "sid=2")}},
    {"SameNameOtherOriginSamePathAndDomainReplaces",
     {entry("http://a.site.test/x", "sid=1; path=/; domain=.site.test")},
     entry("http://b.site.test/y", "sid=2; Path=/; Domain=.SITE.test"),
     {entry("http://b.site.test/y", "sid=2; Path=/; Domain=.SITE.test")}},
    {"SameNameOtherOriginOtherPathBothStay",
     {entry("http://h.test/a/x", "sid=1; path=/a")},
     entry("http://h.test/b/x", "sid=2; path=/b"),
     {entry("http://h.test/a/x", "sid=1; path=/a"), entry("http://h.test/b/x", "sid=2; path=/b")}},
    {"SameNameOtherOriginOtherDomainBothStay",
     {entry("http://a.one.test/", "sid=1; domain=.one.test")},
     entry("http://a.two.test/", "sid=2; domain=.two.test"),
     {entry("http://a.one.test/", "sid=1; domain=.one.test"),
      entry("http://a.two.test/", "sid=2; domain=.two.test")}},
    {"NamesIgnoreLetterCase",
     {entry("http://h.test/a", "sid=1")},
     entry("http://h.test/a", "SID=2"),
     {entry("http://h.test/a", "SID=2")}},
    {"OriginsIgnoreLetterCase",
     {entry("http://h.test/a", "sid=1; path=/x")},
     entry("HTTP://H.TEST/a", "sid=2; path=/y"),
     {entry("HTTP://H.TEST/a", "sid=2; path=/y")}},
    {"OtherNameIsAdded",
     {entry("http://h.test/a", "sid=1")},
     entry("http://h.test/a", "lang=ja"),
     {entry("http://h.test/a", "sid=1"), entry("http://h.test/a", "lang=ja")}},
    {"TextWithoutEqualsSignIsItsOwnName",
     {entry("http://h.test/a", "flag")},
     entry("http://h.test/a", "FLAG"),
     {entry("http://h.test/a", "FLAG")}},
    {"OnlyTheFirstMatchIsReplaced",
     {entry("http://h.test/a", "sid=1; path=/p"), entry("http://h.test/b", "sid=2; path=/p")},
     entry("http://h.test/c", "sid=3; path=/p"),
     {entry("http://h.test/c", "sid=3; path=/p"), entry("http://h.test/b", "sid=2; path=/p")}},
    {"EntriesEqualButForCaseBecomeOne",
     {entry("http://h.test/a", "sid=x"), entry("HTTP://H.TEST/A", "SID=X")},
     entry("http://h.test/a", "lang=ja"),
     {entry("http://h.test/a", "lang=ja"), entry("http://h.test/a", "sid=x")}},
    {"LineBreaksAndNulAreRemoved",
     {},
     entry("http://h.test/a", std::string("sid=1\r\nX-Evil: 1") + '\0' + "; path=/"),
     {entry("http://h.test/a", "sid=1X-Evil: 1; path=/")}},
};

// WithParamInterface adds the table row to the CookieJar fixture, so each row starts from an empty
// jar and the earlier contents return after it.
class CookieMerge : public CookieJar, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(CookieMerge, Rule) {
    const MergeCase& c = GetParam();
    // Assigned rather than merged, which allows a start that merging would not leave, such as two
    // entries that differ only in case.
    myglobal::g_Cookie = c.before;
    myglobal::MG_CookieAppend(c.merged);
    // Sorted on both sides, because the order of the rebuilt list is not part of the rule.
    EXPECT_EQ(sorted(myglobal::g_Cookie), sorted(c.after));
}

INSTANTIATE_TEST_SUITE_P(Table, CookieMerge, ::testing::ValuesIn(kMergeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The jar holds 21 cookies: merging c22 makes one too many, and c1, the oldest, goes.
TEST_F(CookieJar, TwentyTwoCookiesLeaveTwentyOneAndKeepTheNewest) {
    for (int i = 1; i <= 22; ++i)
        myglobal::MG_CookieAppend(entry("http://h.test/", "c" + std::to_string(i) + "=v"));
    // A reference, so the merges further down show up in it.
    const List& jar = myglobal::g_Cookie;
    ASSERT_EQ(jar.size(), 21u);
    EXPECT_NE(std::find(jar.begin(), jar.end(), entry("http://h.test/", "c22=v")), jar.end());
    EXPECT_EQ(std::find(jar.begin(), jar.end(), entry("http://h.test/", "c1=v")), jar.end());

    // A cookie the server sets again counts as new: the one merged longest
    // ago goes at the next overflow, not the one just refreshed.
    myglobal::MG_CookieAppend(entry("http://h.test/", "c2=w"));
    // With c2 renewed, c3 is the oldest of the 21; c23 pushes it out and the size stays at 21.
    myglobal::MG_CookieAppend(entry("http://h.test/", "c23=v"));
    ASSERT_EQ(jar.size(), 21u);
    EXPECT_NE(std::find(jar.begin(), jar.end(), entry("http://h.test/", "c2=w")), jar.end());
    EXPECT_EQ(std::find(jar.begin(), jar.end(), entry("http://h.test/", "c3=v")), jar.end());
}

// --- Match ------------------------------------------------------------------

struct MatchCase {
    const char* name;
    // Shares its name with the function entry, which it hides only inside this struct; the table
    // below still calls the function.
    std::string entry;
    const char* url;
    // Whether the cookie is to be sent with a request for url.
    bool applies;
};
void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.name;
}

const MatchCase kMatchCases[] = {
    // Path from the page that set the cookie.
    {"DefaultPathIsThePagesDirectory", entry("http://h.test/a/b.cgi", "sid=1"),
     "http://h.test/a/x.html", true},
    {"DefaultPathCoversSubfolders", entry("http://h.test/a/b.cgi", "sid=1"),
     "http://h.test/a/deep/x", true},
    {"DefaultPathExcludesOtherFolders", entry("http://h.test/a/b.cgi", "sid=1"),
     "http://h.test/b/x", false},
    {"DefaultPathIgnoresLetterCase", entry("http://h.test/Dir/b.cgi", "sid=1"),
     "http://h.test/dIR/x", true},
    {"DefaultPathOfAFolderPageIsItsParent", entry("http://h.test/dir/", "sid=1"),
     "http://h.test/other", true},
    {"DefaultPathStopsAtTheQuery", entry("http://h.test/a/b?next=/y/z", "sid=1"),
     "http://h.test/a/q", true},
    {"SlashesInTheQueryDoNotCount", entry("http://h.test/a/b?next=/y/z", "sid=1"),
     "http://h.test/y/z", false},
    {"OriginWithoutPathAcceptsEveryPath", entry("http://h.test", "sid=1"),
     "http://h.test/any/where", true},
    // Path attribute.
    {"RootPathCoversEveryPath", entry("http://h.test/a/b.cgi", "sid=1; path=/"),
     "http://h.test/zzz/y", true},
    {"RootPathNeedsAPath", entry("http://h.test/a/b.cgi", "sid=1; path=/"), "http://h.test", false},
    {"PathAttributeIsAPrefix", entry("http://h.test/", "sid=1; Path=/shop"),
     "http://h.test/SHOP/cart", true},
    {"PathAttributeExcludesOtherPaths", entry("http://h.test/", "sid=1; path=/shop"),
     "http://h.test/blog/", false},
    {"PathNotBeginningWithSlashAppliesNowhere", entry("http://h.test/", "sid=1; path=shop"),
     "http://h.test/shop", false},
    {"LaterPathAttributeWins", entry("http://h.test/", "sid=1; path=/a; path=/b"),
     "http://h.test/b/x", true},
    // Domain attribute.
    {"DotDomainCoversSiblingHosts", entry("http://a.site.test/", "sid=1; domain=.site.test"),
     "http://img.site.test/x", true},
    {"DomainIgnoresLetterCase", entry("http://a.site.test/", "sid=1; Domain=.SITE.Test"),
     "http://IMG.site.test/x", true},
    {"DomainCoversItsOwnHost", entry("http://shop.site/", "sid=1; domain=shop.site"),
     "http://shop.site/x", true},
    {"DomainCoversSubdomains", entry("http://shop.site/", "sid=1; domain=shop.site"),
     "http://a.shop.site/x", true},
    {"HostMerelyEndingInTheDomainIsOther", entry("http://shop.site/", "sid=1; domain=shop.site"),
     "http://myshop.site/x", false},
    {"EvilExampleIsNotExample", entry("http://example.com/", "sid=1; domain=example.com"),
     "http://evilexample.com/", false},
    {"DomainMustCoverTheSettingPage", entry("http://a.site.test/", "sid=1; domain=other.test"),
     "http://other.test/", false},
    {"SingleLabelDomainIsRefused", entry("http://a.site/", "sid=1; domain=.site"),
     "http://img.site/x", false},
    {"TopLevelDomainIsRefused", entry("http://a.example.com/", "sid=1; domain=.com"),
     "http://other.com/", false},
    {"DomainWithOnlyATrailingDotIsRefused", entry("http://a.example./", "sid=1; domain=example."),
     "http://a.example./", false},
    {"LocalhostDomainAttributeIsRefused", entry("http://localhost/", "sid=1; domain=localhost"),
     "http://localhost/", false},
    {"PageOnAPortMaySetItsDomain", entry("http://a.site.test:8080/", "sid=1; domain=.site.test"),
     "http://img.site.test/x", true},
    {"DomainCookieGoesToEveryPort", entry("http://a.site.test/", "sid=1; domain=.site.test"),
     "http://img.site.test:8080/x", true},
    {"DomainCookieReturnsToThePortOfItsPage",
     entry("http://a.site.test:8080/shop/x", "sid=1; domain=.site.test; path=/shop"),
     "http://a.site.test:8080/shop/y", true},
    {"PathAfterAPortIsMatched", entry("http://h.test:8080/", "sid=1; path=/shop"),
     "http://h.test:8081/shop/x", true},
    // Host of the page as domain.
    {"CookieWithoutDomainGoesToItsHost", entry("http://h.test/", "sid=1"), "http://h.test/x", true},
    {"CookieWithoutDomainAndSubdomain", entry("http://h.test/", "sid=1"), "http://a.h.test/x",
     true},
    {"CookieWithoutDomainMissesLookAlike", entry("http://example.com/", "sid=1"),
     "http://evilexample.com/", false},
    {"CookieWithoutDomainKeepsThePort", entry("http://h.test:8080/p/x", "sid=1"),
     "http://h.test:8080/p/y", true},
    {"CookieWithoutDomainGoesToOtherPorts", entry("http://h.test:8080/", "sid=1"),
     "http://h.test:8081/", true},
    {"LoopbackPageOnAPortKeepsItsPathRule",
     entry("http://127.0.0.1:41234/login", "sid=1; Path=/members/"),
     "http://127.0.0.1:41235/members/f.zip", true},
    {"UserNameOfThePageIsNoPartOfItsHost", entry("http://u:pw@h.test/a/", "sid=1"),
     "http://h.test/a/x", true},
    {"SingleLabelHostKeepsItsOwnCookies", entry("http://localhost/", "sid=1"), "http://localhost/x",
     true},
    {"UserNameBeforeTheDomain", entry("http://example.com/", "sid=1; domain=example.com"),
     "http://user@example.com/x", true},
    {"OriginWithoutSchemeAppliesNowhere", entry("h.test/a", "sid=1"), "http://h.test/a", false},
    // A host beyond ASCII is one host with its IDNA form, as on the wire.
    {"HostBeyondAsciiIsItsIdnaForm", entry("http://\xE4\xBE\x8B.test/a/", "sid=1"),
     "http://xn--fsq.test/a/x", true},
    {"IdnaFormIsTheHostBeyondAscii", entry("http://XN--FSQ.test/a/", "sid=1"),
     "http://\xE4\xBE\x8B.test/a/x", true},
    // Other attributes.
    {"ExpiredCookieStillApplies",
     entry("http://h.test/", "sid=1; expires=Thu, 01-Jan-1970 00:00:01 GMT; max-age=0"),
     "http://h.test/x", true},
    {"SecureCookieGoesOverHttps", entry("https://h.test/", "sid=1; Secure; path=/"),
     "https://h.test/x", true},
    {"SecureCookieNeverGoesOverHttp", entry("https://h.test/", "sid=1; secure"), "http://h.test/x",
     false},
    {"SecureAsAValueIsNoSecureFlag", entry("http://h.test/", "mode=secure; note=secure"),
     "http://h.test/x", true},
};

// Plain TestWithParam is enough here, since the entry under test comes from the row and not from
// the jar.
class CookieMatch : public ::testing::TestWithParam<MatchCase> {};

// A domain matches whole labels: shop.site covers a.shop.site but not myshop.site. It must also
// cover the page that set it and have a dot between two labels, so .com, example. and localhost
// are refused, and a refused cookie does not even return to its own host. Without the attribute
// the page's host takes its place, subdomains included, and there a single label such as localhost
// will do. Ports play no part in either case.
TEST_P(CookieMatch, Rule) {
    const MatchCase& c = GetParam();
    // Expiry has no influence on the answer: the row with a 1970 date and max-age=0 expects true.
    // Secure counts only as an attribute of its own, not as the value in mode=secure.
    EXPECT_EQ(myglobal::MG_Cookie(c.url, c.entry), c.applies) << c.entry << " for " << c.url;
}

INSTANTIATE_TEST_SUITE_P(Table, CookieMatch, ::testing::ValuesIn(kMatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- What a request sends ---------------------------------------------------

TEST(CookiePair, IsTheTextUpToTheFirstSemicolonWithoutBreaks) {
    // Line breaks are removed rather than taken as the end, so the text behind them joins the
    // value and stays on one header line. The NUL row passes its length, 7, because a string built
    // from the plain literal would stop after sid=a. An entry without Chr(1) has no cookie part
    // and gives empty text.
    const struct {
        std::string entry;
        const char* pair;
    } cases[] = {
        {entry("http://h.test/", "sid=abc; path=/; secure"), "sid=abc"},
        {entry("http://h.test/", "sid=abc"), "sid=abc"},
        {entry("http://h.test/", "sid=a\r\nSet-Evil: 1; path=/"), "sid=aSet-Evil: 1"},
        {entry("http://h.test/", std::string("sid=a\0b", 7)), "sid=ab"},
        {"no separator at all", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(myglobal::CookiePair(c.entry), c.pair) << c.entry;
}

// An item's own cookie row: one kept with the page that set it goes where
// that page's cookies go; a bare one is its owner URL's.
TEST(OwnCookiePair, GoesWhereItsOriginsCookiesGo) {
    const struct {
        const char* name;
        std::string row;
        const char* url;
        // URL of the item that the row belongs to. One without a host, such as "---", lets no bare
        // row through.
        const char* owner;
        // Empty text means that the request carries no cookie from this row.
        const char* pair;
    } cases[] = {
        {"bare row at its owner", "sid=1; path=/", "http://h.test/a/f.zip", "http://h.test/a/f.zip",
         "sid=1"},
        {"bare row elsewhere", "sid=1", "http://other.test/f.zip", "http://h.test/f.zip", ""},
        // A bare row is the item's own, kept to its origin as its account is.
        {"bare row, another port", "sid=1", "http://h.test:81/f.zip", "http://h.test/f.zip", ""},
        {"bare row, the scheme's own port written", "sid=1", "http://h.test:80/a/f.zip",
         "http://H.test/a/g.zip", "sid=1"},
        {"bare row, https to http", "sid=1", "http://h.test/f.zip", "https://h.test/f.zip", ""},
        {"kept row at another port of its page's host", entry("http://a.test:8080/login", "sid=2"),
         "http://a.test:81/x", "http://b.test/f.zip", "sid=2"},
        {"bare secure row over http", "sid=1; secure", "http://h.test/f.zip", "http://h.test/f.zip",
         ""},
        {"bare row of an owner without a host", "sid=1", "http://h.test/f.zip", "---", ""},
        {"bare row, the owner's host in its IDNA form", "sid=1", "http://xn--fsq.test/a/f.zip",
         "http://\xE4\xBE\x8B.test/a/g.zip", "sid=1"},
        {"kept row at its page's host", entry("http://a.test/login", "sid=2; path=/"),
         "http://a.test/x", "http://b.test/f.zip", "sid=2"},
        {"kept row elsewhere", entry("http://a.test/login", "sid=2; path=/"), "http://b.test/f.zip",
         "http://b.test/f.zip", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(myglobal::OwnCookiePair(c.url, c.row, c.owner), c.pair) << c.name;
}

} // namespace
