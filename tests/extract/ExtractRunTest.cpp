/*
 * Checks how extraction runs start and stop. BeginExclusive first stops the run that is current,
 * then makes the new one current, while runs built directly, as the imports are here, work beside
 * it. A run is passed to the link readers along with the shared store, so stopping one run must
 * not keep another from reading links.
 */
#include "extract/ExtractRun.h"
#include "extract/LinkExtractor.h"
#include "extract/LinkTestWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ExtractRun, StopIsHeardOnce) {
    URLALL::ExtractRun run;
    int stopped = 0;
    run.Stopped = [&] {
        ++stopped;
    };
    EXPECT_TRUE(run.Running());
    run.Stop();
    // The second Stop finds the run already ended and must not call Stopped again, so the count
    // stays at 1.
    run.Stop();
    EXPECT_FALSE(run.Running());
    EXPECT_EQ(stopped, 1);
}

TEST(ExtractRun, SecondExclusiveStartStopsTheFirst) {
    const auto first = URLALL::ExtractRun::BeginExclusive();
    bool firstStopped = false;
    first->Stopped = [&] {
        firstStopped = true;
        // The new run is not current yet while the old one winds down.
        EXPECT_EQ(URLALL::ExtractRun::Current(), nullptr);
    };
    EXPECT_EQ(URLALL::ExtractRun::Current(), first);

    const auto second = URLALL::ExtractRun::BeginExclusive();
    // Read straight after the call, so Stopped has to run inside BeginExclusive, not later from an
    // event loop.
    EXPECT_TRUE(firstStopped);
    EXPECT_FALSE(first->Running());
    EXPECT_TRUE(second->Running());
    EXPECT_EQ(URLALL::ExtractRun::Current(), second);

    second->Stop();
    // Stopping the current run leaves none; the first run does not come back.
    EXPECT_EQ(URLALL::ExtractRun::Current(), nullptr);
}

TEST(ExtractRun, OneRunsStopNeverStopsAnother) {
    bm::test::LinkTestWorld world;
    world.store.g_Domain = "h";
    const auto crawl = URLALL::ExtractRun::BeginExclusive();
    URLALL::ExtractRun import;
    std::vector<std::string> list;
    URLALL::MG_URLlink(R"(<a href="a.html">)", "http://h/p.html", "", list, import, world.store);
    import.Stop();
    EXPECT_TRUE(crawl->Running());
    URLALL::mesog_URLlink(R"(<a href="b.html">)", "http://h/p.html", "", *crawl, world.store);
    // The import read a.html against the same store, yet only the crawl's link may appear among
    // these keys.
    EXPECT_EQ(world.store.g_zenlink.Keys(), std::vector<std::string>{"http://h/b.html"});

    crawl->Stop();
    URLALL::ExtractRun secondImport;
    list.clear();
    URLALL::MG_URLlink(R"(<a href="c.html">)", "http://h/p.html", "", list, secondImport,
                       world.store);
    EXPECT_EQ(list, std::vector<std::string>{"http://h/c.html"});
}

} // namespace
