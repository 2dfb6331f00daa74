/*
 * Looks up id and password for a URL through myglobal::MG_Authorization, one table row per test.
 * Each row puts its own list into the preferences, asks for one URL and compares the return value
 * and both output strings. A list entry is a URL prefix, an id and a password joined by tabs. The
 * rows settle which of several matching entries wins, how the fields are split, and where the site
 * named by a prefix ends.
 */
#include "common/Authorization.h"

#include "support/ScopedPref.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct AuthCase {
    const char* name;
    std::vector<std::string> list;
    const char* url;
    bool found;
    const char* id; // expected id and pass; "kept" when nothing was found
    const char* pass;
};
// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// AuthCase; failures then show the row's name.
void PrintTo(const AuthCase& c, std::ostream* os) {
    *os << c.name;
}

const AuthCase kAuthCases[] = {
    // Longest prefix, first of equals.
    {"LongerPrefixWins",
     {"http://h.test/\tshort\tp1", "http://h.test/dir/\tlong\tp2"},
     "http://h.test/dir/file",
     true,
     "long",
     "p2"},
    {"LongerPrefixWinsWhateverItsPlace",
     {"http://h.test/dir/\tlong\tp2", "http://h.test/\tshort\tp1"},
     "http://h.test/dir/file",
     true,
     "long",
     "p2"},
    {"FirstOfEquallyLongPrefixesWins",
     {"http://h.test/a\tfirst\tp1", "HTTP://H.TEST/A\tsecond\tp2"},
     "http://h.test/a/x",
     true,
     "first",
     "p1"},
    {"ShorterPrefixWhenTheLongerMisses",
     {"http://h.test/\tshort\tp1", "http://h.test/dir/\tlong\tp2"},
     "http://h.test/other",
     true,
     "short",
     "p1"},
    // Letter case and length.
    {"PrefixIgnoresLetterCase", {"HTTP://H.Test/Dir\tu\tp"}, "http://h.test/dir/x", true, "u", "p"},
    {"PrefixLongerThanTheUrlNeverMatches",
     {"http://h.test/dir/file.html\tu\tp"},
     "http://h.test/dir/",
     false,
     "kept",
     "kept"},
    {"NoMatchingEntry", {"http://other.test/\tu\tp"}, "http://h.test/", false, "kept", "kept"},
    {"EmptyList", {}, "http://h.test/", false, "kept", "kept"},
    // Fields.
    {"EntryWithoutTabIsAllPrefix", {"http://h.test/"}, "http://h.test/x", true, "", ""},
    {"TextAfterAThirdTabIsIgnored",
     {"http://h.test/\tu\tsecret\textra"},
     "http://h.test/",
     true,
     "u",
     "secret"},
    {"EmptyPrefixNeverWins", {"\tu\tp"}, "http://h.test/", false, "kept", "kept"},
    // The site the prefix names, and only that site.
    {"LongerHostIsAnotherSite",
     {"http://host.test\tu\tp"},
     "http://host.test.evil.tld/",
     false,
     "kept",
     "kept"},
    {"OtherPortIsAnotherSite",
     {"http://host.test\tu\tp"},
     "http://host.test:81/",
     false,
     "kept",
     "kept"},
    {"OtherSchemeIsAnotherSite",
     {"http://host.test\tu\tp"},
     "https://host.test/",
     false,
     "kept",
     "kept"},
    {"HostWithoutPathCoversTheSite",
     {"http://host.test\tu\tp"},
     "http://host.test/a/b",
     true,
     "u",
     "p"},
    {"HostWithoutPathCoversTheBareHost",
     {"http://host.test/\tu\tp"},
     "http://host.test",
     true,
     "u",
     "p"},
    {"DefaultPortIsTheSamePort",
     {"http://host.test/\tu\tp"},
     "http://HOST.test:80/x",
     true,
     "u",
     "p"},
    {"UserNameInTheUrlIsNotTheHost",
     {"http://host.test/\tu\tp"},
     "http://someone@host.test/x",
     true,
     "u",
     "p"},
    {"HostHiddenAfterAQueryIsNotTheHost",
     {"http://host.test/\tu\tp"},
     "http://evil.tld?@host.test/",
     false,
     "kept",
     "kept"},
    {"PrefixWithoutSchemeMatchesNothing",
     {"host.test\tu\tp"},
     "http://host.test/",
     false,
     "kept",
     "kept"},
};

class Authorization : public ::testing::TestWithParam<AuthCase> {};

TEST_P(Authorization, Lookup) {
    const AuthCase& c = GetParam();
    bm::test::ScopedPref pref;
    pref->AuthorizationList = c.list;
    // Both strings start with a mark, because a failed lookup must leave them as they were. A
    // match without fields is different: it sets them to empty text.
    std::string id = "kept";
    std::string pass = "kept";
    EXPECT_EQ(myglobal::MG_Authorization(c.url, id, pass), c.found);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(pass, c.pass);
}

// The row's name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Authorization, ::testing::ValuesIn(kAuthCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
