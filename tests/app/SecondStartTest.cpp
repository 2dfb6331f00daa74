#include "app/SecondStart.h"

#include "app/IsolatedHome.h"
#include "app/SecondStartCodec.h"
#include "support/Spin.h"

#include <QtCore/QFile>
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
        server.Activated = [this] {
            ++activations;
        };
    }

    SecondStart::Handoff handOff(const Messages& messages, std::string* reason = nullptr) {
        std::atomic<bool> done = false;
        SecondStart::Handoff result = SecondStart::Handoff::Refused;
        std::thread second([&] {
            result = SecondStart::SendToRunning(messages, 5000, reason);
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
    int activations = 0;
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
    EXPECT_EQ(activations, 0);
    EXPECT_EQ(handOff({}), SecondStart::Handoff::Delivered) << "a start without arguments";
    EXPECT_EQ(activations, 1) << "comes forward";
    EXPECT_EQ(received, batch);
    EXPECT_TRUE(refusals.empty());
}

TEST_F(SecondStartTest, ARefusedMessageFailsTheHandOffAndTheNextStartIsServed) {
    ASSERT_TRUE(server.Listen());
    std::string reason;
    EXPECT_EQ(handOff({{"uasw", "http://h/1"}, {"uasw", "http://h/2\nx"}, {"uasw", "http://h/3"}},
                      &reason),
              SecondStart::Handoff::Refused);
    EXPECT_EQ(received, Messages{}) << "a partly refused batch applies nothing";
    EXPECT_EQ(refusals, (std::vector<std::string>{"control character in argument"}));
    EXPECT_EQ(reason, "the running copy refused the arguments: control character in argument");
    EXPECT_EQ(rawHandOff(std::string("\x00\x10\x00\x01", 4)), 'R') << "oversized";
    EXPECT_EQ(rawHandOff(SecondStartCodec::Encode({"uasw", "http://h/4"}) +
                         SecondStartCodec::EncodeEnd()),
              'A');
    EXPECT_EQ(received.back(), (SecondStartMessage{"uasw", "http://h/4"}));
}

TEST_F(SecondStartTest, ABatchCutBeforeItsEndRecordAppliesNothing) {
    ASSERT_TRUE(server.Listen());
    const std::string whole = SecondStartCodec::Encode({"uamw", "http://h/1"}) +
                              SecondStartCodec::Encode({"uamw", "http://h/2"}) +
                              SecondStartCodec::EncodeEnd();
    struct Cut {
        const char* name;
        std::size_t length;
    };
    const Cut cuts[] = {{"AfterTheRecords", whole.size() - 4},
                        {"InsideTheEndRecord", whole.size() - 1},
                        {"InsideARecord", whole.size() - 8}};
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        {
            QLocalSocket socket;
            socket.connectToServer(QString::fromStdString(SecondStart::SocketPath()));
            ASSERT_TRUE(spinUntil([&] { return socket.state() == QLocalSocket::ConnectedState; }));
            socket.write(whole.data(), static_cast<qint64>(c.length));
            ASSERT_TRUE(spinUntil([&] { return socket.bytesToWrite() == 0; }));
        }
        // The next start is served, so the cut one has been looked at.
        EXPECT_EQ(handOff({{"uasw", "http://h/next"}}), SecondStart::Handoff::Delivered);
        EXPECT_EQ(received, (Messages{{"uasw", "http://h/next"}}));
        received.clear();
    }
}

TEST_F(SecondStartTest, ClosingRemovesTheSocketFile) {
    ASSERT_TRUE(server.Listen());
    ASSERT_TRUE(QFile::exists(QString::fromStdString(SecondStart::SocketPath())));
    server.Close();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(SecondStart::SocketPath())));
    EXPECT_EQ(SecondStart::SendToRunning({{"uasw", "http://h/"}}, 1000),
              SecondStart::Handoff::NoRunningCopy);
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
