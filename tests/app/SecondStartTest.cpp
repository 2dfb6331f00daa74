#include "app/SecondStart.h"

#include "app/IsolatedHome.h"
#include "app/SecondStartCodec.h"
#include "support/Spin.h"

#include <QtNetwork/QLocalSocket>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using app::SecondStart;
using app::SecondStartCodec;
using app::SecondStartMessage;
using bm::test::spinUntil;
using Messages = std::vector<SecondStartMessage>;

// The running copy's side in this process; second starts come from another
// thread (SendToRunning blocks) or from a raw socket.
class SecondStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.Received = [this](const SecondStartMessage& m) {
            received.push_back(m);
        };
        server.Refused = [this](const std::string& r) {
            refusals.push_back(r);
        };
    }

    SecondStart::Handoff handOff(const Messages& messages) {
        std::atomic<bool> done = false;
        SecondStart::Handoff result = SecondStart::Handoff::Refused;
        std::thread second([&] {
            result = SecondStart::SendToRunning(messages, 5000);
            done = true;
        });
        EXPECT_TRUE(spinUntil([&] { return done.load(); }));
        second.join();
        return result;
    }

    // Writes the bytes as a second start would and answers the one byte the
    // running copy answers ('\0' when it closed without one).
    char rawHandOff(const std::string& bytes) {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(SecondStart::SocketPath()));
        EXPECT_TRUE(spinUntil([&] { return socket.state() == QLocalSocket::ConnectedState; }));
        socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
        EXPECT_TRUE(spinUntil([&] {
            return socket.bytesAvailable() > 0 || socket.state() == QLocalSocket::UnconnectedState;
        }));
        char answer = 0;
        socket.read(&answer, 1);
        return answer;
    }

    app_test::IsolatedHome home;
    SecondStart server;
    Messages received;
    std::vector<std::string> refusals;
};

TEST_F(SecondStartTest, WithNothingListeningThisStartIsTheRunningCopy) {
    EXPECT_EQ(SecondStart::SendToRunning({{"uasw", "http://h/"}}, 1000),
              SecondStart::Handoff::NoRunningCopy);
}

TEST_F(SecondStartTest, MessagesArriveInOrderAndTheSocketIsTheOwnersAlone) {
    ASSERT_TRUE(server.Listen());
    struct stat st {};
    ASSERT_EQ(::stat(SecondStart::SocketPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    const Messages batch = {{"uasw", "http://127.0.0.1/a"}, {"odoc", "/tmp/リスト.txt"}};
    EXPECT_EQ(handOff(batch), SecondStart::Handoff::Delivered);
    EXPECT_EQ(received, batch);
    EXPECT_EQ(handOff({}), SecondStart::Handoff::Delivered) << "a start without arguments";
    EXPECT_TRUE(refusals.empty());
}

TEST_F(SecondStartTest, ARefusedMessageFailsTheHandOffAndTheNextStartIsServed) {
    ASSERT_TRUE(server.Listen());
    EXPECT_EQ(handOff({{"uasw", "http://h/1"}, {"uasw", "http://h/2\nx"}, {"uasw", "http://h/3"}}),
              SecondStart::Handoff::Refused);
    EXPECT_EQ(received, (Messages{{"uasw", "http://h/1"}}));
    EXPECT_EQ(refusals, (std::vector<std::string>{"control character in argument"}));
    EXPECT_EQ(rawHandOff(std::string("\x00\x10\x00\x01", 4)), 'R') << "oversized";
    EXPECT_EQ(rawHandOff(SecondStartCodec::Encode({"uasw", "http://h/4"}) +
                         SecondStartCodec::EncodeEnd()),
              'A');
    EXPECT_EQ(received.back(), (SecondStartMessage{"uasw", "http://h/4"}));
}

TEST_F(SecondStartTest, ASocketFileLeftByACopyThatEndedIsReplaced) {
    std::ofstream(SecondStart::SocketPath()) << "stale";
    ASSERT_TRUE(server.Listen());
    EXPECT_EQ(handOff({{"extu", "http://h/"}}), SecondStart::Handoff::Delivered);
}

TEST_F(SecondStartTest, ASecondListenerLeavesTheRunningCopyAlone) {
    ASSERT_TRUE(server.Listen());
    SecondStart other;
    EXPECT_FALSE(other.Listen());
    EXPECT_EQ(handOff({{"uamw", "http://h/"}}), SecondStart::Handoff::Delivered);
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(SecondStartTest, ASocketOfAnotherUserIsNeverTalkedTo) {
    if (::getuid() != 0)
        GTEST_SKIP() << "only root can give the socket to another user";
    ASSERT_TRUE(server.Listen());
    ASSERT_EQ(::chown(SecondStart::SocketPath().c_str(), 65534, 65534), 0);
    EXPECT_EQ(handOff({{"uasw", "http://h/"}}), SecondStart::Handoff::NoRunningCopy);
    EXPECT_TRUE(received.empty());
}

} // namespace
