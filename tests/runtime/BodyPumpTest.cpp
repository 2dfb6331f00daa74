#include "runtime/BodyPump.h"

#include "runtime/TlsSession.h"
#include "support/FileSizeLimit.h"
#include "support/Spin.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using bm::test::spinUntil;

// A TCP connection on 127.0.0.1: the far end (the server) and the near end
// the pump reads.
struct Connection {
    int server = -1;
    int client = -1;
    Connection() {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener, 1);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
        client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
        server = ::accept(listener, nullptr, nullptr);
        ::close(listener);
    }
    ~Connection() {
        if (server >= 0)
            ::close(server);
    }
    void send(const std::string& bytes) const {
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::send(server, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            at += static_cast<std::size_t>(n);
        }
    }
    void close() {
        ::close(server);
        server = -1;
    }
    void reset() {
        const ::linger now{1, 0};
        ::setsockopt(server, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        close();
    }
};

class BodyPumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.path().toStdString() + "/body.bin";
        file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_GE(file, 0);
        pump.Ended = [this] {
            ended = true;
        };
        pump.Progress = [this] {
            ++progress;
        };
    }
    void TearDown() override {
        pump.Stop();
        rt::BodyPump::SetBlockHook({});
        ::close(file);
    }
    std::string written() const { return bm::test::readFileBytes(path); }

    QTemporaryDir dir;
    std::string path;
    int file = -1;
    rt::BodyPump pump;
    bool ended = false;
    int progress = 0;
};

// The pump writes what was read before it began, then the connection's
// bytes, up to its limit or to the connection's end, and tells how it ended.
TEST_F(BodyPumpTest, EndsAtTheLimitOrWithTheConnection) {
    enum class Cut { None, Close, Reset };
    const struct {
        const char* name;
        std::int64_t limit;
        std::size_t sent;
        Cut cut;
        rt::BodyPump::End end;
        std::size_t kept;
    } rows[] = {
        {"limit reached, more sent", 3'000'000, 3'500'000, Cut::None, rt::BodyPump::End::Done,
         3'000'000},
        {"closed before the limit", 3'000'000, 1'000'000, Cut::Close, rt::BodyPump::End::Closed,
         1'000'000},
        {"until the close", -1, 2'500'000, Cut::Close, rt::BodyPump::End::Closed, 2'500'000},
        {"reset", -1, 1'500'000, Cut::Reset, rt::BodyPump::End::Reset, 1'500'000},
    };
    // A file opened for appending takes no splice: written from the block.
    for (const bool append : {false, true})
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (append ? ", appending file" : ""));
            ASSERT_EQ(::ftruncate(file, 0), 0);
            ::lseek(file, 0, SEEK_SET);
            ASSERT_EQ(::fcntl(file, F_SETFL, append ? O_APPEND : 0), 0);
            ended = false;
            Connection c;
            const std::string bytes = bm::test::testBytes(r.sent, 3);
            const std::string early = bytes.substr(0, 1000);
            ASSERT_TRUE(pump.Start(c.client, early, file, r.limit));
            std::thread sender([&] {
                c.send(bytes.substr(1000));
                if (r.cut == Cut::Close)
                    c.close();
            });
            if (r.cut == Cut::Reset) {
                // The reset comes once the pump has every byte sent, so that
                // none is lost with it.
                EXPECT_TRUE(
                    spinUntil([&] { return pump.Written() >= std::int64_t(r.sent); }, 20000));
                sender.join();
                c.reset();
            }
            EXPECT_TRUE(spinUntil([&] { return ended; }, 20000));
            if (sender.joinable())
                sender.join();
            EXPECT_EQ(pump.Ending(), r.end);
            EXPECT_EQ(pump.Written(), static_cast<std::int64_t>(r.kept));
            EXPECT_TRUE(written() == bytes.substr(0, r.kept)) << written().size();
            pump.Stop();
        }
}

// A full disk ends the pump with the file holding exactly the bytes it
// counted, a part of a block included, and nothing after them.
TEST_F(BodyPumpTest, AFullDiskLeavesTheCountedBytes) {
    constexpr std::int64_t kRoom = 1'500'000;
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? "appending file" : "file");
        ASSERT_EQ(::ftruncate(file, 0), 0);
        ::lseek(file, 0, SEEK_SET);
        ASSERT_EQ(::fcntl(file, F_SETFL, append ? O_APPEND : 0), 0);
        ended = false;
        Connection c;
        const std::string bytes = bm::test::testBytes(3'000'000, 5);
        {
            const bm::test::FileSizeLimit full(kRoom);
            ASSERT_TRUE(full.IsSet());
            ASSERT_TRUE(pump.Start(c.client, bytes.substr(0, 1000), file, 3'000'000));
            std::thread sender([&] { c.send(bytes.substr(1000)); });
            EXPECT_TRUE(spinUntil([&] { return ended; }, 20000));
            // The pump's end closed the connection: the sender stops.
            sender.join();
        }
        EXPECT_EQ(pump.Ending(), rt::BodyPump::End::WriteFailed);
        EXPECT_EQ(static_cast<std::int64_t>(written().size()), pump.Written());
        EXPECT_TRUE(written() == bytes.substr(0, written().size()));
        pump.Stop();
    }
}

// A stop while the pump waits for more, or while a test holds it after a
// block: no event follows, and the file holds exactly the bytes counted.
TEST_F(BodyPumpTest, AStopLeavesTheCountedBytesAndNoEvent) {
    Connection c;
    std::atomic<std::int64_t> heldAt{-1};
    rt::BodyPump::SetBlockHook([&](std::int64_t written, const std::atomic<bool>& stopping) {
        if (heldAt >= 0)
            return;
        heldAt = written;
        while (!stopping)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_TRUE(pump.Start(c.client, {}, file, -1));
    const std::string bytes = bm::test::testBytes(100'000, 4);
    c.send(bytes);
    ASSERT_TRUE(spinUntil([&] { return heldAt >= 0 && progress > 0; }, 20000));
    // More comes while it is held; none of it reaches the file.
    c.send(bytes);
    pump.Stop();
    EXPECT_EQ(pump.Written(), heldAt.load());
    EXPECT_EQ(static_cast<std::int64_t>(written().size()), heldAt.load());
    EXPECT_TRUE(written() == bytes.substr(0, written().size()));
    bm::test::spinUntil([] { return false; }, 50);
    EXPECT_FALSE(ended);

    // Waiting for bytes that never come, it stops at once.
    rt::BodyPump::SetBlockHook({});
    Connection quiet;
    ASSERT_TRUE(pump.Start(quiet.client, {}, file, -1));
    pump.Stop();
    EXPECT_FALSE(pump.Running());
    EXPECT_FALSE(ended);
}

// --- Over TLS ---------------------------------------------------------------

// The server's side of a TLS connection, on its own thread: it takes the
// handshake, sends the body and ends the stream as told.
class TlsServer {
public:
    enum class End { Hold, CloseNotify, TcpEnd, Reset };

    TlsServer(const bm::test::TestCertificates& certs, int fd) : fd_(fd) {
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(ctx_, certs.serverPem().c_str());
        SSL_CTX_use_PrivateKey_file(ctx_, certs.serverKey().c_str(), SSL_FILETYPE_PEM);
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
    }
    ~TlsServer() {
        if (thread_.joinable())
            thread_.join();
        SSL_free(ssl_);
        SSL_CTX_free(ctx_);
    }
    // Takes the handshake, then sends `bytes` and ends so (Hold: sends
    // them and stops, the connection left open).
    void Serve(std::string bytes, End end) {
        thread_ = std::thread([this, bytes = std::move(bytes), end] {
            if (SSL_accept(ssl_) != 1)
                return;
            for (std::size_t at = 0; at < bytes.size();) {
                std::size_t n = 0;
                if (SSL_write_ex(ssl_, bytes.data() + at, bytes.size() - at, &n) != 1)
                    return;
                at += n;
            }
            if (end == End::CloseNotify)
                SSL_shutdown(ssl_);
            if (end == End::CloseNotify || end == End::TcpEnd)
                ::shutdown(fd_, SHUT_WR);
        });
    }
    void Join() {
        if (thread_.joinable())
            thread_.join();
    }

private:
    int fd_;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    std::thread thread_;
};

// The client's handshake as the GUI thread's socket does it, through
// memory; the session is then the pump's.
std::unique_ptr<rt::TlsSession> handshake(int fd) {
    std::unique_ptr<rt::TlsSession> session = rt::TlsSession::Client("127.0.0.1");
    if (!session)
        return nullptr;
    for (;;) {
        const rt::TlsSession::Status status = session->Handshake();
        const std::string out = session->TakeOutgoing();
        if (!out.empty() &&
            ::send(fd, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size()))
            return nullptr;
        if (status == rt::TlsSession::Status::Ok)
            return session;
        if (status != rt::TlsSession::Status::Again)
            return nullptr;
        char in[4096];
        const ssize_t n = ::recv(fd, in, sizeof in, 0);
        if (n <= 0)
            return nullptr;
        session->Feed(in, static_cast<std::size_t>(n));
    }
}

class BodyPumpTlsTest : public BodyPumpTest {
protected:
    static void SetUpTestSuite() {
        // A server write to a connection the pump closed fails, and no more.
        std::signal(SIGPIPE, SIG_IGN);
        certs_ = new bm::test::TestCertificates;
        if (certs_->ok())
            rt::TlsSession::AddTrustedCA(certs_->caPem());
    }
    static void TearDownTestSuite() {
        rt::TlsSession::ResetTrustedCAs();
        delete certs_;
        certs_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(certs_->ok()) << certs_->error();
        BodyPumpTest::SetUp();
    }
    static inline bm::test::TestCertificates* certs_ = nullptr;
};

// Through the connection's TLS session the pump decrypts up to its limit or
// to the stream's end, and tells a close_notify (an end in order) from a
// TCP end without it (a cut) and from a reset.
TEST_F(BodyPumpTlsTest, DecryptsToTheLimitOrTheStreamsEndAndTellsHowItEnded) {
    using End = TlsServer::End;
    const struct {
        const char* name;
        std::int64_t limit;
        std::size_t sent;
        End end;
        rt::BodyPump::End ending;
        std::size_t kept;
    } rows[] = {
        {"limit reached, more sent", 3'000'000, 3'500'000, End::Hold, rt::BodyPump::End::Done,
         3'000'000},
        {"close_notify before the limit", 3'000'000, 1'000'000, End::CloseNotify,
         rt::BodyPump::End::Closed, 1'000'000},
        {"until the close_notify", -1, 2'500'000, End::CloseNotify, rt::BodyPump::End::Closed,
         2'500'000},
        {"TCP end without close_notify", -1, 2'500'000, End::TcpEnd, rt::BodyPump::End::Cut,
         2'500'000},
        {"TCP end without close_notify before the limit", 3'000'000, 1'000'000, End::TcpEnd,
         rt::BodyPump::End::Cut, 1'000'000},
        {"reset", -1, 1'500'000, End::Reset, rt::BodyPump::End::Reset, 1'500'000},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(::ftruncate(file, 0), 0);
        ::lseek(file, 0, SEEK_SET);
        ended = false;
        Connection c;
        TlsServer server(*certs_, c.server);
        const std::string bytes = bm::test::testBytes(r.sent, 7);
        server.Serve(bytes, r.end);
        std::unique_ptr<rt::TlsSession> session = handshake(c.client);
        ASSERT_TRUE(session);
        // What the GUI thread decrypted with the head goes first.
        std::string early(1000, '\0');
        std::size_t got = 0;
        while (got == 0) {
            std::size_t n = 0;
            const rt::TlsSession::Status status = session->Read(early.data(), early.size(), n);
            if (status == rt::TlsSession::Status::Again) {
                char in[1024];
                const ssize_t k = ::recv(c.client, in, sizeof in, 0);
                ASSERT_GT(k, 0);
                session->Feed(in, static_cast<std::size_t>(k));
                continue;
            }
            ASSERT_EQ(status, rt::TlsSession::Status::Ok);
            got = n;
        }
        early.resize(got);
        ASSERT_TRUE(pump.Start(c.client, early, file, r.limit, std::move(session)));
        if (r.end == End::Reset) {
            // The reset comes once the pump has every byte sent.
            EXPECT_TRUE(spinUntil([&] { return pump.Written() >= std::int64_t(r.sent); }, 20000));
            server.Join();
            c.reset();
        }
        EXPECT_TRUE(spinUntil([&] { return ended; }, 20000));
        EXPECT_EQ(pump.Ending(), r.ending);
        EXPECT_EQ(pump.Written(), static_cast<std::int64_t>(r.kept));
        EXPECT_TRUE(written() == bytes.substr(0, r.kept)) << written().size();
        pump.Stop();
        // The pump closed the connection: a server still sending stops.
        server.Join();
        c.close();
    }
}

} // namespace
