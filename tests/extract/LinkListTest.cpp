/*
 * Runs the two variants of the link list clean-up and checks the list each leaves behind. Both
 * change the list they are given, so a test copies the input of its case, sets the preference and
 * the store, stops the run if the case says so, makes the call and compares the copy, order
 * included. The last test makes a step throw through a probe; it swaps global state for that and
 * puts it back before it ends.
 */
#include "extract/LinkList.h"
#include "extract/ExtractRun.h"
#include "extract/LinkStore.h"
#include "extract/LinkTestWorld.h"

#include "base/myglobal.h"
#include "common/MessageBox.h"
#include "settings/prefa.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <string>
#include <vector>

namespace {

using Values = std::vector<std::string>;

// sameHostCheck 0 keeps only links of the wanted host, 1 lets other hosts through. With running
// false the run is stopped before the call, which turns the host rule off but still removes
// repeats.
struct ListCase {
    const char* name;
    int sameHostCheck;
    bool running;
    Values input;
    Values expected;
};

// The crawler's variant; the extraction started at host1 and last handled
// the page directory http://host1/dir/; http://host1/known.html is already
// gathered.
const ListCase kCrawlerCases[] = {
    {"EmptyStaysEmpty", 0, true, {}, {}},
    {"OneOfEachInFirstOrder",
     1,
     true,
     {"http://a/1", "http://b/2", "http://a/1", "http://c/3", "http://b/2"},
     {"http://a/1", "http://b/2", "http://c/3"}},
    {"SameHostRule",
     0,
     true,
     {"http://host1:8080/a", "https://host1/b", "ftp://host1/c", "http://other/d",
      "mailto:me@host1", "http://www.host1/e", "http://HOST1/f", "http://host1/dir/",
      "http://user@host1/g"},
     {"http://host1:8080/a", "https://host1/b", "ftp://host1/c", "http://HOST1/f",
      "http://user@host1/g"}},
    {"AllHostsStillDropsKnown",
     1,
     true,
     {"http://other/d", "http://host1/known.html", "http://host1/dir/"},
     {"http://other/d", "http://host1/dir/"}},
    {"StoppedSkipsOnlyTheHostRule",
     0,
     false,
     {"http://other/d", "http://other/d", "http://host1/known.html"},
     {"http://other/d"}},
};

class CrawlerLinkList : public testing::TestWithParam<ListCase> {};

TEST_P(CrawlerLinkList, ReworksTheList) {
    bm::test::LinkTestWorld world;
    world.pref->SameHostCheck = GetParam().sameHostCheck;
    world.store.g_Domain = "host1";
    // Under the host rule a link equal to this address is dropped although its host matches; with
    // sameHostCheck 1 the same link stays.
    world.store.g_host = "http://host1/dir/";
    // The link itself is the key. It is dropped with sameHostCheck 1 and on a stopped run too, so
    // this check depends on neither.
    world.store.g_zenlink["http://host1/known.html"] = "";
    URLALL::ExtractRun run;
    if (!GetParam().running)
        run.Stop();
    Values list = GetParam().input;
    URLALL::mesog_linklist(list, run, world.store);
    EXPECT_EQ(list, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CrawlerLinkList, testing::ValuesIn(kCrawlerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// No domain is set here, so the link to host a matches nothing and goes, while the mailto link,
// which has no host, stays. In SameHostRule, where the domain is host1, a mailto link is dropped.
TEST(CrawlerLinkList, EmptyDomainDropsEveryLinkThatHasAHost) {
    bm::test::LinkTestWorld world;
    URLALL::ExtractRun run;
    Values list = {"http://a/1", "mailto:x@y"};
    URLALL::mesog_linklist(list, run, world.store);
    EXPECT_EQ(list, Values{"mailto:x@y"});
}

// The link import's variant on a page of host1: the filter keeps the page's
// own host (the old test against a directory URL removed every link).
const ListCase kImportCases[] = {
    {"SameHostKeepsPageHost",
     0,
     true,
     {"http://host1/a", "http://host1:81/b", "http://other/c", "http://host1/a"},
     {"http://host1/a", "http://host1:81/b"}},
    {"AllHostsOnlyDeduplicates",
     1,
     true,
     {"http://host1/a", "http://other/c", "http://host1/a"},
     {"http://host1/a", "http://other/c"}},
    {"StoppedOnlyDeduplicates", 0, false, {"http://other/c", "http://other/c"}, {"http://other/c"}},
};

class ImportLinkList : public testing::TestWithParam<ListCase> {};

TEST_P(ImportLinkList, ReworksTheList) {
    bm::test::LinkTestWorld world;
    world.pref->SameHostCheck = GetParam().sameHostCheck;
    // This variant is not handed the store, so the link stays in the result although it is entered
    // here.
    world.store.g_zenlink["http://host1/a"] = "";
    URLALL::ExtractRun run;
    if (!GetParam().running)
        run.Stop();
    Values list = GetParam().input;
    // The host comes in as an argument and is compared without the port: host1:81 passes, other
    // does not.
    URLALL::MG_linklist(list, "host1", run);
    EXPECT_EQ(list, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportLinkList, testing::ValuesIn(kImportCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A step that fails on the way is said in the message box
// "Error<MG_linklist>" by either variant, which then returns; nothing goes
// to the error log.
struct LinkListFailureCase {
    const char* name;
    void (*rework)(Values& list, URLALL::ExtractRun& run, const URLALL::LinkStore& store);
};

const LinkListFailureCase kLinkListFailureCases[] = {
    {"Crawler",
     [](Values& list, URLALL::ExtractRun& run, const URLALL::LinkStore& store) {
         URLALL::mesog_linklist(list, run, store);
     }},
    {"LinkImport",
     [](Values& list, URLALL::ExtractRun& run, const URLALL::LinkStore&) {
         URLALL::MG_linklist(list, "host1", run);
     }},
};

class LinkListFailure : public testing::TestWithParam<LinkListFailureCase> {};

TEST_P(LinkListFailure, IsSaidInABoxAndNotLogged) {
    bm::test::LinkTestWorld world;
    world.pref->ErrorLogCheck = 1;
    std::string savedLog;
    // Leaves the global log empty, so the search below sees only what this test adds; the last
    // swap gives the old text back.
    savedLog.swap(myglobal::g_ErrorLog);
    std::vector<std::string> boxes;
    const auto previousBox =
        myglobal::SetMessageBox([&](const std::string& text) { boxes.push_back(text); });
    int steps = 0;
    // The first step passes and the second throws, so the failure comes with work under way. Probe
    // and box handler refer to locals of this test, so both are replaced before those go out of
    // scope.
    URLALL::SetLinkStepProbe([&] {
        if (++steps == 2)
            throw std::runtime_error("a step fails");
    });
    URLALL::ExtractRun run;
    Values list{"http://host1/a", "http://host1/b", "http://host1/c"};
    GetParam().rework(list, run, world.store);
    URLALL::SetLinkStepProbe(nullptr);
    myglobal::SetMessageBox(previousBox);
    EXPECT_EQ(boxes, Values{"Error<MG_linklist>"});
    EXPECT_EQ(myglobal::g_ErrorLog.find("MG_linklist"), std::string::npos) << myglobal::g_ErrorLog;
    savedLog.swap(myglobal::g_ErrorLog);
}

INSTANTIATE_TEST_SUITE_P(Variants, LinkListFailure, testing::ValuesIn(kLinkListFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
