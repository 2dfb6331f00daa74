/*
 * Drives myglobal::mesog_addlist against a fake list window and reads back the rows it leaves. A
 * URL is first cut at its &quot; entity, then passes the main extractor script or the list-up
 * filter where one is switched on, and what is left becomes a row. The script and the filter sets
 * live outside the fixture, so each test has to leave them empty for the next.
 */
#include "extract/ListIntake.h"

#include "extract/ExtractRun.h"
#include "extract/ExtractorListFake.h"
#include "extract/FilterModule.h"
#include "support/ScopedPref.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using extract_test::ExtractorListFake;
using List = std::vector<std::string>;

class ListIntakeTest : public ::testing::Test {
protected:
    void TearDown() override {
        myglobal::SetMainExtractorScript(nullptr);
        FilterModule::p_FilterSet.clear();
    }

    bm::test::ScopedPref pref;
    ExtractorListFake window;
};

TEST_F(ListIntakeTest, CutsAtTheFirstQuotEntity) {
    myglobal::mesog_addlist("http://h/a&quot;>more&quot;", window);
    // With the entity at position 0 nothing is left before it, and an empty URL adds no row.
    myglobal::mesog_addlist("&quot;http://h/b", window);
    EXPECT_EQ(window.rows, List{"http://h/a"});
}

TEST_F(ListIntakeTest, WithoutScriptOrFilterTheRowIsTheURLByteForByte) {
    const std::string odd = " http://h/a b\t\xe3\x81\x82 ";
    myglobal::mesog_addlist(odd, window);
    // Adding the same URL again gives a second row: intake doesn't look for duplicates.
    myglobal::mesog_addlist(odd, window);
    EXPECT_EQ(window.rows, (List{odd, odd}));
}

TEST_F(ListIntakeTest, MainExtractorScriptRewritesOrDrops) {
    pref->ScriptMainExtractorCheck = 1;
    // Switched on, but no script loaded under the selected name.
    myglobal::mesog_addlist("http://h/a", window);
    // A missing script drops the URL instead of letting it through unchanged.
    EXPECT_TRUE(window.rows.empty());

    List seen;
    std::vector<URLALL::ExtractRun*> runs;
    myglobal::SetMainExtractorScript([&](const std::string& url, URLALL::ExtractRun* run) {
        seen.push_back(url);
        runs.push_back(run);
        return url.find("drop") != std::string::npos ? std::string() : url + "?rewritten";
    });
    URLALL::ExtractRun run;
    myglobal::mesog_addlist("http://h/a&quot;x", window, &run);
    myglobal::mesog_addlist("http://h/drop", window);
    EXPECT_EQ(seen, (List{"http://h/a", "http://h/drop"}));
    // The script of a run's URL ends with that run.
    EXPECT_EQ(runs, (std::vector<URLALL::ExtractRun*>{&run, nullptr}));
    EXPECT_EQ(window.rows, List{"http://h/a?rewritten"});

    pref->ScriptMainExtractorCheck = 0;
    myglobal::mesog_addlist("http://h/drop", window);
    EXPECT_EQ(window.rows.back(), "http://h/drop");
}

TEST_F(ListIntakeTest, ListUpFilterApplies) {
    // The literal is split because a hex escape takes every hex digit that follows: "\x020" would
    // be one character, 0x20, not \x02 and "0".
    FilterModule::p_FilterSet = {"jpg\x02"
                                 "0\x02"
                                 "jpg\x02"};
    pref->FilterPickUp = {1, 0};
    myglobal::mesog_addlist("http://h/a.png", window);
    myglobal::mesog_addlist("http://h/a.jpg", window);
    // The link filter's switch plays no part here.
    pref->FilterPickUp = {0, 0};
    pref->FilterLink = {1, 0};
    myglobal::mesog_addlist("http://h/b.png", window);
    EXPECT_EQ(window.rows, (List{"http://h/a.jpg", "http://h/b.png"}));
}

} // namespace
