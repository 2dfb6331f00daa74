/*
 * Checks how the user owning the far end of a local TCP connection is found. The table cases build
 * text in the layout of Linux's /proc/net/tcp with tableLine and hand it to FindIn, which needs no
 * network. The live cases connect a real TCPSocket over loopback and ask it for its peer's owner,
 * once with a listener of this process and once with one of another user. Both kinds expect
 * nullopt when no owner can be told.
 */
#include "runtime/PeerOwner.h"
#include "runtime/TCPSocket.h"
#include "support/ForeignListener.h"
#include "support/Spin.h"

#include <QtNetwork/QTcpServer>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using rt::PeerOwner::Endpoint;
using rt::PeerOwner::MakeEndpoint;

// An address as the tables print it: each 32-bit word as this machine holds
// it in memory, in hex.
std::string tableAddress(const Endpoint& e, bool v6) {
    std::string out;
    char word[9];
    for (std::size_t w = v6 ? 0 : 3; w < 4; ++w) {
        std::uint32_t v = 0;
        std::memcpy(&v, e.address.data() + w * 4, 4);
        std::snprintf(word, sizeof word, "%08X", v);
        out += word;
    }
    char port[6];
    // The port is printed as a number, not as memory holds it: 12800 becomes 3200.
    std::snprintf(port, sizeof port, "%04X", e.port);
    return out + ":" + port;
}

// The fields follow the heading's order, with the user as the eighth. `uid` is text so that a case
// can put something there that is no number.
std::string tableLine(const Endpoint& local, const Endpoint& remote, bool v6, const char* state,
                      const char* uid) {
    return "   0: " + tableAddress(local, v6) + " " + tableAddress(remote, v6) + " " + state +
           " 00000000:00000000 00:00000000 00000000 " + uid + " 0 4242 1 0 20 4 30 10 -1\n";
}

const std::string kHeading =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
    "inode\n";

struct TableCase {
    const char* name;
    bool v6;
    // The table's lines after the heading, given our end and the peer's.
    std::function<std::string(const Endpoint& near, const Endpoint& far)> lines;
    // nullopt: no row tells the far end's user.
    std::optional<unsigned> owner;
};

const Endpoint kNear = *MakeEndpoint("127.0.0.1", 40001);
const Endpoint kFar = *MakeEndpoint("127.0.0.1", 12800);
const Endpoint kListening = *MakeEndpoint("0.0.0.0", 0);

const TableCase kTables[] = {
    {"TheFarEndOfTheConnection", false,
     [](const Endpoint& n, const Endpoint& f) {
         // Three rows name the far address, but only the last has it as local and ours as remote.
         // The listener (state 0A) and our own end (01) carry other users, so picking either gives
         // a wrong number.
         return tableLine(f, kListening, false, "0A", "65534") + tableLine(n, f, false, "01", "0") +
                tableLine(f, n, false, "01", "1000");
     },
     1000u},
    {"ADualStackListenersConnection", true,
     [](const Endpoint& n, const Endpoint& f) { return tableLine(f, n, true, "01", "1001"); },
     1001u},
    {"OnlyOurOwnEnd", false,
     [](const Endpoint& n, const Endpoint& f) { return tableLine(n, f, false, "01", "0"); },
     std::nullopt},
    {"AnotherConnectionToThePeer", false,
     [](const Endpoint&, const Endpoint& f) {
         // Differs from our connection only in the remote port, 40002 against 40001.
         return tableLine(f, *MakeEndpoint("127.0.0.1", 40002), false, "01", "1000");
     },
     std::nullopt},
    {"OnlyTheListener", false,
     [](const Endpoint&, const Endpoint& f) {
         // A listening row has the far end's local address but a remote of zeros, so it is no
         // match.
         return tableLine(f, kListening, false, "0A", "1000");
     },
     std::nullopt},
    {"AnUnreadableUser", false,
     [](const Endpoint& n, const Endpoint& f) { return tableLine(f, n, false, "01", "x1"); },
     std::nullopt},
    {"ACutLine", false,
     [](const Endpoint& n, const Endpoint& f) {
         // The row matches both addresses but ends after the state, before the user field.
         return "   0: " + tableAddress(f, false) + " " + tableAddress(n, false) + " 01\n";
     },
     std::nullopt},
};

class PeerOwnerTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(PeerOwnerTable, FindsTheUserOfTheFarEnd) {
    const TableCase& c = GetParam();
    EXPECT_EQ(rt::PeerOwner::FindIn(kHeading + c.lines(kNear, kFar), kNear, kFar), c.owner);
}

INSTANTIATE_TEST_SUITE_P(Runtime, PeerOwnerTable, ::testing::ValuesIn(kTables),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PeerOwnerEndpoint, AddressLiteralsOnly) {
    // An IPv4 address and its IPv6-mapped form make equal endpoints, which lets a dual-stack
    // listener's row match an IPv4 connection.
    EXPECT_EQ(MakeEndpoint("127.0.0.1", 1), MakeEndpoint("::ffff:127.0.0.1", 1));
    EXPECT_TRUE(MakeEndpoint("::1", 80));
    EXPECT_FALSE(MakeEndpoint("localhost", 80));
    // A port must fit in 16 bits, and 70000 is above 65535.
    EXPECT_FALSE(MakeEndpoint("127.0.0.1", 70000));
}

// Connects a socket to the port and answers the owner of what it reached.
std::optional<unsigned> ownerThroughASocket(int port) {
    rt::TCPSocket s;
    bool connected = false;
    s.Connected = [&] {
        connected = true;
    };
    s.Address = "127.0.0.1";
    s.Port = port;
    s.Connect();
    // An ASSERT cannot stand here, since it returns without a value and this function has one to
    // return.
    EXPECT_TRUE(bm::test::spinUntil([&] { return connected; }));
    return s.PeerOwner();
}

TEST(PeerOwnerLive, AListenerOfOurOwn) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    EXPECT_EQ(ownerThroughASocket(server.serverPort()), ::getuid());
}

TEST(PeerOwnerLive, AListenerOfAnotherUser) {
    bm::test::ForeignListener listener;
    // Where the listener cannot be set up the test is skipped with its reason, not failed.
    if (!listener.ok())
        GTEST_SKIP() << listener.whyNot();
    EXPECT_EQ(ownerThroughASocket(listener.port()), bm::test::ForeignListener::kUid);
}

TEST(PeerOwnerLive, NoConnectionNoOwner) {
    rt::TCPSocket s;
    EXPECT_EQ(s.PeerOwner(), std::nullopt);
}

} // namespace
