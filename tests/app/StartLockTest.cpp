#include "app/StartLock.h"

#include "app/IsolatedHome.h"
#include "app/QuitSignals.h"
#include "support/Spin.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using app::QuitSignals;
using app::StartLock;
using bm::test::spinUntil;

TEST(StartLock, OneHolderAtATimeAndTheFileIsTheOwnersAlone) {
    app_test::IsolatedHome home;
    EXPECT_EQ(StartLock::LockPath(), home.root + "/run/brackenmoore.lock");
    StartLock first;
    StartLock second; // another open file: as another start would hold it
    ASSERT_TRUE(first.Acquire());
    EXPECT_FALSE(second.Acquire(50));
    EXPECT_FALSE(second.Held());
    struct stat st {};
    ASSERT_EQ(::stat(StartLock::LockPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    first.Release();
    EXPECT_TRUE(second.Acquire(50));
}

TEST(StartLock, ALinkInPlaceOfTheFileIsNeverFollowed) {
    app_test::IsolatedHome home;
    const std::string target = home.root + "/home/elsewhere";
    ASSERT_EQ(::symlink(target.c_str(), StartLock::LockPath().c_str()), 0);
    StartLock lock;
    EXPECT_FALSE(lock.Acquire(50));
    struct stat st {};
    EXPECT_NE(::stat(target.c_str(), &st), 0) << "nothing made where the link points";
}

TEST(QuitSignals, EachSignalReachesTheLoopAsAnEvent) {
    QuitSignals signals_;
    ASSERT_TRUE(signals_.IsActive());
    std::vector<int> received;
    signals_.Received = [&](int s) {
        received.push_back(s);
    };
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ASSERT_EQ(::raise(s), 0) << "the process is still here: the handler took it";
    EXPECT_TRUE(spinUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));
}

} // namespace
