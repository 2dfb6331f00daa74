/*
 * Checks a clock that takes over timers armed while it lives. The function given to it turns a
 * timer's period into a real wait in milliseconds or into kHeld, and a held timer fires only
 * inside Advance. The tests therefore make the clock first, arm the timers next and then move the
 * time, which makes the exact order and moment of firing testable. Timers still held when the
 * clock is destroyed go on in real time.
 */
#include "runtime/TimerTestClock.h"
#include "runtime/Timer.h"
#include "support/Spin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using bm::test::spinUntil;
using rt::TimerTestClock;

// Holds the timers of a second or more; every shorter one waits 1 ms.
int HoldFromASecond(int period) {
    // The bound is inclusive: a period of 1000 is held, while one of 500 becomes a real wait of 1
    // ms.
    return period >= 1000 ? TimerTestClock::kHeld : 1;
}

TEST(TimerTestClock, AHeldTimerFiresOnlyAsTheClockPassesItsTime) {
    TimerTestClock clock(HoldFromASecond);
    rt::Timer timeOut;
    int fired = 0;
    timeOut.Action = [&] {
        ++fired;
    };
    timeOut.SetPeriod(30000);
    timeOut.SetMode(rt::Timer::ModeSingle);
    rt::Timer paced;
    bool pacedFired = false;
    paced.Action = [&] {
        pacedFired = true;
    };
    paced.SetPeriod(500);
    paced.SetMode(rt::Timer::ModeSingle);
    // The short one runs on real time, and the held one has not fired meanwhile.
    ASSERT_TRUE(spinUntil([&] { return pacedFired; }));
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(clock.HeldCount(), 1);

    // 29999 stops one millisecond short of the 30000 due time; the next step of 1 lands exactly on
    // it, and that is enough to fire.
    clock.Advance(29999);
    EXPECT_EQ(fired, 0);
    clock.Advance(1);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(timeOut.Mode(), rt::Timer::ModeOff);
    EXPECT_EQ(clock.HeldCount(), 0);
}

TEST(TimerTestClock, ReArmingPutsTheDueTimeOffFromTheClocksNow) {
    TimerTestClock clock(HoldFromASecond);
    rt::Timer t;
    int fired = 0;
    t.Action = [&] {
        ++fired;
    };
    t.SetPeriod(3000);
    t.SetMode(rt::Timer::ModeSingle);
    clock.Advance(2000);
    // At clock time 2000 the due time moves from 3000 to 5000, so 2999 more reaches 4999 and the
    // last millisecond fires it.
    t.Reset();
    clock.Advance(2999);
    EXPECT_EQ(fired, 0);
    clock.Advance(1);
    EXPECT_EQ(fired, 1);
    t.SetMode(rt::Timer::ModeSingle);
    t.SetMode(rt::Timer::ModeOff);
    clock.Advance(10000);
    EXPECT_EQ(fired, 1) << "a timer switched off fired";
}

TEST(TimerTestClock, TimersFireInTheOrderOfTheirTimeAndRepeatingOnesEachPeriod) {
    TimerTestClock clock(HoldFromASecond);
    std::vector<std::string> fired;
    rt::Timer late, early, repeating;
    late.Action = [&] {
        fired.push_back("late");
    };
    early.Action = [&] {
        fired.push_back("early");
    };
    repeating.Action = [&] {
        fired.push_back("repeating");
    };
    late.SetPeriod(5000);
    late.SetMode(rt::Timer::ModeSingle);
    early.SetPeriod(1500);
    early.SetMode(rt::Timer::ModeSingle);
    repeating.SetPeriod(2000);
    repeating.SetMode(rt::Timer::ModeMultiple);

    // One step passes every due time in turn: early at 1500, repeating at 2000 and 4000, late at
    // 5000, and repeating again at 6000, the end of the step included.
    clock.Advance(6000);

    EXPECT_EQ(fired,
              (std::vector<std::string>{"early", "repeating", "repeating", "late", "repeating"}));
}

// Timers due at one moment fire in the order they were armed, whatever
// their places in memory: a test that times out several transfers at once
// sees them end in one order at every run.
TEST(TimerTestClock, TimersDueTogetherFireInTheOrderTheyWereArmed) {
    TimerTestClock clock(HoldFromASecond);
    std::vector<std::unique_ptr<rt::Timer>> timers;
    std::vector<int> fired;
    for (int i = 0; i < 8; ++i)
        timers.push_back(std::make_unique<rt::Timer>());
    // Armed in an order of their own, not the order they were made in.
    const std::vector<int> order = {5, 2, 7, 0, 3, 6, 1, 4};
    for (const int i : order) {
        timers[static_cast<std::size_t>(i)]->Action = [&fired, i] {
            fired.push_back(i);
        };
        timers[static_cast<std::size_t>(i)]->SetPeriod(4000);
        timers[static_cast<std::size_t>(i)]->SetMode(rt::Timer::ModeSingle);
    }

    clock.Advance(4000);

    // The actions push their own number, so the result can be compared with the arming order
    // directly.
    EXPECT_EQ(fired, order);
}

TEST(TimerTestClock, ATimerDestroyedByAnotherOnesActionNeverFires) {
    TimerTestClock clock(HoldFromASecond);
    auto victim = std::make_unique<rt::Timer>();
    bool victimFired = false;
    victim->Action = [&] {
        victimFired = true;
    };
    victim->SetPeriod(2000);
    victim->SetMode(rt::Timer::ModeSingle);
    rt::Timer killer;
    killer.Action = [&] {
        victim.reset();
    };
    killer.SetPeriod(1000);
    killer.SetMode(rt::Timer::ModeSingle);

    // Covers both due times, 1000 and 2000, in one call, so the victim disappears while Advance is
    // still under way.
    clock.Advance(5000);

    EXPECT_FALSE(victimFired);
    EXPECT_EQ(clock.HeldCount(), 0);
}

TEST(TimerTestClock, HeldTimersGoBackToRealTimeWhenTheClockEnds) {
    rt::Timer t;
    bool fired = false;
    t.Action = [&] {
        fired = true;
    };
    {
        // Holds even the 20 ms timer; the clock's end at the closing brace is what lets it fire
        // below.
        TimerTestClock clock([](int) { return TimerTestClock::kHeld; });
        t.SetPeriod(20);
        t.SetMode(rt::Timer::ModeSingle);
    }
    EXPECT_TRUE(spinUntil([&] { return fired; }));
}

} // namespace
