/*
 * Checks a throttle for progress reports, with times handed in so that no test has to wait.
 */
#include "common/ProgressPace.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

TEST(ProgressPace, LetsOneReportThroughPerPeriod) {
    ProgressPace pace(100);
    const ProgressPace::Clock::time_point t0{milliseconds(5000)};
    EXPECT_TRUE(pace.Due(t0)) << "the first report is drawn";
    EXPECT_FALSE(pace.Due(t0));
    EXPECT_FALSE(pace.Due(t0 + milliseconds(99)));
    EXPECT_TRUE(pace.Due(t0 + milliseconds(100)));
    // The period runs from the last report let through, at 100, so 150 is too early and 250 is
    // due.
    EXPECT_FALSE(pace.Due(t0 + milliseconds(150)));
    EXPECT_TRUE(pace.Due(t0 + milliseconds(250)));
    pace.Reset();
    EXPECT_TRUE(pace.Due(t0 + milliseconds(251))) << "a new transfer draws at once";
}

} // namespace
