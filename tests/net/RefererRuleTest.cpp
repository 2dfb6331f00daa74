// The referer rule of the page clients, through both of its callers, and the
// keywords of an item's own rule.
#include "net/SoceGetThread.h"
#include "net/myHttpSocket.h"
#include "runtime/Text.h"
#include "scripts/ItemReferer.h"
#include "support/ScopedPref.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// One setting of the preferences, one URL, and the referer expected from both callers.
struct RefererCase {
    const char* name;
    std::string rule;
    // A value of 1 blanks the page client's referer and leaves the page source's as it is.
    int refererCheck;
    // Name of the script to select, matched without regard to case: "Silent" picks the entry
    // 'silent, since otherwise its row would give the fixed text. "none" matches no entry, so the
    // rule's own text is used.
    std::string script;
    std::string url;
    // Expected from myHttpSocket. It differs from pageSource where the check silences it and where
    // a script prints the address, which it gets without the scheme.
    std::string pageClient;
    std::string pageSource;
};
void PrintTo(const RefererCase& c, std::ostream* os) {
    *os << c.name;
}

// Has to stand above the table: both are initialized at run time in the order they are written,
// and the rows copy this string.
const std::string kRefererPage = "http://h.example/d/p.html";

const RefererCase kRefererCases[] = {
    {"ServerGivesTheFolder", "Server", 0, "", kRefererPage, "http://h.example/d/",
     "http://h.example/d/"},
    {"IndexHtmlFollowsTheFolder", "index.html", 0, "", kRefererPage,
     "http://h.example/d/index.html", "http://h.example/d/index.html"},
    {"KeywordsInAnyCase", "SERVER", 0, "", kRefererPage, "http://h.example/d/",
     "http://h.example/d/"},
    {"IndexKeywordIsWrittenInLowerCase", "Index.HTML", 0, "", kRefererPage,
     "http://h.example/d/index.html", "http://h.example/d/index.html"},
    {"RefererCheckSilencesOnlyThePageClient", "Server", 1, "", kRefererPage, "",
     "http://h.example/d/"},
    {"SiteRootServer", "Server", 0, "", "http://h.example", "http://h.example/",
     "http://h.example/"},
    {"SiteRootIndex", "index.html", 0, "", "http://h.example", "http://h.example/index.html",
     "http://h.example/index.html"},
    {"LoopbackPageOnAPort", "Server", 0, "", "http://127.0.0.1:41234/", "http://127.0.0.1:41234/",
     "http://127.0.0.1:41234/"},
    {"FolderLeavesThePasswordOut", "Server", 0, "", "https://u:pw@h.example/d/p.html",
     "https://h.example/d/", "https://h.example/d/"},
    // The folder of the URL as it is asked for: "/" before a query right
    // after the port, never the fragment.
    {"QueryRightAfterThePort", "Server", 0, "", "http://h.example:8080?q=1",
     "http://h.example:8080/", "http://h.example:8080/"},
    {"FragmentIsNoFolder", "Server", 0, "", "http://h.example/d/p.html#x/y", "http://h.example/d/",
     "http://h.example/d/"},
    {"IPv6Host", "Server", 0, "", "http://[::1]:8080/d/p.html", "http://[::1]:8080/d/",
     "http://[::1]:8080/d/"},
    // The folder of the URL as it is fetched: a backslash ends the host,
    // dot segments are gone.
    {"BackslashEndsTheHost", "Server", 0, "", "http://evil\\@good/d/p.html", "http://evil/@good/d/",
     "http://evil/@good/d/"},
    {"DotSegmentsAsFetched", "Server", 0, "", "http://h.example/a/../d/./p.html",
     "http://h.example/d/", "http://h.example/d/"},
    {"FixedText", "http://fixed/", 0, "", kRefererPage, "http://fixed/", "http://fixed/"},
    {"EmptyFixedText", "", 0, "none", kRefererPage, "", ""},
    {"SelectedScriptGetsTheAddress", "http://fixed/", 0, "echo", kRefererPage, "h.example/d/p.html",
     kRefererPage},
    {"SelectedScriptThatPrintsNothing", "http://fixed/", 0, "Silent", kRefererPage, "", ""},
    {"KeywordWinsOverTheScript", "Server", 0, "echo", kRefererPage, "http://h.example/d/",
     "http://h.example/d/"},
};

class RefererRuleTable : public ::testing::TestWithParam<RefererCase> {
protected:
    // The fixture is built anew for each row, so no row shares this object with another.
    bm::test::ScopedPref pref_;
};

TEST_P(RefererRuleTable, BothClientsApplyTheRuleToTheirFormOfTheAddress) {
    const RefererCase& c = GetParam();
    // The preferences must be filled in before the clients are called, because the calls below
    // pass nothing but the URL.
    pref_->Referer = c.rule;
    pref_->RefererCheck = c.refererCheck;
    // The quoted first line names a script. The first prints its GetURL input, the second assigns
    // a variable and prints nothing, which must yield an empty referer rather than the fixed text.
    pref_->ScriptReferer = {"'echo;\nPrint(Input('GetURL'));", "'silent;\nvar x = 1;"};
    pref_->ScriptSelReferer = c.script;
    myHttpSocket client;
    EXPECT_EQ(client.MP_RefererSet(c.url), c.pageClient);
    EXPECT_EQ(SoceGetThread::MP_RefererSet(c.url), c.pageSource);
    // An item's own rule makes the same referer of the two keywords.
    if (rt::EqualsCI(c.rule, "Server") || rt::EqualsCI(c.rule, "index.html")) {
        // Compared with the page source's form because RefererCheck does not reach an item's rule:
        // with the check at 1 the folder is still expected.
        EXPECT_EQ(ItemReferer::For(c.rule, c.url), c.pageSource);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, RefererRuleTable, ::testing::ValuesIn(kRefererCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
