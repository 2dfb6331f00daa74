#include "multi/CountDownTimer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

struct TextRow {
    double remaining;
    const char* text;
};

TEST(CountDownTimerTest, TimeTexts) {
    const TextRow rows[] = {
        {59, "59秒"},
        {0, "0秒"},
        {60, "1分0秒"},
        {3599, "59分59秒"},
        {3600, "1時間0分0秒"},
        {3601, "1時間0分1秒"},
        {5399, "1時間29分59秒"},
        {30, "30秒"},
        {-1, "-1秒"},
    };
    for (const TextRow& row : rows)
        EXPECT_EQ(CountDownTimer::TimeText(row.remaining), row.text) << row.remaining;
}

// A time past the longest count-down (hours typed as "1e20" or "1e400", or
// never a number) is shown as the longest, never cast into nonsense.
TEST(CountDownTimerTest, TimesPastTheLongestAreShownAsTheLongest) {
    // The longest count-down: 2^31 - 1 seconds.
    const char* longest = "596523時間14分7秒";
    const TextRow rows[] = {
        {2147483647, longest},
        {1e20, longest},
        {std::numeric_limits<double>::infinity(), longest},
        {-std::numeric_limits<double>::infinity(), "-7秒"},
        {std::numeric_limits<double>::quiet_NaN(), "0秒"},
    };
    for (const TextRow& row : rows)
        EXPECT_EQ(CountDownTimer::TimeText(row.remaining), row.text) << row.remaining;
}

// A timer on a clock the test moves; Tick stands for the timer's period.
class CountDownClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = CountDownTimer::SetClock([this] { return nowMs; });
        timer.TimeDisplay = [this](const std::string& text) {
            shown.push_back(text);
        };
        timer.TimeUp = [this] {
            ++timeUps;
        };
    }
    void TearDown() override { CountDownTimer::SetClock(previous); }
    void tickAt(std::int64_t ms) {
        nowMs = ms;
        timer.Tick();
    }

    std::int64_t nowMs = 1'000'000;
    CountDownTimer::Clock previous;
    CountDownTimer timer;
    Strings shown;
    int timeUps = 0;
};

TEST_F(CountDownClockTest, OneMinuteCountsDownToTimeUp) {
    timer.Arm(60);
    EXPECT_EQ(timer.Mode(), rt::Timer::ModeMultiple);
    EXPECT_EQ(timer.Period(), 1000);
    for (int s = 1; s <= 59; ++s)
        tickAt(1'000'000 + s * 1000);
    EXPECT_EQ(shown.front(), "59秒");
    EXPECT_EQ(shown.back(), "1秒");
    EXPECT_EQ(timeUps, 0);
    tickAt(1'060'000);
    EXPECT_EQ(shown.back(), "0秒");
    EXPECT_EQ(timeUps, 1);
    EXPECT_EQ(timer.Mode(), rt::Timer::ModeOff);
    EXPECT_EQ(timer.CountDownTime, 0);
    EXPECT_EQ(timer.p_Count, 0);
}

TEST_F(CountDownClockTest, LateTicksFollowTheClock) {
    timer.Arm(5400);
    tickAt(1'001'000);
    EXPECT_EQ(shown.back(), "1時間29分59秒");
    // The loop was held up for ten minutes: the next tick shows the time
    // that is really left.
    tickAt(1'601'000);
    EXPECT_EQ(shown.back(), "1時間19分59秒");
    // A tick that comes a little early stands for the nearest second.
    tickAt(1'601'980);
    EXPECT_EQ(shown.back(), "1時間19分58秒");
    tickAt(1'000'000 + 5400 * 1000 + 3000);
    EXPECT_EQ(timeUps, 1) << "a tick past the end ends it at once";
}

TEST_F(CountDownClockTest, ZeroOrLessEndsAtTheFirstTick) {
    timer.Arm(0);
    tickAt(1'001'000);
    EXPECT_EQ(timeUps, 1);
    EXPECT_EQ(shown, (Strings{"-1秒"}));
}

TEST_F(CountDownClockTest, ALengthPastTheLongestCountsFromTheLongest) {
    timer.Arm(std::numeric_limits<double>::infinity());
    EXPECT_EQ(timer.CountDownTime, 2147483647);
    tickAt(1'001'000);
    EXPECT_EQ(shown.back(), "596523時間14分6秒");
    EXPECT_EQ(timeUps, 0);
}

TEST_F(CountDownClockTest, DisarmingKeepsTheCounters) {
    timer.Arm(120);
    tickAt(1'001'000);
    timer.SetMode(rt::Timer::ModeOff);
    EXPECT_EQ(timer.CountDownTime, 120);
    EXPECT_EQ(timer.p_Count, 1);
    timer.Arm(30);
    tickAt(1'002'000);
    EXPECT_EQ(shown.back(), "29秒") << "arming starts the count afresh";
}

} // namespace
