/*
 * Checks how MG_Extractor turns a typed URL into a started crawl, and how MG_ClipboardFilter turns
 * clipboard text into a URL. A recording crawl starter takes the crawler's place, so a start is
 * judged by the run it hands over and by the page saved at that moment. The globals involved
 * outlive a test, so the fixture sets them up before each one and clears them afterwards.
 */
#include "extract/ExtractionStart.h"

#include "extract/ExtractRun.h"
#include "extract/FilterModule.h"
#include "extract/LinkStore.h"
#include "support/ScopedPref.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class ExtractionStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        pref->URLsave = "unchanged";
        // Copies URLsave inside the call, so a page saved only after the crawler was started would
        // show up in started as "unchanged".
        myglobal::SetCrawlStarter([this](std::shared_ptr<URLALL::ExtractRun> run) {
            runs.push_back(std::move(run));
            started.push_back(pref->URLsave);
        });
    }
    void TearDown() override {
        // The starter captures this fixture, so it has to be gone before the fixture is destroyed.
        myglobal::SetCrawlStarter(nullptr);
        myglobal::g_webget = false;
        URLALL::Links().g_hajimeteget = false;
        FilterModule::p_FilterSet.clear();
    }

    bm::test::ScopedPref pref;
    std::vector<std::shared_ptr<URLALL::ExtractRun>> runs;
    std::vector<std::string> started;
};

struct FormRow {
    const char* name;
    const char* url;
    const char* page; // nullptr: refused
};

const FormRow kForms[] = {
    {"Http", "http://h/x", "http://h/x"},
    {"HttpsCapitals", "HTTPS://h/x", "HTTPS://h/x"},
    {"TrimmedMissingH", "  ttp://h/x  ", "http://h/x"},
    {"MissingHKeepsCase", "TTPS://h/x", "hTTPS://h/x"},
    {"IdeographicSpaceEndsThePage", "\u3000http://h/x.html\u3000次", "http://h/x.html"},
    {"Ftp", "ftp://h/x", nullptr},
    {"NoScheme", "h/x", nullptr},
    {"Empty", "", nullptr},
};

class ExtractionFormTest : public ExtractionStartTest,
                           public ::testing::WithParamInterface<FormRow> {};

TEST_P(ExtractionFormTest, AcceptsTheFourForms) {
    const bool accepted = myglobal::MG_Extractor(GetParam().url);
    // A refusal must leave no trace: no run, the saved page as it was, and g_webget still off.
    if (!GetParam().page) {
        EXPECT_FALSE(accepted);
        EXPECT_TRUE(started.empty());
        EXPECT_EQ(pref->URLsave, "unchanged");
        EXPECT_FALSE(myglobal::g_webget);
        return;
    }
    EXPECT_TRUE(accepted);
    EXPECT_EQ(started, std::vector<std::string>{GetParam().page});
    EXPECT_EQ(pref->URLsave, GetParam().page);
    EXPECT_TRUE(myglobal::g_webget);
    EXPECT_TRUE(URLALL::Links().g_hajimeteget);
}

INSTANTIATE_TEST_SUITE_P(Forms, ExtractionFormTest, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

// A second start stops the extraction in progress, so two crawls never fill
// the one list together.
TEST_F(ExtractionStartTest, SecondStartStopsTheFirst) {
    ASSERT_TRUE(myglobal::MG_Extractor("http://h/1"));
    ASSERT_TRUE(myglobal::MG_Extractor("http://h/2"));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_FALSE(runs[0]->Running());
    EXPECT_TRUE(runs[1]->Running());
    EXPECT_EQ(URLALL::ExtractRun::Current(), runs[1]);
    runs[1]->Stop();
}

TEST_F(ExtractionStartTest, NoCrawlerNoStart) {
    myglobal::SetCrawlStarter(nullptr);
    EXPECT_FALSE(myglobal::MG_Extractor("http://h/x"));
    EXPECT_EQ(pref->URLsave, "unchanged");
}

TEST_F(ExtractionStartTest, ClipboardFilterTakesTheTrimmedFirstLine) {
    // With a negative set number the first line comes back trimmed but unfiltered.
    pref->ClipboardFilterIndex = -1;
    EXPECT_EQ(myglobal::MG_ClipboardFilter(" http://h/1 \rhttp://h/2"), "http://h/1");
    // This platform's clipboard ends its lines in LF.
    EXPECT_EQ(myglobal::MG_ClipboardFilter("http://h/1\nhttp://h/2"), "http://h/1");
    EXPECT_EQ(myglobal::MG_ClipboardFilter("\t\r\nhttp://h/2"), "");
    EXPECT_EQ(myglobal::MG_ClipboardFilter("no scheme"), "no scheme");

    // The record ends after its third field; the missing ones count as switched off, so the
    // extension jpg alone decides.
    FilterModule::p_FilterSet = {"jpg\x02"
                                 "0\x02"
                                 "jpg\x02"};
    pref->ClipboardFilterIndex = 0;
    EXPECT_EQ(myglobal::MG_ClipboardFilter("http://h/a.jpg\r\n"), "http://h/a.jpg");
    EXPECT_EQ(myglobal::MG_ClipboardFilter("http://h/a.png"), "");
}

} // namespace
