/*
 * Lets timers run on elapsed time and counts how often their actions are called. Action and period
 * are set before the mode, because setting the mode starts the countdown. Each test then waits in
 * spinUntil for a condition on local counters that the actions write by reference.
 */
#include "runtime/Timer.h"
#include "support/Spin.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <gtest/gtest.h>

namespace {

using bm::test::spinUntil;

TEST(Timer, SingleFiresOnceAndRepeatingKeepsFiring) {
    rt::Timer once, many;
    int onceCount = 0, manyCount = 0;
    once.Action = [&] {
        ++onceCount;
    };
    many.Action = [&] {
        ++manyCount;
    };
    once.SetPeriod(5);
    many.SetPeriod(5);
    once.SetMode(rt::Timer::ModeSingle);
    many.SetMode(rt::Timer::ModeMultiple);
    ASSERT_TRUE(spinUntil([&] { return manyCount >= 5; }));
    EXPECT_EQ(onceCount, 1);
    EXPECT_EQ(once.Mode(), rt::Timer::ModeOff);
}

TEST(Timer, SettingModeAgainRearmsTheCountdown) {
    rt::Timer t;
    int fired = 0;
    t.Action = [&] {
        ++fired;
    };
    t.SetPeriod(200);
    t.SetMode(rt::Timer::ModeSingle);
    // Re-arming every 50 ms keeps a 200 ms single-shot timer from firing.
    rt::Timer rearm;
    int rearms = 0;
    rearm.Action = [&] {
        // Firings 1 to 7 re-arm t and the eighth only counts, so t's last countdown starts near
        // 350 ms and can run out.
        if (++rearms < 8)
            t.SetMode(rt::Timer::ModeSingle);
    };
    rearm.SetPeriod(50);
    rearm.SetMode(rt::Timer::ModeMultiple);
    ASSERT_TRUE(spinUntil([&] { return rearms >= 8; }));
    EXPECT_EQ(fired, 0);
    ASSERT_TRUE(spinUntil([&] { return fired == 1; }));
}

TEST(Timer, ATimerDestroyedOrSwitchedOffInItsActionNeverFiresAgain) {
    auto owned = std::make_unique<rt::Timer>();
    int fired = 0;
    owned->Action = [&] {
        ++fired;
        // Destroys the timer together with the Action still running, so the increment has to come
        // first.
        owned.reset();
    };
    owned->SetPeriod(1);
    owned->SetMode(rt::Timer::ModeMultiple);
    rt::Timer off;
    int offFired = 0;
    off.Action = [&] {
        ++offFired;
        off.SetMode(rt::Timer::ModeOff);
    };
    off.SetPeriod(1);
    off.SetMode(rt::Timer::ModeMultiple);
    // Waits 100 ms against periods of 1 ms, so that an extra firing would show in the counts.
    rt::Timer guard;
    bool waited = false;
    guard.Action = [&] {
        waited = true;
    };
    guard.SetPeriod(100);
    guard.SetMode(rt::Timer::ModeSingle);
    ASSERT_TRUE(spinUntil([&] { return waited; }));
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(offFired, 1);
}

} // namespace
