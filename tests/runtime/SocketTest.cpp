#include "runtime/SSLSocket.h"
#include "runtime/TCPSocket.h"
#include "runtime/TlsSession.h"
#include "support/NginxServer.h"
#include "support/PeerProcess.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <ostream>
#include <sys/socket.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace {

using bm::test::ScriptedServer;
using bm::test::ServerCase;
using bm::test::spinUntil;

const std::string kRequest = "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
const std::string kReply = "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello";

// What a socket raised; the DataAvailable handler reads everything.
struct Log {
    int connected = 0;
    int sendComplete = 0;
    int errors = 0;
    int lastError = 0;
    std::string errorText;
    std::string data;
    std::string dataAtError;

    void watch(rt::TCPSocket& s) {
        s.Connected = [this] {
            ++connected;
        };
        s.DataAvailable = [this, &s] {
            data += s.ReadAll();
        };
        s.SendComplete = [this](bool) {
            ++sendComplete;
        };
        s.Error = [this, &s] {
            ++errors;
            lastError = s.LastErrorCode();
            errorText = s.LastErrorText();
            dataAtError = data;
        };
    }
};

class TCPSocketTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new ScriptedServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(server->port(), 0);
        server->clear();
    }

    static void aim(rt::TCPSocket& s) {
        s.Address = "127.0.0.1";
        s.Port = server->port();
    }

    // A whole exchange on a fresh socket. Once it is over, the loop has
    // delivered everything that was queued before it started, so a test can
    // tell that an event it forbids did not come.
    static void roundTrip() {
        server->enqueue({.name = "round trip", .reply = {"ok"}, .waitForRequest = false});
        rt::TCPSocket s;
        Log log;
        log.watch(s);
        aim(s);
        s.Connect();
        ASSERT_TRUE(spinUntil([&] { return log.errors > 0; }));
        EXPECT_EQ(log.dataAtError, "ok");
    }

    static inline ScriptedServer* server = nullptr;
};

TEST_F(TCPSocketTest, ConnectsWritesAndReadsUntilThePeerCloses) {
    server->enqueue({.name = "exchange", .reply = {kReply}, .expectRequest = kRequest});
    rt::TCPSocket s;
    Log log;
    log.watch(s);
    std::string remote;
    s.Connected = [&] {
        ++log.connected;
        EXPECT_TRUE(s.IsConnected());
        remote = s.RemoteAddress();
        s.Write(kRequest);
    };
    aim(s);
    s.Connect();
    EXPECT_EQ(log.connected, 0) << "Connect must return before the connection stands";
    ASSERT_TRUE(spinUntil([&] { return log.errors > 0; }));
    EXPECT_EQ(log.connected, 1);
    EXPECT_EQ(log.sendComplete, 1);
    EXPECT_EQ(remote, "127.0.0.1");
    EXPECT_EQ(log.lastError, rt::TCPSocket::ErrorLost);
    EXPECT_EQ(log.dataAtError, kReply);
    EXPECT_FALSE(s.IsConnected());
    EXPECT_EQ(server->requests(), std::vector<std::string>{kRequest});
    roundTrip();
    EXPECT_EQ(log.errors, 1);
}

// A paused socket announces nothing; the peer's close still ends the
// connection, and what it sent before is readable then. A resumed one
// announces what waits.
TEST_F(TCPSocketTest, APausedSocketAnnouncesNothingButStillHearsTheClose) {
    for (const bool resume : {false, true}) {
        SCOPED_TRACE(resume ? "resumed" : "paused to the end");
        server->clear();
        ServerCase c{.name = "paused", .reply = {kReply}, .waitForRequest = false};
        c.keepOpen = resume;
        server->enqueue(c);
        rt::TCPSocket s;
        Log log;
        log.watch(s);
        s.Connected = [&] {
            ++log.connected;
            s.SetReadPaused(true);
            if (resume)
                QTimer::singleShot(100, [&] { s.SetReadPaused(false); });
        };
        aim(s);
        s.Connect();
        if (resume) {
            ASSERT_TRUE(spinUntil([&] { return log.data == kReply; }));
            EXPECT_EQ(log.errors, 0);
        } else {
            ASSERT_TRUE(spinUntil([&] { return log.errors > 0; }));
            EXPECT_EQ(log.lastError, rt::TCPSocket::ErrorLost);
            EXPECT_EQ(log.data, "");
            EXPECT_EQ(s.ReadAll(), kReply);
        }
        s.Close();
    }
    // A port that is none: the connection fails at once, and no peer hears
    // of it.
    rt::TCPSocket s;
    s.SetReadPaused(true);
    s.Address = "127.0.0.1";
    s.Port = 0;
    s.Connect();
    EXPECT_FALSE(s.ReadPaused()) << "every Connect starts unpaused";
    s.Close();
}

// Different ways of reading the same long reply, sent in many delayed chunks
// and closed by the peer: every byte arrives in order, and the Error of the
// peer's close comes only after DataAvailable has announced the last ones.
struct ReadingStyle {
    const char* name;
    // Reads from the socket inside DataAvailable, appending to `got`.
    std::function<void(rt::TCPSocket&, std::string& got)> read;
};
void PrintTo(const ReadingStyle& row, std::ostream* os) {
    *os << row.name;
}

const ReadingStyle kReadingStyles[] = {
    {"ReadAll",
     [](rt::TCPSocket& s, std::string& got) {
         got += s.ReadAll();
     }},
    {"ReadInSmallPieces",
     [](rt::TCPSocket& s, std::string& got) {
         while (s.BytesAvailable() > 0) {
             const std::string ahead = s.Lookahead();
             const std::string piece = s.Read(997);
             ASSERT_EQ(piece, ahead.substr(0, piece.size()));
             got += piece;
         }
     }},
    // Leaves bytes behind each time: DataAvailable must still come for newer
    // ones, and what is left stays readable when the Error comes.
    {"ReadHalfEachTime",
     [](rt::TCPSocket& s, std::string& got) {
         got += s.Read((s.BytesAvailable() + 1) / 2);
     }},
};

class TCPSocketReadingTest : public TCPSocketTest,
                             public ::testing::WithParamInterface<ReadingStyle> {};

TEST_P(TCPSocketReadingTest, ALongReplyInDelayedChunksArrivesWholeBeforeError102) {
    std::string reply;
    std::vector<std::string> chunks;
    for (int i = 0; i < 80; ++i) {
        std::string chunk;
        for (int j = 0; chunk.size() < 4000; ++j)
            chunk += std::to_string(i) + ":" + std::to_string(j) + ",";
        reply += chunk;
        chunks.push_back(chunk);
    }
    server->enqueue(
        {.name = GetParam().name, .reply = chunks, .chunkDelayMs = 2, .waitForRequest = false});
    rt::TCPSocket s;
    Log log;
    log.watch(s);
    int dataEvents = 0;
    s.DataAvailable = [&] {
        ++dataEvents;
        GetParam().read(s, log.data);
    };
    std::string leftAtError;
    s.Error = [&] {
        ++log.errors;
        log.lastError = s.LastErrorCode();
        log.dataAtError = log.data;
        leftAtError = s.ReadAll();
    };
    aim(s);
    s.Connect();
    ASSERT_TRUE(spinUntil([&] { return log.errors > 0; }));
    EXPECT_EQ(log.lastError, rt::TCPSocket::ErrorLost);
    EXPECT_GT(dataEvents, 1);
    EXPECT_EQ(log.dataAtError + leftAtError, reply);
    roundTrip();
    EXPECT_EQ(log.errors, 1);
}

INSTANTIATE_TEST_SUITE_P(Styles, TCPSocketReadingTest, ::testing::ValuesIn(kReadingStyles),
                         [](const auto& info) { return std::string(info.param.name); });

// Close is silent, even when the peer's close is already on its way;
// Disconnect raises Error 102 once, from the loop and not inside the call.
struct Ending {
    const char* name;
    ServerCase serverCase;
    bool inDataAvailable; // else in Connected
    std::function<void(rt::TCPSocket&)> act;
    int errors;
};
void PrintTo(const Ending& row, std::ostream* os) {
    *os << row.name;
}

const ServerCase kIdle = {.name = "idle", .idle = true};
const ServerCase kAnswerAndClose = {
    .name = "answer and close", .reply = {kReply}, .waitForRequest = false};
const ServerCase kAnswerAndStay = {
    .name = "answer and stay", .reply = {kReply}, .waitForRequest = false, .keepOpen = true};

const Ending kEndings[] = {
    {"CloseWhenConnected", kIdle, false, [](rt::TCPSocket& s) { s.Close(); }, 0},
    {"CloseWhileThePeerCloses", kAnswerAndClose, true, [](rt::TCPSocket& s) { s.Close(); }, 0},
    {"DisconnectWhenConnected", kIdle, false, [](rt::TCPSocket& s) { s.Disconnect(); }, 1},
    {"DisconnectInDataAvailable", kAnswerAndStay, true, [](rt::TCPSocket& s) { s.Disconnect(); },
     1},
    {"DisconnectWhileThePeerCloses", kAnswerAndClose, true,
     [](rt::TCPSocket& s) { s.Disconnect(); }, 1},
    {"CloseRightAfterDisconnect", kIdle, false,
     [](rt::TCPSocket& s) {
         s.Disconnect();
         s.Close();
     },
     0},
};

class TCPSocketEndingTest : public TCPSocketTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(TCPSocketEndingTest, RaisesError102OnlyAfterDisconnect) {
    const Ending& row = GetParam();
    server->enqueue(row.serverCase);
    rt::TCPSocket s;
    Log log;
    log.watch(s);
    bool acting = false;
    bool acted = false;
    auto act = [&] {
        if (acted)
            return;
        acted = true;
        acting = true;
        row.act(s);
        acting = false;
    };
    s.Connected = [&] {
        ++log.connected;
        if (!row.inDataAvailable)
            act();
    };
    s.DataAvailable = [&] {
        log.data += s.ReadAll();
        if (row.inDataAvailable)
            act();
    };
    s.Error = [&] {
        EXPECT_FALSE(acting) << "Error raised inside the call";
        ++log.errors;
        log.lastError = s.LastErrorCode();
    };
    aim(s);
    s.Connect();
    ASSERT_TRUE(spinUntil([&] { return acted; }));
    if (row.errors > 0) {
        ASSERT_TRUE(spinUntil([&] { return log.errors > 0; }));
    }
    roundTrip();
    EXPECT_EQ(log.errors, row.errors);
    if (row.errors > 0) {
        EXPECT_EQ(log.lastError, rt::TCPSocket::ErrorLost);
    }
    EXPECT_FALSE(s.IsConnected());
}

INSTANTIATE_TEST_SUITE_P(Endings, TCPSocketEndingTest, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.name); });

// Cut-off and silent answers reach the socket as they were sent, followed by
// Error 102; a request with a body is answered only once the body is in.
struct CutOff {
    const char* name;
    ServerCase serverCase;
    std::string request;
    std::string received;
};

void PrintTo(const CutOff& row, std::ostream* os) {
    *os << row.name;
}

const std::string kPost = "POST / HTTP/1.0\r\nContent-Length: 4\r\n\r\nbody";

const CutOff kCutOffs[] = {
    {"CloseAfterHead",
     {.reply = {kReply}, .closeAfterHead = true},
     kRequest,
     kReply.substr(0, kReply.size() - 5)},
    {"CutBodyAfterTwoBytes",
     {.reply = {"HTTP/1.0 200 OK\r\n", "\r\nhel", "lo"}, .cutBodyAfter = 2},
     kRequest,
     "HTTP/1.0 200 OK\r\n\r\nhe"},
    {"CloseWithoutAnswer", {.closeWithoutAnswer = true}, kRequest, ""},
    {"RequestWithBody", {.reply = {kReply}, .expectRequest = kPost}, kPost, kReply},
};

class TCPSocketCutOffTest : public TCPSocketTest, public ::testing::WithParamInterface<CutOff> {};

TEST_P(TCPSocketCutOffTest, ReceivesWhatThePeerSentBeforeItClosed) {
    const CutOff& row = GetParam();
    server->enqueue(row.serverCase);
    rt::TCPSocket s;
    Log log;
    log.watch(s);
    // The body goes out in a write of its own, after the head has been sent.
    const std::size_t headEnd = row.request.find("\r\n\r\n") + 4;
    s.Connected = [&] {
        s.Write(row.request.substr(0, headEnd));
    };
    s.SendComplete = [&](bool) {
        if (++log.sendComplete == 1 && headEnd < row.request.size())
            s.Write(row.request.substr(headEnd));
    };
    aim(s);
    s.Connect();
    ASSERT_TRUE(spinUntil([&] { return log.errors > 0; }));
    EXPECT_EQ(log.lastError, rt::TCPSocket::ErrorLost);
    EXPECT_EQ(log.dataAtError, row.received);
    EXPECT_EQ(server->requests(), std::vector<std::string>{row.request});
}

INSTANTIATE_TEST_SUITE_P(Answers, TCPSocketCutOffTest, ::testing::ValuesIn(kCutOffs),
                         [](const auto& info) { return std::string(info.param.name); });

// A handler may destroy its socket; nothing of it runs afterwards.
struct Destruction {
    const char* name;
    std::function<void(rt::TCPSocket&, std::function<void()> destroy)> install;
};
void PrintTo(const Destruction& row, std::ostream* os) {
    *os << row.name;
}

const Destruction kDestructions[] = {
    {"InConnected",
     [](rt::TCPSocket& s, auto destroy) {
         s.Connected = destroy;
     }},
    {"InDataAvailable",
     [](rt::TCPSocket& s, auto destroy) {
         s.DataAvailable = destroy;
     }},
    {"InSendComplete",
     [](rt::TCPSocket& s, auto destroy) {
         s.SendComplete = [destroy](bool) {
             destroy();
         };
     }},
    {"InError",
     [](rt::TCPSocket& s, auto destroy) {
         s.Error = destroy;
     }},
};

class TCPSocketDestructionTest : public TCPSocketTest,
                                 public ::testing::WithParamInterface<Destruction> {};

TEST_P(TCPSocketDestructionTest, ASocketDestroyedInItsOwnHandlerStaysQuiet) {
    server->enqueue({.name = "exchange", .reply = {kReply}});
    auto s = std::make_unique<rt::TCPSocket>();
    int calls = 0;
    rt::TCPSocket& sock = *s;
    sock.Connected = [&] {
        sock.Write(kRequest);
    };
    sock.DataAvailable = [&] {
        sock.ReadAll();
    };
    GetParam().install(sock, [&] {
        ++calls;
        s.reset();
    });
    aim(sock);
    sock.Connect();
    ASSERT_TRUE(spinUntil([&] { return !s; }));
    roundTrip();
    EXPECT_EQ(calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Handlers, TCPSocketDestructionTest, ::testing::ValuesIn(kDestructions),
                         [](const auto& info) { return std::string(info.param.name); });

int refusedPort() {
    return bm::test::RefusingPort::HeldForTheRun();
}

struct Failure {
    const char* name;
    const char* address;
    std::function<int()> port;
    int code;
};
void PrintTo(const Failure& row, std::ostream* os) {
    *os << row.name;
}

const Failure kFailures[] = {
    {"UnknownHost", "no-such-host.invalid", [] { return 80; }, rt::TCPSocket::ErrorNameNotResolved},
    {"RefusedPort", "127.0.0.1", refusedPort, rt::TCPSocket::ErrorRefused},
    {"PortZero", "127.0.0.1", [] { return 0; }, rt::TCPSocket::ErrorInvalidPort},
    {"PortAbove65535", "127.0.0.1", [] { return 65536; }, rt::TCPSocket::ErrorInvalidPort},
};

class TCPSocketFailureTest : public TCPSocketTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(TCPSocketFailureTest, RaisesOneErrorWithItsCodeAndNeverConnected) {
    const Failure& row = GetParam();
    rt::TCPSocket s;
    Log log;
    log.watch(s);
    s.Address = row.address;
    s.Port = row.port();
    s.Connect();
    EXPECT_EQ(log.errors, 0) << "Error raised inside Connect";
    ASSERT_TRUE(spinUntil([&] { return log.errors > 0; }));
    roundTrip();
    EXPECT_EQ(log.errors, 1);
    EXPECT_EQ(log.lastError, row.code) << log.errorText;
    EXPECT_EQ(log.connected, 0);
    EXPECT_FALSE(s.IsConnected());
}

INSTANTIATE_TEST_SUITE_P(Failures, TCPSocketFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TCPSocketTest, WriteWithoutAConnectionIsAnInvalidStateAndRaisesNothing) {
    rt::TCPSocket s;
    Log log;
    log.watch(s);
    s.Write(kRequest);
    EXPECT_EQ(s.LastErrorCode(), rt::TCPSocket::ErrorInvalidState);
    roundTrip();
    EXPECT_EQ(log.errors + log.sendComplete, 0);
}

// Connects `s`, already aimed at `server`; then, with the loop standing still,
// writes a request and Polls until the answer is in. Poll alone must send the
// request and read the answer, raising DataAvailable before it returns.
void exchangeByPolling(rt::TCPSocket& s, ScriptedServer& server) {
    server.enqueue(
        {.name = "polled", .reply = {kReply}, .keepOpen = true, .expectRequest = kRequest});
    Log log;
    log.watch(s);
    bool polling = false;
    s.DataAvailable = [&] {
        EXPECT_TRUE(polling) << "DataAvailable came from the loop, not from Poll";
        log.data += s.ReadAll();
    };
    s.Connect();
    ASSERT_TRUE(spinUntil([&] { return log.connected > 0; }));
    s.Write(kRequest);
    QElapsedTimer t;
    t.start();
    polling = true;
    while (log.data.size() < kReply.size() && t.elapsed() < 20000)
        s.Poll();
    polling = false;
    EXPECT_EQ(log.data, kReply);
    EXPECT_EQ(server.requests(), std::vector<std::string>{kRequest});
    EXPECT_TRUE(s.IsConnected());
    EXPECT_EQ(log.errors, 0) << log.errorText;
    s.Close();
}

TEST_F(TCPSocketTest, PollSendsAndReadsWithoutTheEventLoop) {
    rt::TCPSocket s;
    aim(s);
    exchangeByPolling(s, *server);
}

// A peer that sends a fixed number of bytes as fast as the connection takes
// them, then closes: blocking sends on a thread of its own, so that it stalls
// exactly when TCP flow control holds it back.
class FloodingPeer {
public:
    explicit FloodingPeer(std::size_t total) : total_(total) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~FloodingPeer() {
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }

    int port() const { return port_; }
    std::size_t sent() const { return sent_.load(); }
    bool done() const { return done_.load(); }
    // The byte at `offset` of what it sends.
    static char byteAt(std::size_t offset) { return static_cast<char>('a' + offset % 23); }

private:
    void serve() {
        const int peer = ::accept(listener_, nullptr, nullptr);
        if (peer < 0) {
            done_ = true;
            return;
        }
        std::string block(64 * 1024, '\0');
        while (sent_ < total_) {
            const std::size_t at = sent_;
            const std::size_t n = std::min(block.size(), total_ - at);
            for (std::size_t i = 0; i < n; ++i)
                block[i] = byteAt(at + i);
            const ssize_t w = ::send(peer, block.data(), n, MSG_NOSIGNAL);
            if (w <= 0)
                break;
            sent_ += static_cast<std::size_t>(w);
        }
        ::close(peer);
        done_ = true;
    }

    std::size_t total_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<std::size_t> sent_{0};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// An owner that does not read holds the peer back instead of filling memory;
// once it reads, every byte arrives, in order, before the Error of the close.
TEST(TCPSocketFlowTest, UnreadBytesAreBoundedAndThePeerWaitsForTheOwner) {
    // Far more than the system's socket buffers on both sides can hold.
    constexpr std::size_t kTotal = 96 * 1024 * 1024;
    FloodingPeer peer(kTotal);
    ASSERT_NE(peer.port(), 0);
    rt::TCPSocket s;
    bool reading = false;
    std::size_t got = 0, mostUnread = 0;
    bool inOrder = true;
    int errors = 0;
    s.DataAvailable = [&] {
        mostUnread = std::max(mostUnread, s.BytesAvailable());
        if (!reading)
            return;
        const std::string bytes = s.ReadAll();
        for (std::size_t i = 0; i < bytes.size() && inOrder; ++i)
            inOrder = bytes[i] == FloodingPeer::byteAt(got + i);
        got += bytes.size();
    };
    s.Error = [&] {
        ++errors;
    };
    s.Address = "127.0.0.1";
    s.Port = peer.port();
    s.Connect();
    ASSERT_TRUE(spinUntil([&] { return s.BytesAvailable() >= rt::TCPSocket::kMaxUnread; }));
    // What the peer could still send now fills the system's buffers, and then
    // it has to wait: give it the time to send everything if nothing held it.
    spinUntil([&] { return peer.done() || s.BytesAvailable() > rt::TCPSocket::kMaxUnread; }, 3000);
    EXPECT_FALSE(peer.done()) << "the peer was never held back";
    EXPECT_LE(s.BytesAvailable(), rt::TCPSocket::kMaxUnread);
    EXPECT_LT(peer.sent(), kTotal / 2);

    reading = true;
    got = s.BytesAvailable();
    const std::string first = s.ReadAll();
    for (std::size_t i = 0; i < first.size() && inOrder; ++i)
        inOrder = first[i] == FloodingPeer::byteAt(i);
    ASSERT_TRUE(spinUntil([&] { return errors > 0; }, 60000));
    EXPECT_EQ(s.LastErrorCode(), rt::TCPSocket::ErrorLost);
    EXPECT_EQ(got + s.ReadAll().size(), kTotal);
    EXPECT_TRUE(inOrder);
    EXPECT_LE(mostUnread, 2 * rt::TCPSocket::kMaxUnread);
}

// TLS against the scripted server, whose certificates come from a CA made for
// the test: one for 127.0.0.1 and localhost, one for another host name.
class SSLSocketTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certs = new bm::test::TestCertificates;
        if (!certs->ok())
            return;
        const auto [otherPem, otherKey] = certs->issue("other", {"DNS:other.example"});
        server = new ScriptedServer(certs->serverPem(), certs->serverKey());
        otherServer = new ScriptedServer(otherPem, otherKey);
    }
    static void TearDownTestSuite() {
        delete server;
        delete otherServer;
        delete certs;
        server = otherServer = nullptr;
        certs = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(certs->ok()) << certs->error();
        ASSERT_NE(server->port(), 0);
        ASSERT_NE(otherServer->port(), 0);
        server->clear();
        otherServer->clear();
    }
    void TearDown() override { rt::SSLSocket::ResetTrustedCAs(); }

    static inline bm::test::TestCertificates* certs = nullptr;
    static inline ScriptedServer* server = nullptr;
    static inline ScriptedServer* otherServer = nullptr;
};

struct TlsCase {
    const char* name;
    bool otherHostName;
    bool trustTestCA;
    // The test CA is the system's store (SSL_CERT_FILE names it).
    bool systemStore;
    bool accepted;
    // The reason the log is given for a refusal, in Qt's words.
    const char* refusal;
};
void PrintTo(const TlsCase& row, std::ostream* os) {
    *os << row.name;
}

const TlsCase kTlsCases[] = {
    {"TestCATrusted", false, true, false, true, ""},
    {"TestCAInTheSystemsStore", false, false, true, true, ""},
    {"TestCANotTrusted", false, false, false, false,
     "TLS certificate check failed: The issuer certificate of a locally looked up certificate "
     "could not be found. No certificates could be verified."},
    {"CertificateForAnotherHostName", true, true, false, false,
     "TLS certificate check failed: The host name did not match any of the valid hosts for this "
     "certificate."},
};

class SSLSocketCheckTest : public SSLSocketTest, public ::testing::WithParamInterface<TlsCase> {};

TEST_P(SSLSocketCheckTest, ConnectsOnlyToAPeerWhoseCertificateChecksOut) {
    const TlsCase& row = GetParam();
    struct SystemStore {
        explicit SystemStore(const std::string& pem) {
            if (!pem.empty())
                ::setenv("SSL_CERT_FILE", pem.c_str(), 1);
            // The store is read anew for the next connection.
            rt::SSLSocket::ResetTrustedCAs();
        }
        ~SystemStore() {
            ::unsetenv("SSL_CERT_FILE");
            rt::SSLSocket::ResetTrustedCAs();
        }
    } store(row.systemStore ? certs->caPem() : "");
    if (row.trustTestCA) {
        ASSERT_TRUE(rt::SSLSocket::AddTrustedCA(certs->caPem()));
    }
    ScriptedServer* peer = row.otherHostName ? otherServer : server;
    peer->enqueue({.name = row.name, .reply = {kReply}, .expectRequest = kRequest});
    rt::SSLSocket s;
    s.SetSecure(true);
    Log log;
    log.watch(s);
    s.Connected = [&] {
        ++log.connected;
        s.Write(kRequest);
    };
    s.Address = "127.0.0.1";
    s.Port = peer->port();
    s.Connect();
    ASSERT_TRUE(spinUntil([&] { return log.errors > 0; }));
    if (row.accepted) {
        EXPECT_EQ(log.connected, 1);
        EXPECT_EQ(log.lastError, rt::TCPSocket::ErrorLost);
        EXPECT_EQ(log.dataAtError, kReply);
        EXPECT_EQ(peer->requests(), std::vector<std::string>{kRequest});
    } else {
        EXPECT_EQ(log.connected, 0);
        EXPECT_EQ(log.lastError, rt::TCPSocket::ErrorOther);
        EXPECT_EQ(log.errorText, row.refusal);
        EXPECT_EQ(log.data, "");
        EXPECT_TRUE(peer->requests().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Certificates, SSLSocketCheckTest, ::testing::ValuesIn(kTlsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A certificate's wildcard stands for a whole first label only: one that
// stands for a part of it ("f*", "*o") carries no name, though it chains to
// a trusted CA.
struct WildcardCase {
    const char* name;
    const char* certified;
    const char* verifyHost;
    bool accepted;
};
void PrintTo(const WildcardCase& row, std::ostream* os) {
    *os << row.name;
}

const WildcardCase kWildcards[] = {
    {"AWholeLabelCarriesTheName", "DNS:*.test.example", "foo.test.example", true},
    {"APrefixedLabelCarriesNoName", "DNS:f*.test.example", "foo.test.example", false},
    {"ASuffixedLabelCarriesNoName", "DNS:*o.test.example", "foo.test.example", false},
    {"TheLabelsBelowAreNotCovered", "DNS:*.test.example", "a.foo.test.example", false},
};

class SSLSocketWildcardTest : public SSLSocketTest,
                              public ::testing::WithParamInterface<WildcardCase> {};

TEST_P(SSLSocketWildcardTest, AWildcardStandsForAWholeLabelOnly) {
    const WildcardCase& row = GetParam();
    ASSERT_TRUE(rt::SSLSocket::AddTrustedCA(certs->caPem()));
    const auto [pem, key] = certs->issue("wildcard", {row.certified});
    ASSERT_FALSE(pem.empty()) << certs->error();
    ScriptedServer peer(pem, key);
    ASSERT_NE(peer.port(), 0);
    peer.enqueue({.name = row.name, .reply = {kReply}, .expectRequest = kRequest});
    rt::SSLSocket s;
    s.SetSecure(true);
    Log log;
    log.watch(s);
    s.Connected = [&] {
        ++log.connected;
        s.Write(kRequest);
    };
    s.Address = "127.0.0.1";
    s.Port = peer.port();
    s.VerifyHost = row.verifyHost;
    s.Connect();
    ASSERT_TRUE(spinUntil([&] { return log.errors > 0; }));
    if (row.accepted) {
        EXPECT_EQ(log.connected, 1) << log.errorText;
        EXPECT_EQ(log.dataAtError, kReply);
    } else {
        EXPECT_EQ(log.connected, 0);
        EXPECT_EQ(log.errorText, "TLS certificate check failed: The host name did not match any "
                                 "of the valid hosts for this certificate.");
        EXPECT_TRUE(peer.requests().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Names, SSLSocketWildcardTest, ::testing::ValuesIn(kWildcards),
                         [](const auto& info) { return std::string(info.param.name); });

// As through a proxy's CONNECT: a plain connection first, then the handshake
// on it, checked against the name set in VerifyHost.
TEST_F(SSLSocketTest, SwitchingSecureOnAnOpenConnectionStartsTLS) {
    ASSERT_TRUE(rt::SSLSocket::AddTrustedCA(certs->caPem()));
    server->enqueue({.name = "tunnel", .reply = {kReply}, .expectRequest = kRequest});
    rt::SSLSocket s;
    s.SetConnectionType(rt::SSLSocket::ConnectionTLS);
    EXPECT_TRUE(s.Secure());
    s.SetSecure(false);
    EXPECT_NE(s.ConnectionType(), rt::SSLSocket::ConnectionTLS);
    Log log;
    log.watch(s);
    s.Connected = [&] {
        if (++log.connected == 1) {
            s.VerifyHost = "localhost";
            s.SetSecure(true);
            EXPECT_FALSE(s.IsConnected()) << "usable before the handshake";
        } else {
            s.Write(kRequest);
        }
    };
    s.Address = "127.0.0.1";
    s.Port = server->port();
    s.Connect();
    ASSERT_TRUE(spinUntil([&] { return log.errors > 0; }));
    EXPECT_EQ(log.connected, 2);
    EXPECT_EQ(log.dataAtError, kReply) << log.errorText;
    EXPECT_EQ(server->requests(), std::vector<std::string>{kRequest});
}

// However its connection ends, a socket that lives on (kept for the next
// connection) keeps no TLS session of it, and still knows how the stream
// ended.
struct GoneCase {
    const char* name;
    bool trusted;
    // The peer ends the connection after its reply (or its refusal);
    // otherwise it keeps it open and the owner closes.
    bool peerCloses;
};
void PrintTo(const GoneCase& row, std::ostream* os) {
    *os << row.name;
}

const GoneCase kGoneCases[] = {
    {"ClosedByTheOwner", true, false},
    {"ClosedByThePeer", true, true},
    {"PeerRefused", false, true},
};

class SSLSocketGoneTest : public SSLSocketTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(SSLSocketGoneTest, KeepsNoSessionOnceItsConnectionIsGone) {
    const GoneCase& row = GetParam();
    if (row.trusted) {
        ASSERT_TRUE(rt::SSLSocket::AddTrustedCA(certs->caPem()));
    }
    server->enqueue({.name = row.name, .reply = {kReply}, .keepOpen = !row.peerCloses});
    const std::size_t before = rt::TlsSession::Count();
    rt::SSLSocket s;
    s.SetSecure(true);
    Log log;
    log.watch(s);
    std::size_t whileOpen = 0;
    s.Connected = [&] {
        ++log.connected;
        whileOpen = rt::TlsSession::Count();
        s.Write(kRequest);
    };
    s.Address = "127.0.0.1";
    s.Port = server->port();
    s.Connect();
    if (row.peerCloses) {
        ASSERT_TRUE(spinUntil([&] { return log.errors > 0; }));
        // The peer's close_notify came in the session that is gone.
        if (row.trusted)
            EXPECT_TRUE(s.PeerEndedInOrder());
    } else {
        ASSERT_TRUE(spinUntil([&] { return log.data == kReply; })) << log.errorText;
        s.Close();
    }
    if (row.trusted)
        EXPECT_EQ(whileOpen, before + 1);
    EXPECT_EQ(rt::TlsSession::Count(), before);
}

INSTANTIATE_TEST_SUITE_P(Ends, SSLSocketGoneTest, ::testing::ValuesIn(kGoneCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SSLSocketTest, PollSendsAndReadsThroughTLSWithoutTheEventLoop) {
    ASSERT_TRUE(rt::SSLSocket::AddTrustedCA(certs->caPem()));
    rt::SSLSocket s;
    s.SetSecure(true);
    s.Address = "127.0.0.1";
    s.Port = server->port();
    exchangeByPolling(s, *server);
}

// A connection's session kept for the next one to the same peer, against
// nginx (which hands out TLS 1.3 tickets, and TLS 1.2 tickets within the
// handshake): offered only to the same address, port and name checked,
// under the same trusted CAs, and only from a peer that checked out; a
// resumed connection's name is checked as any other's.
struct ResumeStep {
    // The name checked; empty: the address, 127.0.0.1.
    const char* verifyHost;
    bool resumed;
    // The refusal the log is given; empty: accepted.
    const char* refusal;
};
struct ResumeCase {
    const char* name;
    // Every session looked up under one key, whatever the peer (as a cache
    // that forgot a part of the peer would).
    bool oneKey;
    // The trusted CAs set anew between the connections.
    bool trustSetAnew;
    ResumeStep first;
    ResumeStep second;
};
void PrintTo(const ResumeCase& row, std::ostream* os) {
    *os << row.name;
}

const char* const kHostMismatch = "TLS certificate check failed: The host name did not match any "
                                  "of the valid hosts for this certificate.";

const ResumeCase kResumeCases[] = {
    {"TheSameNameResumes", false, false, {"localhost", false, ""}, {"localhost", true, ""}},
    {"AnotherNameIsAnotherPeer",
     false,
     false,
     {"localhost", false, ""},
     {"other.example", false, kHostMismatch}},
    {"TheAddressIsAnotherPeerThanItsName",
     false,
     false,
     {"127.0.0.1", false, ""},
     {"localhost", false, ""}},
    {"NewTrustedCAsForgetTheSessions",
     false,
     true,
     {"localhost", false, ""},
     {"localhost", false, ""}},
    {"AResumedNameTheCertificateDoesNotCarryIsRefused",
     true,
     false,
     {"localhost", false, ""},
     {"other.example", true, kHostMismatch}},
    {"ARefusedPeerLeavesNoSession",
     true,
     false,
     {"other.example", false, kHostMismatch},
     {"localhost", false, ""}},
};

class SSLSocketResumeTest
    : public ::testing::TestWithParam<std::tuple<ResumeCase, const char* /*protocols*/>> {
protected:
    static void SetUpTestSuite() {
        certs = new bm::test::TestCertificates;
        if (!certs->ok())
            return;
        for (const char* protocols : {"TLSv1.3", "TLSv1.2"}) {
            bm::test::NginxOptions o;
            o.certPem = certs->serverPem();
            o.keyPem = certs->serverKey();
            o.tlsProtocols = protocols;
            auto* server = new bm::test::NginxServer(o);
            bm::test::writeFileBytes(server->root() + "/a.txt", "hello");
            servers.emplace_back(protocols, server);
        }
    }
    static void TearDownTestSuite() {
        for (auto& [protocols, server] : servers)
            delete server;
        servers.clear();
        delete certs;
        certs = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(certs->ok()) << certs->error();
        ASSERT_TRUE(rt::SSLSocket::AddTrustedCA(certs->caPem()));
    }
    void TearDown() override {
        rt::TlsSession::SetResumeKeyHook({});
        rt::SSLSocket::ResetTrustedCAs();
    }
    static bm::test::NginxServer& server(const std::string& protocols) {
        for (auto& [p, s] : servers)
            if (p == protocols)
                return *s;
        return *servers.front().second;
    }

    struct Outcome {
        int connected = 0;
        bool resumed = false;
        int lastError = 0;
        std::string errorText;
        std::string data;
    };
    static Outcome exchange(const bm::test::NginxServer& peer, const std::string& verifyHost) {
        rt::SSLSocket s;
        s.SetSecure(true);
        Log log;
        log.watch(s);
        s.Connected = [&] {
            ++log.connected;
            s.Write("GET /a.txt HTTP/1.0\r\nHost: localhost\r\n\r\n");
        };
        s.Address = "127.0.0.1";
        s.Port = peer.port();
        s.VerifyHost = verifyHost;
        s.Connect();
        Outcome o;
        if (!spinUntil([&] { return log.errors > 0; }))
            return o;
        o.connected = log.connected;
        o.resumed = s.SessionResumed();
        o.lastError = log.lastError;
        o.errorText = log.errorText;
        o.data = log.dataAtError;
        return o;
    }
    static void expect(const Outcome& o, const ResumeStep& step) {
        EXPECT_EQ(o.resumed, step.resumed);
        if (*step.refusal == 0) {
            EXPECT_EQ(o.connected, 1) << o.errorText;
            EXPECT_EQ(o.lastError, rt::TCPSocket::ErrorLost);
            EXPECT_TRUE(o.data.ends_with("\r\n\r\nhello")) << o.data;
        } else {
            EXPECT_EQ(o.connected, 0);
            EXPECT_EQ(o.lastError, rt::TCPSocket::ErrorOther);
            EXPECT_EQ(o.errorText, step.refusal);
            EXPECT_EQ(o.data, "");
        }
    }

    static inline bm::test::TestCertificates* certs = nullptr;
    static inline std::vector<std::pair<std::string, bm::test::NginxServer*>> servers;
};

TEST_P(SSLSocketResumeTest, OffersAKeptSessionOnlyWhereItWasMadeAndChecksTheNameAgain) {
    const auto& [row, protocols] = GetParam();
    bm::test::NginxServer& peer = server(protocols);
    ASSERT_TRUE(peer.ok()) << peer.error();
    if (row.oneKey)
        rt::TlsSession::SetResumeKeyHook([](const std::string&) { return std::string("one"); });
    {
        SCOPED_TRACE("first connection");
        expect(exchange(peer, row.first.verifyHost), row.first);
    }
    if (row.trustSetAnew) {
        rt::SSLSocket::ResetTrustedCAs();
        ASSERT_TRUE(rt::SSLSocket::AddTrustedCA(certs->caPem()));
    }
    {
        SCOPED_TRACE("second connection");
        expect(exchange(peer, row.second.verifyHost), row.second);
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, SSLSocketResumeTest,
                         ::testing::Combine(::testing::ValuesIn(kResumeCases),
                                            ::testing::Values("TLSv1.3", "TLSv1.2")),
                         [](const auto& info) {
                             const bool tls13 = std::string(std::get<1>(info.param)) == "TLSv1.3";
                             return std::string(std::get<0>(info.param).name) +
                                    (tls13 ? "_Tls13" : "_Tls12");
                         });

} // namespace
