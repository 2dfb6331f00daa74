#include "runtime/Thread.h"
#include "runtime/Timer.h"
#include "support/Spin.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <array>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using bm::test::spinUntil;

namespace {

// Counts its destruction: shows that a killed body's stack was unwound.
struct Sentinel {
    int& destroyed;
    ~Sentinel() { ++destroyed; }
};

// Uses about `bytes` of stack; the frame stays live across the recursive call,
// so the compiler cannot fold the recursion into a loop. Frames smaller than a
// page cannot step over the guard page of a fiber's stack.
[[gnu::noinline]] int deepRecursion(std::size_t bytes) {
    volatile char frame[1024];
    frame[0] = 1;
    const int below = bytes > sizeof frame ? deepRecursion(bytes - sizeof frame) : 0;
    return below + frame[0];
}

constexpr std::size_t kDeep = 200 * 1024;
constexpr std::size_t kSmallStack = 64 * 1024;

TEST(Thread, StartsAtTheNextLoopTurnRunsOnceAndCanRunAgain) {
    rt::Thread t;
    int runs = 0;
    bool onFiber = false;
    t.OnRun = [&] {
        ++runs;
        onFiber = rt::onFiber();
        rt::sleepCurrent(1);
    };
    EXPECT_EQ(t.State(), rt::Thread::NotRunning);
    t.Run();
    t.Run(); // ignored: it runs already
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(t.State(), rt::Thread::Running);
    ASSERT_TRUE(spinUntil([&] { return t.State() == rt::Thread::NotRunning; }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(onFiber);
    EXPECT_FALSE(rt::onFiber());
    t.Run();
    ASSERT_TRUE(spinUntil([&] { return t.State() == rt::Thread::NotRunning; }));
    EXPECT_EQ(runs, 2);
}

TEST(Thread, YieldingThreadsInterleaveWhileATimerFires) {
    rt::Timer timer;
    int ticks = 0;
    timer.Action = [&] {
        ++ticks;
    };
    timer.SetPeriod(1);
    timer.SetMode(rt::Timer::ModeMultiple);

    constexpr int kThreads = 3;
    std::array<rt::Thread, kThreads> threads;
    std::array<long, kThreads> counts{};
    // sawMoving[i][j]: thread i saw thread j's counter move while it ran.
    std::array<std::array<bool, kThreads>, kThreads> sawMoving{};
    std::array<int, kThreads> ticksSeen{};
    bool stop = false;
    for (int i = 0; i < kThreads; ++i) {
        threads[i].OnRun = [&, i] {
            const auto start = counts;
            const int startTicks = ticks;
            while (!stop) {
                ++counts[i];
                for (int j = 0; j < kThreads; ++j)
                    sawMoving[i][j] = sawMoving[i][j] || (j != i && counts[j] != start[j]);
                ticksSeen[i] = ticks - startTicks;
                rt::yieldToLoop();
            }
        };
        threads[i].Run();
    }
    const bool interleaved = spinUntil([&] {
        for (int i = 0; i < kThreads; ++i) {
            if (ticksSeen[i] < 3)
                return false;
            for (int j = 0; j < kThreads; ++j)
                if (j != i && !sawMoving[i][j])
                    return false;
        }
        return true;
    });
    stop = true;
    EXPECT_TRUE(interleaved);
    for (int i = 0; i < kThreads; ++i)
        EXPECT_GE(ticksSeen[i], 3) << "thread " << i;
    ASSERT_TRUE(spinUntil([&] {
        for (const auto& t : threads)
            if (t.State() != rt::Thread::NotRunning)
                return false;
        return true;
    }));
}

TEST(Thread, SleepSuspendsForAtLeastThePeriodWhileTheLoopServesATimer) {
    rt::Timer timer;
    int ticks = 0;
    timer.Action = [&] {
        ++ticks;
    };
    timer.SetPeriod(2);
    timer.SetMode(rt::Timer::ModeMultiple);
    rt::Thread t;
    qint64 slept = -1;
    int ticksWhileAsleep = -1;
    t.OnRun = [&] {
        QElapsedTimer clock;
        clock.start();
        const int before = ticks;
        t.Sleep(100);
        slept = clock.elapsed();
        ticksWhileAsleep = ticks - before;
    };
    t.Run();
    ASSERT_TRUE(spinUntil([&] { return t.State() == rt::Thread::Sleeping; }));
    ASSERT_TRUE(spinUntil([&] { return t.State() == rt::Thread::NotRunning; }));
    EXPECT_GE(slept, 100);
    EXPECT_GE(ticksWhileAsleep, 1);
}

TEST(Thread, OnTheMainStackTheFiberCallsReturnAtOnce) {
    EXPECT_FALSE(rt::onFiber());
    rt::yieldToLoop();
    // An hour: a sleep that did anything here would hang the test.
    rt::sleepCurrent(60 * 60 * 1000);
    bool ran = false;
    rt::runOnMainStack([&] { ran = !rt::onFiber(); });
    EXPECT_TRUE(ran);
}

TEST(Thread, RunOnMainStackRunsADeepCallForASmallFiberAndComesBack) {
    rt::Thread t;
    t.StackSize = kSmallStack;
    bool onFiberInside = true, onFiberAfter = false;
    int depth = 0;
    std::string error;
    t.OnRun = [&] {
        rt::runOnMainStack([&] {
            onFiberInside = rt::onFiber();
            depth = deepRecursion(kDeep);
        });
        onFiberAfter = rt::onFiber();
        try {
            rt::runOnMainStack([] { throw std::runtime_error("from the main stack"); });
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
    };
    t.Run();
    ASSERT_TRUE(spinUntil([&] { return t.State() == rt::Thread::NotRunning; }));
    EXPECT_FALSE(onFiberInside);
    EXPECT_EQ(depth, static_cast<int>(kDeep / 1024));
    EXPECT_TRUE(onFiberAfter);
    EXPECT_EQ(error, "from the main stack");
}

// The test code is the same in the program linked plain and in its twin
// linked with the sanitizers' runtime: only the twin defines ASan's entry.
extern "C" void __asan_init() __attribute__((weak));

// The guard page below a fiber's stack turns an overflow into a crash instead
// of silently overwriting whatever lies below. AddressSanitizer catches the
// fault itself, reports it and exits.
TEST(ThreadDeathTest, OverflowingTheFiberStackHitsTheGuardPage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool underAsan = &__asan_init != nullptr;
    // ASan exits with 1 after its report, or aborts when told to
    // (abort_on_error, as the test entries run it).
    const auto crashed = [underAsan](int status) {
        if (!underAsan) return testing::KilledBySignal(SIGSEGV)(status);
        return testing::ExitedWithCode(1)(status) || testing::KilledBySignal(SIGABRT)(status);
    };
    const char* const report = underAsan ? "AddressSanitizer" : "";
    EXPECT_EXIT(
        {
            rt::Thread t;
            t.StackSize = kSmallStack;
            t.OnRun = [] {
                deepRecursion(kSmallStack + 16 * 1024);
            };
            t.Run();
            spinUntil([&] { return t.State() == rt::Thread::NotRunning; });
            std::exit(0);
        },
        crashed, report);
}

TEST(Thread, AnEscapingExceptionEndsOnlyItsThread) {
    rt::Thread throwsStd, throwsOther, survivor;
    long survived = 0;
    bool stop = false;
    throwsStd.OnRun = [] {
        rt::sleepCurrent(1);
        throw std::runtime_error("escapes the body");
    };
    throwsOther.OnRun = [] {
        rt::sleepCurrent(1);
        throw 42;
    };
    survivor.OnRun = [&] {
        while (!stop) {
            ++survived;
            rt::sleepCurrent(1);
        }
    };
    survivor.Run();
    throwsStd.Run();
    throwsOther.Run();
    ASSERT_TRUE(spinUntil([&] {
        return throwsStd.State() == rt::Thread::NotRunning &&
               throwsOther.State() == rt::Thread::NotRunning;
    }));
    const long atEnd = survived;
    EXPECT_TRUE(spinUntil([&] { return survived > atEnd + 3; }));
    EXPECT_NE(survivor.State(), rt::Thread::NotRunning);
    stop = true;
    ASSERT_TRUE(spinUntil([&] { return survivor.State() == rt::Thread::NotRunning; }));
}

// Two fibers each suspend inside a catch block; each must rethrow its own
// exception, not the one the other fiber caught meanwhile.
TEST(Thread, ExceptionsBeingHandledStayWithTheirFiber) {
    std::array<rt::Thread, 2> threads;
    std::array<std::string, 2> rethrown;
    for (int i = 0; i < 2; ++i) {
        threads[i].OnRun = [&, i] {
            try {
                throw std::runtime_error("thread " + std::to_string(i));
            } catch (...) {
                rt::sleepCurrent(20);
                try {
                    throw;
                } catch (const std::exception& e) {
                    rethrown[i] = e.what();
                }
            }
        };
        threads[i].Run();
    }
    ASSERT_TRUE(spinUntil([&] {
        return threads[0].State() == rt::Thread::NotRunning &&
               threads[1].State() == rt::Thread::NotRunning;
    }));
    EXPECT_EQ(rethrown[0], "thread 0");
    EXPECT_EQ(rethrown[1], "thread 1");
}

TEST(Thread, ABodyStartsAnotherThreadThatRunsOnItsOwnFiberLater) {
    rt::Thread parent;
    bool childStarted = false, childOnFiber = false, startedInsideRun = true, childEnded = false;
    parent.OnRun = [&] {
        rt::Thread child;
        child.OnRun = [&] {
            childStarted = true;
            childOnFiber = rt::onFiber();
        };
        child.Run();
        startedInsideRun = childStarted;
        while (child.State() != rt::Thread::NotRunning)
            rt::sleepCurrent(1);
        childEnded = true;
    };
    parent.Run();
    ASSERT_TRUE(spinUntil([&] { return parent.State() == rt::Thread::NotRunning; }));
    EXPECT_FALSE(startedInsideRun);
    EXPECT_TRUE(childStarted);
    EXPECT_TRUE(childOnFiber);
    EXPECT_TRUE(childEnded);
}

// The parent's unwinding destroys the child's Thread object, whose destructor
// must reach the main stack from a fiber that is unwinding.
TEST(Thread, KillingABodyKillsTheThreadsItsStackOwns) {
    rt::Thread parent;
    rt::Thread* child = nullptr;
    int parentDestroyed = 0, childDestroyed = 0;
    parent.OnRun = [&] {
        Sentinel sentinel{parentDestroyed};
        rt::Thread owned;
        owned.OnRun = [&] {
            Sentinel childSentinel{childDestroyed};
            for (;;)
                rt::sleepCurrent(60 * 60 * 1000);
        };
        owned.Run();
        child = &owned;
        for (;;)
            rt::sleepCurrent(60 * 60 * 1000);
    };
    parent.Run();
    ASSERT_TRUE(spinUntil([&] {
        return child && child->State() == rt::Thread::Sleeping &&
               parent.State() == rt::Thread::Sleeping;
    }));
    parent.Kill();
    EXPECT_EQ(parentDestroyed, 1);
    EXPECT_EQ(childDestroyed, 1);
    EXPECT_EQ(parent.State(), rt::Thread::NotRunning);
}

enum class WaitsIn { Yield, Sleep, CallOnMainStack };
enum class KilledBy { Main, AnotherThread, Destructor, TheCallItWaitsFor, Itself, ItsOwnBody };

struct KillCase {
    const char* name;
    WaitsIn waitsIn;
    KilledBy killedBy;
    bool swallowsOnce; // the body's catch (...) swallows the first kill
};

const KillCase kKillCases[] = {
    {"MainKillsAYieldingThread", WaitsIn::Yield, KilledBy::Main, false},
    {"MainKillsASleepingThread", WaitsIn::Sleep, KilledBy::Main, false},
    {"AnotherThreadKillsASleepingThread", WaitsIn::Sleep, KilledBy::AnotherThread, false},
    {"DestroyingTheObjectKillsIt", WaitsIn::Sleep, KilledBy::Destructor, false},
    {"TheCallItWaitsForKillsIt", WaitsIn::CallOnMainStack, KilledBy::TheCallItWaitsFor, false},
    {"ItKillsItselfThenYields", WaitsIn::Yield, KilledBy::Itself, false},
    {"ItKillsItselfThenSleeps", WaitsIn::Sleep, KilledBy::Itself, false},
    {"ItKillsItselfThenCallsOnTheMainStack", WaitsIn::CallOnMainStack, KilledBy::Itself, false},
    {"ItDestroysItsOwnObjectThenYields", WaitsIn::Yield, KilledBy::ItsOwnBody, false},
    {"AKillSwallowedOnceIsThrownAgainAtTheNextYield", WaitsIn::Yield, KilledBy::Main, true},
};

class ThreadKill : public testing::TestWithParam<KillCase> {};

TEST_P(ThreadKill, UnwindsTheBodyAndRunsItsDestructors) {
    const KillCase& c = GetParam();
    auto thread = std::make_unique<rt::Thread>();
    rt::Thread* const raw = thread.get();
    int destroyed = 0, turns = 0, turnsAfterKill = 0, swallowed = 0;
    int destroyedWhenKillReturned = -1;
    bool killIssued = false, codeBetweenKillAndYieldRan = false;
    const bool killedOnItsOwnFiber =
        c.killedBy == KilledBy::Itself || c.killedBy == KilledBy::ItsOwnBody;

    auto waitOnce = [&] {
        switch (c.waitsIn) {
        case WaitsIn::Yield:
            rt::yieldToLoop();
            break;
        case WaitsIn::Sleep:
            rt::sleepCurrent(60 * 60 * 1000);
            break;
        case WaitsIn::CallOnMainStack:
            rt::runOnMainStack([&] {
                if (c.killedBy == KilledBy::TheCallItWaitsFor) {
                    killIssued = true;
                    raw->Kill();
                    destroyedWhenKillReturned = destroyed;
                }
            });
            break;
        }
    };
    thread->OnRun = [&] {
        Sentinel sentinel{destroyed};
        for (;;) {
            ++turns;
            if (turns == 1 && killedOnItsOwnFiber) {
                killIssued = true;
                if (c.killedBy == KilledBy::Itself)
                    raw->Kill();
                else
                    thread.reset();
                codeBetweenKillAndYieldRan = true;
            }
            try {
                waitOnce();
            } catch (...) {
                if (!c.swallowsOnce || swallowed > 0)
                    throw;
                ++swallowed;
            }
            if (killIssued)
                ++turnsAfterKill;
        }
    };
    thread->Run();

    rt::Thread killer;
    switch (c.killedBy) {
    case KilledBy::Main:
    case KilledBy::Destructor: {
        const int waiting =
            c.waitsIn == WaitsIn::Sleep ? rt::Thread::Sleeping : rt::Thread::Running;
        ASSERT_TRUE(spinUntil([&] { return turns > 0 && raw->State() == waiting; }));
        killIssued = true;
        if (c.killedBy == KilledBy::Main)
            raw->Kill();
        else
            thread.reset();
        destroyedWhenKillReturned = destroyed;
        break;
    }
    case KilledBy::AnotherThread:
        killer.OnRun = [&] {
            while (raw->State() != rt::Thread::Sleeping)
                rt::sleepCurrent(1);
            killIssued = true;
            raw->Kill();
            destroyedWhenKillReturned = destroyed;
        };
        killer.Run();
        ASSERT_TRUE(spinUntil([&] { return killer.State() == rt::Thread::NotRunning; }));
        break;
    case KilledBy::TheCallItWaitsFor:
    case KilledBy::Itself:
    case KilledBy::ItsOwnBody:
        ASSERT_TRUE(spinUntil([&] { return destroyed > 0; }));
        break;
    }

    EXPECT_EQ(destroyed, 1);
    if (killedOnItsOwnFiber) {
        EXPECT_TRUE(codeBetweenKillAndYieldRan);
    } else if (c.killedBy == KilledBy::TheCallItWaitsFor) {
        EXPECT_EQ(destroyedWhenKillReturned, 0) << "unwound under the call it waits for";
    } else {
        EXPECT_EQ(destroyedWhenKillReturned, 1) << "a suspended thread unwinds at once";
    }
    EXPECT_EQ(turnsAfterKill, c.swallowsOnce ? 1 : 0);
    EXPECT_EQ(swallowed, c.swallowsOnce ? 1 : 0);
    if (thread) {
        EXPECT_EQ(thread->State(), rt::Thread::NotRunning);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreadKill, testing::ValuesIn(kKillCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A call handed to the main stack may turn a loop of its own (a modal dialog)
// and write its answer into the waiting body's frame when it returns. A kill
// that comes meanwhile, from the loop that call turns, must leave that frame
// in place until the call has returned; the body then unwinds without going on.
enum class KillDuringCall { FromTheLoop, ByDestroyingTheObject, FromAnotherThread };

struct DuringCallCase {
    const char* name;
    KillDuringCall how;
};

const DuringCallCase kDuringCallCases[] = {
    {"KilledFromTheLoop", KillDuringCall::FromTheLoop},
    {"ItsObjectDestroyedFromTheLoop", KillDuringCall::ByDestroyingTheObject},
    {"KilledByAnotherThread", KillDuringCall::FromAnotherThread},
};

class ThreadKillDuringCall : public testing::TestWithParam<DuringCallCase> {};

TEST_P(ThreadKillDuringCall, UnwindsOnlyAfterTheCallHasWrittenItsAnswer) {
    const DuringCallCase& c = GetParam();
    auto thread = std::make_unique<rt::Thread>();
    rt::Thread* const raw = thread.get();
    rt::Thread killer;
    int destroyed = 0, destroyedWhenKillReturned = -1, destroyedWhenCallReturned = -1;
    int stateAfterKill = -1, answerSeenByBody = 0;
    bool killDone = false, wentOnAfterCall = false;

    auto kill = [&] {
        switch (c.how) {
        case KillDuringCall::FromTheLoop:
            raw->Kill();
            stateAfterKill = raw->State();
            break;
        case KillDuringCall::ByDestroyingTheObject:
            thread.reset();
            break;
        case KillDuringCall::FromAnotherThread:
            killer.OnRun = [&] {
                raw->Kill();
                stateAfterKill = raw->State();
                destroyedWhenKillReturned = destroyed;
                killDone = true;
            };
            killer.Run();
            return;
        }
        destroyedWhenKillReturned = destroyed;
        killDone = true;
    };

    thread->OnRun = [&] {
        Sentinel sentinel{destroyed};
        // A dialog's answer lives in the frame of the body that asked.
        volatile int answer = 0;
        rt::runOnMainStack([&] {
            QEventLoop loop;
            QTimer::singleShot(0, &loop, kill);
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                if (killDone && killer.State() == rt::Thread::NotRunning)
                    loop.quit();
            });
            poll.start(1);
            loop.exec();
            answer = 42;
            destroyedWhenCallReturned = destroyed;
        });
        wentOnAfterCall = true;
        answerSeenByBody = answer;
    };
    thread->Run();
    ASSERT_TRUE(spinUntil([&] { return destroyed > 0; }));

    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(destroyedWhenKillReturned, 0) << "unwound under the running call";
    EXPECT_EQ(destroyedWhenCallReturned, 0) << "unwound before the call returned";
    EXPECT_FALSE(wentOnAfterCall) << "a killed body went on after the call";
    EXPECT_EQ(answerSeenByBody, 0);
    if (c.how != KillDuringCall::ByDestroyingTheObject) {
        EXPECT_EQ(stateAfterKill, rt::Thread::Waiting);
        ASSERT_TRUE(thread);
        EXPECT_EQ(thread->State(), rt::Thread::NotRunning);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreadKillDuringCall, testing::ValuesIn(kDuringCallCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Work done on another OS thread wakes whoever waits for it on the GUI
// thread: a fiber (which a kill unwinds from its wait), or a handler on the
// main stack, which turns a local loop for everything but user input and
// holds back what would take things from under it.
enum class WakeupWaiter { Fiber, MainStack };

struct WakeupCase {
    const char* name;
    WakeupWaiter waiter;
};

const WakeupCase kWakeupCases[] = {{"OnAFiber", WakeupWaiter::Fiber},
                                   {"OnTheMainStack", WakeupWaiter::MainStack}};

class ThreadWakeup : public testing::TestWithParam<WakeupCase> {
protected:
    // Runs `body` where the row says, to its end.
    void runWaiter(const std::function<void()>& body) {
        if (GetParam().waiter == WakeupWaiter::MainStack) {
            body();
            return;
        }
        rt::Thread t;
        t.OnRun = body;
        t.Run();
        ASSERT_TRUE(spinUntil([&] { return t.State() == rt::Thread::NotRunning; }));
    }
};

TEST_P(ThreadWakeup, ARaiseFromAnotherOSThreadEndsTheWaitWhileTheLoopTurns) {
    rt::Wakeup wakeup;
    std::thread worker;
    int ticks = 0;
    int ticksWhenWoken = -1;
    bool woke = false;
    rt::Timer timer;
    // The worker raises only once the loop has turned a few times: the
    // waiter did not hold it.
    timer.Action = [&] {
        if (++ticks == 3)
            worker = std::thread([&] { wakeup.Raise(); });
    };
    timer.SetPeriod(1);
    timer.SetMode(rt::Timer::ModeMultiple);
    runWaiter([&] {
        woke = wakeup.Wait();
        ticksWhenWoken = ticks;
    });
    timer.SetMode(rt::Timer::ModeOff);
    worker.join();
    EXPECT_TRUE(woke);
    EXPECT_GE(ticksWhenWoken, 3);
}

TEST_P(ThreadWakeup, ARaiseBeforeTheWaitIsKeptAndRaisesCountAsOne) {
    rt::Wakeup wakeup;
    std::thread([&] {
        wakeup.Raise();
        wakeup.Raise();
    }).join();
    bool first = false;
    runWaiter([&] { first = wakeup.Wait(); });
    EXPECT_TRUE(first);
    // The second raise was taken with the first: a later wait waits again,
    // until the next raise.
    rt::Timer later;
    later.Action = [&] {
        wakeup.Raise();
    };
    later.SetPeriod(1);
    later.SetMode(rt::Timer::ModeSingle);
    runWaiter([&] { wakeup.Wait(); });
    EXPECT_EQ(later.Mode(), rt::Timer::ModeOff) << "the wait ended before the raise";
}

INSTANTIATE_TEST_SUITE_P(Waiters, ThreadWakeup, testing::ValuesIn(kWakeupCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Thread, AKillUnwindsAFiberThatWaitsForAWakeup) {
    rt::Wakeup wakeup;
    rt::Thread t;
    int destroyed = 0;
    bool wentOn = false;
    t.OnRun = [&] {
        Sentinel sentinel{destroyed};
        wakeup.Wait();
        wentOn = true;
    };
    t.Run();
    ASSERT_TRUE(spinUntil([&] { return t.State() == rt::Thread::Waiting; }));
    t.Kill();
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(wentOn);
    EXPECT_EQ(t.State(), rt::Thread::NotRunning);
    // A raise for nobody any more changes nothing.
    std::thread([&] { wakeup.Raise(); }).join();
    spinUntil([] { return false; }, 20);
    EXPECT_FALSE(wentOn);
}

TEST(Thread, WhatWaitsForNoMainStackWaitRunsOnceTheOutermostHasEnded) {
    rt::Wakeup outer, inner;
    std::thread raisesInner, raisesOuter;
    std::vector<std::string> order;
    rt::Timer step;
    // Inside the outer wait: an inner one, and something held back; each
    // wait ends from another OS thread.
    step.Action = [&] {
        rt::whenNoMainStackWait([&] { order.push_back("held back"); });
        raisesInner = std::thread([&] { inner.Raise(); });
        inner.Wait();
        order.push_back("inner ended");
        raisesOuter = std::thread([&] { outer.Raise(); });
    };
    step.SetPeriod(1);
    step.SetMode(rt::Timer::ModeSingle);
    outer.Wait();
    order.push_back("outer ended");
    raisesInner.join();
    raisesOuter.join();
    ASSERT_TRUE(spinUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"inner ended", "outer ended", "held back"}));
    // With no wait on the main stack it runs at the next turn of the loop.
    bool ran = false;
    rt::whenNoMainStackWait([&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(spinUntil([&] { return ran; }));
}

} // namespace
