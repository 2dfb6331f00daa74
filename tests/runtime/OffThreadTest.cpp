#include "runtime/OffThread.h"

#include "support/Spin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

using bm::test::spinUntil;

// The work runs on a thread of its own, and its answer is taken on the test's
// (the GUI) thread from the event loop, never within the call that hands the
// work over, even when the work is done before that call returns.
TEST(OffThread, AnswersFromTheLoopOnTheCallersThread) {
    rt::OffThread off;
    const std::thread::id here = std::this_thread::get_id();
    std::atomic<bool> workDone{false};
    std::thread::id workedOn;
    std::optional<int> answer;
    std::thread::id answeredOn;
    off.Run<int>(
        [&](const std::atomic<bool>&) {
            workedOn = std::this_thread::get_id();
            workDone = true;
            return 42;
        },
        [&](int a) {
            answer = a;
            answeredOn = std::this_thread::get_id();
        });
    while (!workDone)
        std::this_thread::yield();
    EXPECT_FALSE(answer) << "answered within the call";
    EXPECT_EQ(off.Running(), 1);
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, 42);
    EXPECT_NE(workedOn, here);
    EXPECT_EQ(answeredOn, here);
    EXPECT_EQ(off.Running(), 0);
}

// The owner's end while the work runs: the work sees `stop` rise, the end
// waits for it, and its answer is never taken.
TEST(OffThread, AnOwnersEndStopsTheWorkAndDropsItsAnswer) {
    std::atomic<bool> started{false};
    std::atomic<bool> sawStop{false};
    bool answered = false;
    {
        rt::OffThread off;
        off.Run<int>(
            [&](const std::atomic<bool>& stop) {
                started = true;
                while (!stop)
                    std::this_thread::yield();
                sawStop = true;
                return 1;
            },
            [&](int) { answered = true; });
        while (!started)
            std::this_thread::yield();
    }
    EXPECT_TRUE(sawStop);
    // Anything still posted for it has gone with it.
    bm::test::runEventsOnce(0);
    EXPECT_FALSE(answered);
}

// A work that throws answers the answer's empty value, and the next work of
// the same owner is answered as ever.
TEST(OffThread, AWorkThatThrowsAnswersAnEmptyValue) {
    rt::OffThread off;
    std::optional<int> first, second;
    off.Run<int>([](const std::atomic<bool>&) -> int { throw std::runtime_error("gone"); },
                 [&](int a) { first = a; });
    off.Run<int>([](const std::atomic<bool>&) { return 7; }, [&](int a) { second = a; });
    ASSERT_TRUE(spinUntil([&] { return first && second; }));
    EXPECT_EQ(*first, 0);
    EXPECT_EQ(*second, 7);
}

} // namespace
