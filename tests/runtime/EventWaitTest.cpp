#include "support/Spin.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using bm::test::kTurnMs;
using bm::test::spinUntil;

// A wait that nothing ends sleeps between its askings, about once a turn,
// until its limit; one that polls the event loop without pause asks
// hundreds of thousands of times meanwhile and keeps a core busy the whole
// wait. The bound leaves room for timers of other tests waking the loop.
TEST(EventWait, AWaitNothingEndsSleepsBetweenAskingsUntilItsLimit) {
    constexpr int kLimitMs = 300;
    int asked = 0;
    EXPECT_FALSE(spinUntil(
        [&] {
            ++asked;
            return false;
        },
        kLimitMs));
    EXPECT_GE(asked, 2);
    EXPECT_LE(asked, 4 * kLimitMs / kTurnMs + 10);
}

// A call posted from another thread wakes the sleeping wait, which handles
// it and sees what it did.
TEST(EventWait, ACallPostedFromAnotherThreadIsHandledDuringTheWait) {
    std::atomic<bool> handled{false};
    std::thread poster([&] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { handled = true; }, Qt::QueuedConnection);
    });
    EXPECT_TRUE(spinUntil([&] { return handled.load(); }));
    poster.join();
}

} // namespace
