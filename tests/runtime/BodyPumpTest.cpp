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
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// --- Chunked bodies ---------------------------------------------------------

// A body in the chunked coding, made from a seed: chunks of sizes from one
// byte to more than a block, size lines in either letter case, with and
// without extensions, then the last chunk with or without trailer fields,
// and bytes after it that are no part of the body.
struct ChunkedBody {
    std::string coded;
    std::string data;
    // Where in `coded` the framing (size lines, the CR LF after data, the
    // last chunk and its trailers) lies: every hand-over there is tried.
    std::vector<std::size_t> framing;
    // Where the last chunk begins, and where the body ends (its last chunk
    // and trailers included).
    std::size_t lastChunk = 0;
    std::size_t end = 0;

    explicit ChunkedBody(std::uint32_t seed) {
        std::mt19937 random(seed);
        auto pick = [&](std::size_t from, std::size_t to) {
            return std::uniform_int_distribution<std::size_t>(from, to)(random);
        };
        auto frame = [&](const std::string& bytes) {
            for (std::size_t i = 0; i < bytes.size(); ++i)
                framing.push_back(coded.size() + i);
            coded += bytes;
        };
        static const std::size_t kSizes[][2] = {{1, 3}, {10, 300}, {4000, 70000}};
        const std::size_t chunks = pick(2, 5);
        for (std::size_t i = 0; i < chunks; ++i) {
            const auto* range = kSizes[pick(0, 2)];
            // One seed in two has a chunk larger than the pump's block.
            const std::size_t size = i == 0 && seed % 2 == 1
                                         ? rt::BodyPump::kBlockBytes + pick(1, 5000)
                                         : pick(range[0], range[1]);
            char line[32];
            std::snprintf(line, sizeof line, pick(0, 1) ? "%zx" : "%zX", size);
            std::string head = line;
            if (pick(0, 2) == 0)
                head += ";name=" + std::to_string(pick(0, 99));
            frame(head + "\r\n");
            const std::string bytes = bm::test::testBytes(size, seed, data.size());
            data += bytes;
            coded += bytes;
            frame("\r\n");
        }
        lastChunk = coded.size();
        std::string last = pick(0, 1) ? "0\r\n" : "000;last\r\n";
        if (pick(0, 1))
            last += "Trailer-Field: " + std::to_string(pick(0, 999)) + "\r\n";
        frame(last + "\r\n");
        end = coded.size();
        // What follows the body (a next answer, say) is never written.
        coded += "HTTP/1.1 200 OK\r\n\r\nnot this body";
    }
};

// Sends `bytes` in pieces of random size, as a peer's writes fall.
void sendInPieces(const Connection& c, const std::string& bytes, std::uint32_t seed) {
    std::mt19937 random(seed);
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t n = std::min(
            bytes.size() - at, std::uniform_int_distribution<std::size_t>(1, 90000)(random));
        c.send(bytes.substr(at, n));
        at += n;
    }
}

// The reader decoded the body's first bytes on the GUI thread (and wrote
// their data) and read some more it has not decoded; the pump goes on from
// its decoder, wherever in the framing the hand-over falls, and writes only
// the rest of the data: it ends Done after the last chunk, with the
// connection still open and bytes after the body unread and unwritten.
TEST_F(BodyPumpTest, AChunkedBodyHandedOverAnywhereInItsFramingEndsWholeAfterTheLastChunk) {
    for (const std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        const ChunkedBody body(seed);
        std::vector<std::size_t> cuts = body.framing;
        // And a few hand-overs inside the data.
        std::mt19937 random(seed);
        for (int i = 0; i < 8; ++i)
            cuts.push_back(std::uniform_int_distribution<std::size_t>(0, body.end - 1)(random));
        for (const std::size_t cut : cuts) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", handed over at " +
                         std::to_string(cut));
            ASSERT_EQ(::ftruncate(file, 0), 0);
            ::lseek(file, 0, SEEK_SET);
            ended = false;
            rt::ChunkedDecoder reader;
            std::string first;
            reader.Feed(std::string_view(body.coded).substr(0, cut), first);
            ASSERT_EQ(::write(file, first.data(), first.size()),
                      static_cast<ssize_t>(first.size()));
            // Read with the head, not decoded yet.
            const std::size_t early =
                std::min(body.coded.size() - cut,
                         std::uniform_int_distribution<std::size_t>(0, 3000)(random));
            Connection c;
            ASSERT_TRUE(
                pump.Start(c.client, body.coded.substr(cut, early), file, -1, nullptr, reader));
            std::thread sender(
                [&] { sendInPieces(c, body.coded.substr(cut + early), seed + cut); });
            EXPECT_TRUE(spinUntil([&] { return ended; }, 20000));
            sender.join();
            EXPECT_EQ(pump.Ending(), rt::BodyPump::End::Done);
            EXPECT_EQ(pump.Written(), static_cast<std::int64_t>(body.data.size() - first.size()));
            ASSERT_TRUE(pump.Chunks());
            EXPECT_TRUE(pump.Chunks()->Done());
            EXPECT_TRUE(written() == body.data) << written().size() << " of " << body.data.size();
            pump.Stop();
            if (HasFailure())
                return;
        }
    }
}

// A size line that makes no sense ends the body in an error, never Done,
// whether it came before the pump began or through it: the data before it
// is in the file, and nothing after it.
TEST_F(BodyPumpTest, AMalformedChunkedBodyEndsInAnErrorAfterItsGoodData) {
    const std::string tooLong(rt::ChunkedDecoder::kMaxLineBytes + 10, '1');
    const struct {
        const char* name;
        std::string coded;
        std::string kept;
    } rows[] = {
        {"size line without digits", "5\r\nhello\r\nzz\r\nmore\r\n0\r\n\r\n", "hello"},
        {"size too large", "3\r\nabc\r\n10000000000000000\r\nx\r\n0\r\n\r\n", "abc"},
        {"size line that never ends", "2\r\nab\r\n" + tooLong, "ab"},
        {"no size line after the data", "4\r\nwxyz\r\n\r\n0\r\n\r\n", "wxyz"},
    };
    for (const auto& r : rows)
        for (const bool early : {false, true}) {
            SCOPED_TRACE(std::string(r.name) + (early ? ", read before the pump" : ""));
            ASSERT_EQ(::ftruncate(file, 0), 0);
            ::lseek(file, 0, SEEK_SET);
            ended = false;
            Connection c;
            ASSERT_TRUE(pump.Start(c.client, early ? r.coded : std::string(), file, -1, nullptr,
                                   rt::ChunkedDecoder()));
            if (!early)
                c.send(r.coded);
            EXPECT_TRUE(spinUntil([&] { return ended; }, 20000));
            EXPECT_EQ(pump.Ending(), rt::BodyPump::End::Malformed);
            EXPECT_EQ(pump.Written(), static_cast<std::int64_t>(r.kept.size()));
            EXPECT_EQ(written(), r.kept);
            pump.Stop();
        }
}

// A connection that ends before the last chunk never ends the body Done:
// the pump tells how it ended, with the data that came in the file. Once
// the last chunk came, the body is whole, whatever follows.
TEST_F(BodyPumpTest, AChunkedBodyIsDoneOnlyWithItsLastChunk) {
    enum class Cut { Close, Reset };
    const struct {
        const char* name;
        std::string coded;
        Cut cut;
        rt::BodyPump::End end;
        std::string kept;
    } rows[] = {
        {"closed inside a chunk's data", "5\r\nhello\r\n8\r\nabc", Cut::Close,
         rt::BodyPump::End::Closed, "helloabc"},
        {"closed after a chunk", "5\r\nhello\r\n", Cut::Close, rt::BodyPump::End::Closed, "hello"},
        {"closed inside the last chunk's size line", "5\r\nhello\r\n0", Cut::Close,
         rt::BodyPump::End::Closed, "hello"},
        {"reset inside a chunk's data", "5\r\nhello\r\n8\r\nabc", Cut::Reset,
         rt::BodyPump::End::Reset, "helloabc"},
        {"closed after the last chunk, before its trailers", "5\r\nhello\r\n0\r\n", Cut::Close,
         rt::BodyPump::End::Done, "hello"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(::ftruncate(file, 0), 0);
        ::lseek(file, 0, SEEK_SET);
        ended = false;
        Connection c;
        ASSERT_TRUE(pump.Start(c.client, {}, file, -1, nullptr, rt::ChunkedDecoder()));
        c.send(r.coded);
        // The end comes once the pump has every byte sent, so that none is
        // lost with a reset.
        EXPECT_TRUE(spinUntil(
            [&] { return ended || pump.Written() >= std::int64_t(r.kept.size()); }, 20000));
        if (r.cut == Cut::Reset)
            c.reset();
        else
            c.close();
        EXPECT_TRUE(spinUntil([&] { return ended; }, 20000));
        EXPECT_EQ(pump.Ending(), r.end);
        EXPECT_EQ(pump.Written(), static_cast<std::int64_t>(r.kept.size()));
        EXPECT_EQ(written(), r.kept);
        pump.Stop();
    }
}

// Stopped while a test holds it after a block of a chunked body, the pump
// leaves the file holding exactly the data bytes it counted.
TEST_F(BodyPumpTest, AStopInAChunkedBodyLeavesTheCountedDataBytes) {
    const ChunkedBody body(2);
    Connection c;
    std::atomic<std::int64_t> heldAt{-1};
    rt::BodyPump::SetBlockHook([&](std::int64_t written, const std::atomic<bool>& stopping) {
        if (heldAt >= 0)
            return;
        heldAt = written;
        while (!stopping)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_TRUE(pump.Start(c.client, {}, file, -1, nullptr, rt::ChunkedDecoder()));
    c.send(body.coded.substr(0, 200));
    ASSERT_TRUE(spinUntil([&] { return heldAt >= 0 && progress > 0; }, 20000));
    // More comes while it is held; none of it reaches the file (the stop
    // closes the connection, and the sender stops).
    std::thread sender([&] { c.send(body.coded.substr(200)); });
    pump.Stop();
    sender.join();
    EXPECT_EQ(pump.Written(), heldAt.load());
    EXPECT_GT(heldAt.load(), 0);
    EXPECT_EQ(static_cast<std::int64_t>(written().size()), heldAt.load());
    EXPECT_TRUE(written() == body.data.substr(0, written().size()));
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

// The first bytes the GUI thread decrypts through the session, as it reads
// the head: up to 1000 of them; none when the stream failed.
std::string firstDecrypted(rt::TlsSession& session, int fd) {
    std::string early(1000, '\0');
    for (;;) {
        std::size_t n = 0;
        const rt::TlsSession::Status status = session.Read(early.data(), early.size(), n);
        if (status == rt::TlsSession::Status::Ok && n > 0) {
            early.resize(n);
            return early;
        }
        if (status != rt::TlsSession::Status::Again)
            return {};
        char in[1024];
        const ssize_t k = ::recv(fd, in, sizeof in, 0);
        if (k <= 0)
            return {};
        session.Feed(in, static_cast<std::size_t>(k));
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
        const std::string early = firstDecrypted(*session, c.client);
        ASSERT_FALSE(early.empty());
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

// Over TLS a chunked body is decrypted and decoded on the pump's thread,
// from the decoder that read the bytes decrypted with the head: only its
// last chunk ends it Done, and a stream that ends before it (a close_notify
// among them) never does.
TEST_F(BodyPumpTlsTest, AChunkedBodyIsDoneOnlyWithItsLastChunk) {
    using End = TlsServer::End;
    const ChunkedBody body(5);
    // Cut inside the CR LF after the last chunk's data.
    const std::string cutShort = body.coded.substr(0, body.lastChunk - 1);
    rt::ChunkedDecoder upToCut;
    std::string cutData;
    upToCut.Feed(cutShort, cutData);
    const struct {
        const char* name;
        std::string coded;
        End end;
        rt::BodyPump::End ending;
        std::string kept;
    } rows[] = {
        {"whole, then close_notify", body.coded, End::CloseNotify, rt::BodyPump::End::Done,
         body.data},
        {"whole, connection left open", body.coded, End::Hold, rt::BodyPump::End::Done, body.data},
        {"whole, then TCP end without close_notify", body.coded, End::TcpEnd,
         rt::BodyPump::End::Done, body.data},
        {"close_notify before the last chunk", cutShort, End::CloseNotify,
         rt::BodyPump::End::Closed, cutData},
        {"TCP end without close_notify before the last chunk", cutShort, End::TcpEnd,
         rt::BodyPump::End::Cut, cutData},
        {"reset before the last chunk", cutShort, End::Reset, rt::BodyPump::End::Reset, cutData},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(::ftruncate(file, 0), 0);
        ::lseek(file, 0, SEEK_SET);
        ended = false;
        Connection c;
        TlsServer server(*certs_, c.server);
        server.Serve(r.coded, r.end);
        std::unique_ptr<rt::TlsSession> session = handshake(c.client);
        ASSERT_TRUE(session);
        // The GUI thread decoded what it decrypted with the head.
        const std::string early = firstDecrypted(*session, c.client);
        ASSERT_FALSE(early.empty());
        rt::ChunkedDecoder reader;
        std::string first;
        reader.Feed(early, first);
        ASSERT_EQ(::write(file, first.data(), first.size()), static_cast<ssize_t>(first.size()));
        ASSERT_TRUE(pump.Start(c.client, {}, file, -1, std::move(session), reader));
        if (r.end == End::Reset) {
            // The reset comes once the pump has every byte sent.
            EXPECT_TRUE(spinUntil(
                [&] { return pump.Written() >= std::int64_t(r.kept.size() - first.size()); },
                20000));
            server.Join();
            c.reset();
        }
        EXPECT_TRUE(spinUntil([&] { return ended; }, 20000));
        EXPECT_EQ(pump.Ending(), r.ending);
        EXPECT_EQ(pump.Written(), static_cast<std::int64_t>(r.kept.size() - first.size()));
        EXPECT_TRUE(written() == r.kept) << written().size() << " of " << r.kept.size();
        pump.Stop();
        server.Join();
        c.close();
    }
}

} // namespace
