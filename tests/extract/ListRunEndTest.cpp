/*
 * Covers the two steps that close an extraction: myglobal::mesog_onajiURLkesi removes repeated
 * rows, and myglobal::mesog_urllist writes the count, resets the heading, saves, and may register
 * downloads. Both take the run and leave the list alone once it is stopped. The fake window
 * records what they do, and the run's Status callback collects the messages.
 */
#include "extract/ListRunEnd.h"

#include "extract/ExtractRun.h"
#include "extract/ExtractorListFake.h"
#include "support/ScopedPref.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using extract_test::ExtractorListFake;
using List = std::vector<std::string>;

class ListRunEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        run.Status = [this](const std::string& s) {
            statuses.push_back(s);
        };
    }
    // g_webget is a global that the settings object doesn't hold, so it is reset by hand.
    void TearDown() override { myglobal::g_webget = false; }

    bm::test::ScopedPref pref;
    ExtractorListFake window;
    URLALL::ExtractRun run;
    std::vector<std::string> statuses;
};

TEST_F(ListRunEndTest, DuplicatesGoAndFirstAppearanceOrderStays) {
    // The third and fifth rows repeat "b" and "a" and go; the first of each keeps its place.
    window.rows = {"http://h/b", "http://h/a", "http://h/b",
                   "http://h/c", "http://h/a", "http://h/B"};
    myglobal::mesog_onajiURLkesi(window, run);
    // Paths are case-sensitive, so rows that differ in case both stay.
    EXPECT_EQ(window.rows, (List{"http://h/b", "http://h/a", "http://h/c", "http://h/B"}));
    EXPECT_EQ(statuses, List{"重複チェック"});
    EXPECT_TRUE(window.visible);
}

TEST_F(ListRunEndTest, ListWithoutDuplicatesKeepsItsOrder) {
    window.rows = {"z", "y", "x"};
    myglobal::mesog_onajiURLkesi(window, run);
    EXPECT_EQ(window.rows, (List{"z", "y", "x"}));
}

TEST_F(ListRunEndTest, DuplicatesAllowedOrRunStoppedLeaveTheList) {
    const List rows{"a", "a", "b"};
    // Both nonzero values keep the duplicates.
    for (int chofuku : {1, 2}) {
        pref->Chofuku = chofuku;
        window.rows = rows;
        myglobal::mesog_onajiURLkesi(window, run);
        EXPECT_EQ(window.rows, rows);
    }
    // Back at 0, duplicates would be removed, so only the stop can explain the unchanged rows. The
    // empty statuses afterwards show that none of the three calls got as far as its message.
    pref->Chofuku = 0;
    run.Stop();
    myglobal::mesog_onajiURLkesi(window, run);
    EXPECT_EQ(window.rows, rows);
    EXPECT_TRUE(statuses.empty());
}

// A stop while the rows are read leaves the list as it was.
TEST_F(ListRunEndTest, StopWhileReadingLeavesTheListUntouched) {
    // Stops the run when the second of three rows is read, so the stop falls inside the reading
    // loop and not before the call.
    class StoppingList : public ExtractorListFake {
    public:
        explicit StoppingList(URLALL::ExtractRun& r) : run(r) {}
        std::string List(int row) const override {
            if (row == 1)
                run.Stop();
            return ExtractorListFake::List(row);
        }
        // A reference lets the const List method stop the very run that was passed to the step.
        URLALL::ExtractRun& run;
    } stopping(run);
    stopping.rows = {"a", "a", "b"};
    myglobal::mesog_onajiURLkesi(stopping, run);
    EXPECT_EQ(stopping.rows, (List{"a", "a", "b"}));
    // No visibility change is recorded, so the stop has to be noticed before the list is hidden or
    // shown.
    EXPECT_TRUE(stopping.visibility.empty());
}

TEST_F(ListRunEndTest, EndOfRunSetsCountSortMarkAndSaves) {
    window.rows = {"a", "b", "c"};
    // Starts at a value other than -1, so that the reset shows.
    window.heading = 0;
    myglobal::mesog_urllist(window, &run);
    EXPECT_EQ(window.label, "項目数：3");
    EXPECT_EQ(window.heading, -1);
    EXPECT_EQ(window.saves, 1);
    EXPECT_EQ(window.downloads, 0);

    window.rows.clear();
    myglobal::mesog_urllist(window, &run);
    EXPECT_EQ(window.label, "項目数：0");
}

struct RegisterRow {
    const char* name;
    bool webget;
    int autoAdd;
    int downloads;
};

// Registration needs both conditions: a web extraction with auto-add gives 1, and taking away
// either one gives 0.
const RegisterRow kRegister[] = {
    {"WebExtractionAutoAdd", true, 1, 1},
    {"WebExtractionNoAutoAdd", true, 0, 0},
    {"TextExtractionAutoAdd", false, 1, 0},
};

// Inherits the fixture so that g_webget is also reset after each table row.
class ListRunEndRegisterTest : public ListRunEndTest,
                               public ::testing::WithParamInterface<RegisterRow> {};

TEST_P(ListRunEndRegisterTest, RegistersOnlyAfterAWebExtraction) {
    myglobal::g_webget = GetParam().webget;
    pref->AutoAddDLlist = GetParam().autoAdd;
    window.rows = {"a"};
    myglobal::mesog_urllist(window, &run);
    EXPECT_EQ(window.downloads, GetParam().downloads);
}

INSTANTIATE_TEST_SUITE_P(Table, ListRunEndRegisterTest, ::testing::ValuesIn(kRegister),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListRunEndTest, NoLiveRunChangesNothing) {
    // Everything registration needs is set, so zero downloads can come only from the null run or
    // the stopped one.
    myglobal::g_webget = true;
    pref->AutoAddDLlist = 1;
    window.rows = {"a"};
    window.label = "before";
    myglobal::mesog_urllist(window, nullptr);
    run.Stop();
    myglobal::mesog_urllist(window, &run);
    EXPECT_EQ(window.label, "before");
    EXPECT_EQ(window.heading, 0);
    EXPECT_EQ(window.saves, 0);
    EXPECT_EQ(window.downloads, 0);
}

} // namespace
