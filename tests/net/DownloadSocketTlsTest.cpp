// The single-stream download engine, which both windows use for a file they
// do not split, over TLS: how a TLS stream ends decides whether a body is
// whole. Only the server's close_notify ends a body without a length, as
// only an orderly close does over plain HTTP; a TCP end without it is a cut,
// whoever made it. Against the scripted TLS server, and against nginx for a
// stop and a resume.
#include "net/DownloadErrors.h"
#include "net/DownloadSocket.h"
#include "net/OwnFile.h"
#include "runtime/TlsSession.h"
#include "support/ChunkedCoding.h"
#include "support/CuttingTunnel.h"
#include "support/NginxServer.h"
#include "support/PumpedBytes.h"
#include "support/RenegotiatingServer.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"
#include "support/TinyproxyServer.h"

#include "DownloadRecorder.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

namespace {

using namespace bm::test;

constexpr std::size_t kBodySize = 200000;
constexpr long long kCut = 60000;

std::string body() {
    return testBytes(kBodySize, 41);
}

class DownloadSocketTls : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certs_ = std::make_unique<TestCertificates>();
        if (!certs_->ok())
            return;
        rt::SSLSocket::AddTrustedCA(certs_->caPem());
        NginxOptions o;
        o.certPem = certs_->serverPem();
        o.keyPem = certs_->serverKey();
        o.slow("/slow/", 2 << 20);
        nginx_ = std::make_unique<NginxServer>(o);
        writeTestFile(nginx_->root(), "resume.bin", kResumeSize, 42);
    }
    static void TearDownTestSuite() {
        nginx_.reset();
        certs_.reset();
        rt::SSLSocket::ResetTrustedCAs();
    }

    void SetUp() override {
        ASSERT_TRUE(certs_->ok()) << certs_->error();
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path().toStdString();
        sock.MP_Initialize();
    }

    void start(const std::string& url) {
        sock.MP_DownloadStart(url, rt::FolderItem(folder_), "", 0, "");
    }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }
    // A scripted server, plain or over TLS, that answers with `data` in the
    // chunked coding (keeping the connection open after it when `keepOpen`),
    // and the URL of "tls.bin" or "plain.bin" on it.
    struct ChunkedOrigin {
        std::unique_ptr<ScriptedServer> server;
        std::string name;
        std::string url;
    };
    static ChunkedOrigin chunkedOrigin(bool tls, const std::string& data, bool keepOpen) {
        ChunkedOrigin o;
        o.server = tls ? std::make_unique<ScriptedServer>(certs_->serverPem(), certs_->serverKey())
                       : std::make_unique<ScriptedServer>();
        ServerCase sc;
        sc.name = "chunked";
        sc.reply = {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", chunkedCoding(data)};
        sc.keepOpen = keepOpen;
        o.server->enqueue(sc);
        o.name = tls ? "tls.bin" : "plain.bin";
        o.url = (tls ? https(*o.server, "/")
                     : "http://127.0.0.1:" + std::to_string(o.server->port()) + "/") +
                o.name;
        return o;
    }
    static std::string https(const ScriptedServer& s, const std::string& target) {
        return "https://127.0.0.1:" + std::to_string(s.port()) + target;
    }

    static constexpr std::size_t kResumeSize = 6u << 20;
    static std::unique_ptr<TestCertificates> certs_;
    static std::unique_ptr<NginxServer> nginx_;

    ScopedPref pref_;
    QTemporaryDir dir_;
    std::string folder_;
    DownloadSocket sock;
    DownloadRecorder rec{sock};
};

std::unique_ptr<TestCertificates> DownloadSocketTls::certs_;
std::unique_ptr<NginxServer> DownloadSocketTls::nginx_;

// How the scripted TLS server ends its answer, directly or through a proxy's
// tunnel that may cut it, and what the engine makes of it.
struct EndCase {
    const char* name;
    // Content-Length announced, else chunked, else neither.
    enum Framing { None, Length, Chunked } framing;
    long long cutAfter; // body bytes the server sends before its end; -1: all
    bool closeNotify;   // the TLS session closed by the server (else only TCP)
    // Through a proxy that cuts the tunnel after this many bytes of the TLS
    // stream (-1: direct; 0: passes all).
    long long tunnelCut;
    bool complete;
};
void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

const EndCase kEnds[] = {
    {"WithoutLengthClosedInOrder", EndCase::None, -1, true, -1, true},
    {"WithoutLengthCutWithoutTheClose", EndCase::None, kCut, false, -1, false},
    {"WithoutLengthWholeButNoClose", EndCase::None, -1, false, -1, false},
    {"WithLengthCutWithoutTheClose", EndCase::Length, kCut, false, -1, false},
    {"WithLengthCutWithTheClose", EndCase::Length, kCut, true, -1, false},
    {"WithLengthWholeButNoClose", EndCase::Length, -1, false, -1, true},
    {"TunnelWithoutLengthClosedInOrder", EndCase::None, -1, true, 0, true},
    {"TunnelCutWithoutLength", EndCase::None, -1, true, kCut, false},
    {"TunnelCutWithLength", EndCase::Length, -1, true, kCut, false},
    // A chunked body ends with its last chunk, and only there.
    {"ChunkedClosedInOrder", EndCase::Chunked, -1, true, -1, true},
    {"ChunkedWholeButNoClose", EndCase::Chunked, -1, false, -1, true},
    {"ChunkedCutWithoutTheClose", EndCase::Chunked, kCut, false, -1, false},
    {"ChunkedCutWithTheClose", EndCase::Chunked, kCut, true, -1, false},
    {"TunnelCutChunked", EndCase::Chunked, -1, true, kCut, false},
};

class DownloadSocketTlsEnd : public DownloadSocketTls,
                             public ::testing::WithParamInterface<EndCase> {};

TEST_P(DownloadSocketTlsEnd, OnlyTheServersCloseEndsABodyWithoutALength) {
    const EndCase& c = GetParam();
    ScriptedServer server(certs_->serverPem(), certs_->serverKey());
    ASSERT_NE(server.port(), 0);
    ServerCase sc;
    sc.name = c.name;
    const std::string whole = body();
    const std::string coded = c.framing == EndCase::Chunked ? chunkedCoding(whole) : whole;
    switch (c.framing) {
    case EndCase::Length:
        sc.reply = {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBodySize) + "\r\n\r\n"};
        break;
    case EndCase::Chunked:
        sc.reply = {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"};
        break;
    case EndCase::None:
        sc.reply = {"HTTP/1.0 200 OK\r\n\r\n"};
        break;
    }
    sc.reply.push_back(coded);
    sc.cutBodyAfter = c.cutAfter;
    sc.endWithoutTlsClose = !c.closeNotify;
    server.enqueue(sc);
    std::unique_ptr<CuttingTunnel> tunnel;
    if (c.tunnelCut >= 0) {
        tunnel = std::make_unique<CuttingTunnel>(c.tunnelCut > 0 ? c.tunnelCut : 1LL << 40);
        ASSERT_NE(tunnel->port(), 0);
        sock.MP_DownloadStart(https(server, "/tls.bin"), rt::FolderItem(folder_), "127.0.0.1",
                              tunnel->port(), "");
    } else {
        start(https(server, "/tls.bin"));
    }
    ASSERT_TRUE(rec.waitEnd(60000));
    if (tunnel) {
        EXPECT_EQ(tunnel->request(),
                  "CONNECT 127.0.0.1:" + std::to_string(server.port()) + " HTTP/1.1");
    }
    const std::string kept = readFileBytes(path("tls.bin"));
    if (c.complete) {
        EXPECT_TRUE(rec.complete) << rec.code;
        EXPECT_EQ(rec.saved, static_cast<double>(kBodySize));
        EXPECT_TRUE(kept == whole) << kept.size();
        return;
    }
    EXPECT_FALSE(rec.complete);
    EXPECT_EQ(rec.code, DownloadErrors::SocketError);
    EXPECT_EQ(rec.errorFile, "tls.bin");
    // What came stays on disk for a resume: all the server sent, or through
    // the tunnel what came whole before its cut.
    if (tunnel) {
        EXPECT_GT(kept.size(), 0u);
        EXPECT_LT(kept.size(), static_cast<std::size_t>(kCut));
        EXPECT_TRUE(kept == whole.substr(0, kept.size()));
        return;
    }
    const std::size_t came = c.cutAfter < 0 ? coded.size() : static_cast<std::size_t>(c.cutAfter);
    const std::string expected =
        c.framing == EndCase::Chunked ? chunkedDataIn(coded, came) : whole.substr(0, came);
    EXPECT_TRUE(kept == expected) << kept.size();
}

INSTANTIATE_TEST_SUITE_P(Ends, DownloadSocketTlsEnd, ::testing::ValuesIn(kEnds),
                         [](const auto& info) { return std::string(info.param.name); });

// A server whose certificate signs itself is refused before any request,
// as every certificate that chains to no trusted CA is.
TEST_F(DownloadSocketTls, ASelfSignedServerIsRefusedBeforeTheRequest) {
    TestCertificates own;
    ASSERT_TRUE(own.ok()) << own.error();
    ScriptedServer server(own.caPem(), own.path("ca.key"));
    ASSERT_NE(server.port(), 0);
    ServerCase sc;
    sc.name = "self-signed";
    sc.reply = {"HTTP/1.0 200 OK\r\n\r\nsecret"};
    server.enqueue(sc);
    start(https(server, "/self.bin"));
    ASSERT_TRUE(rec.waitEnd(60000));
    EXPECT_FALSE(rec.complete);
    EXPECT_EQ(rec.code, DownloadErrors::SocketError);
    EXPECT_NE(sock.LastErrorText().find("TLS certificate check failed"), std::string::npos)
        << sock.LastErrorText();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(std::filesystem::exists(path("self.bin")));
}

// A server that asks to renegotiate (a TLS 1.2 HelloRequest) is refused,
// whether it asks with the head, read on the window's thread, or deep in the
// body, read by the body's reader thread: a second handshake would bring a
// certificate that nobody checks. The server ends the connection at the
// refusal, so the download fails with Socket Error, keeping what came.
struct RenegotiationCase {
    const char* name;
    // Body bytes before the request.
    std::size_t before;
};
void PrintTo(const RenegotiationCase& c, std::ostream* os) {
    *os << c.name;
}

const RenegotiationCase kRenegotiations[] = {
    {"WithTheHead", 0},
    {"InTheBodyReadOffTheWindowThread", 4u << 20},
};

class DownloadSocketTlsRenegotiation : public DownloadSocketTls,
                                       public ::testing::WithParamInterface<RenegotiationCase> {};

TEST_P(DownloadSocketTlsRenegotiation, IsRefusedAndTheDownloadKeepsWhatCameBefore) {
    const RenegotiationCase& c = GetParam();
    constexpr std::size_t kSize = 6u << 20;
    RenegotiatingServer server(certs_->serverPem(), certs_->serverKey(), kSize, c.before, 48);
    ASSERT_NE(server.port(), 0) << server.failure();
    const PumpedBytes pumped;
    start("https://127.0.0.1:" + std::to_string(server.port()) + "/asks.bin");
    ASSERT_TRUE(rec.waitEnd(60000));
    ASSERT_TRUE(spinUntil([&] { return server.done(); }, 20000));
    EXPECT_EQ(server.outcome(), RenegotiatingServer::Outcome::Refused)
        << OutcomeName(server.outcome()) << " " << server.failure();
    EXPECT_FALSE(rec.complete);
    EXPECT_EQ(rec.code, DownloadErrors::SocketError);
    const std::string kept = readFileBytes(path("asks.bin"));
    EXPECT_EQ(kept.size(), c.before);
    EXPECT_TRUE(kept == testBytes(kSize, 48).substr(0, kept.size()));
    if (c.before > 2 * rt::TCPSocket::kMaxUnread) {
        EXPECT_GT(pumped.total(), 0) << "the body's reader never read";
    }
}

INSTANTIATE_TEST_SUITE_P(Renegotiations, DownloadSocketTlsRenegotiation,
                         ::testing::ValuesIn(kRenegotiations),
                         [](const auto& info) { return std::string(info.param.name); });

// Stopped part way over TLS, the file holds exactly what the last progress
// reported; started again, it resumes from there and ends byte-identical.
TEST_F(DownloadSocketTls, AStopKeepsWhatWasReportedAndAResumeEndsByteIdentical) {
    ASSERT_TRUE(nginx_ && nginx_->ok()) << (nginx_ ? nginx_->error() : "no nginx");
    nginx_->clearAccessLog();
    double reported = -1;
    bool stopped = false;
    sock.I_FileSize = [&](double, double saved) {
        reported = saved;
        if (saved >= kResumeSize / 3.0) {
            sock.MP_Initialize();
            stopped = true;
        }
    };
    start(nginx_->url("/slow/resume.bin"));
    ASSERT_TRUE(spinUntil([&] { return stopped; }, 60000));
    EXPECT_FALSE(rec.ended) << "no event after a stop";
    const auto kept = static_cast<double>(std::filesystem::file_size(path("resume.bin")));
    EXPECT_EQ(kept, reported);
    ASSERT_LT(kept, static_cast<double>(kResumeSize));

    sock.MP_Initialize();
    DownloadRecorder again(sock);
    sock.SameFileName = 0;
    sock.Owner.key = OwnFile::KeyOf(nginx_->url("/slow/resume.bin"));
    start(nginx_->url("/resume.bin"));
    ASSERT_TRUE(again.waitEnd(60000));
    ASSERT_TRUE(again.complete) << again.code;
    EXPECT_EQ(again.startResumedFrom, kept);
    EXPECT_EQ(firstDifference(nginx_->root() + "/resume.bin", path("resume.bin")), -1);
    ASSERT_TRUE(nginx_->waitForAccessLogLines(3));
    int ranged = 0;
    for (const NginxAccessEntry& e : nginx_->accessLog())
        if (e.has("range")) {
            ++ranged;
            EXPECT_EQ(e.header("range"),
                      "bytes=" + std::to_string(static_cast<long long>(kept)) + "-");
            EXPECT_EQ(e.status, 206);
        }
    EXPECT_EQ(ranged, 1);
}

// A session kept from a connection straight to the server is not offered
// to one through a proxy's tunnel to it (another peer for the sessions):
// the tunnel's own sessions are, to the next download through it.
TEST_F(DownloadSocketTls, ATunnelsSessionsAreTheTunnelsOwn) {
    ASSERT_TRUE(nginx_ && nginx_->ok()) << (nginx_ ? nginx_->error() : "no nginx");
    TinyproxyOptions po;
    po.connectPorts = {nginx_->port()};
    TinyproxyServer proxy(po);
    ASSERT_TRUE(proxy.ok()) << proxy.error();
    rt::TlsSession::ForgetKeptSessions();
    nginx_->clearAccessLog();
    const struct {
        const char* name;
        bool throughProxy;
        bool resumed;
    } rows[] = {{"straight", false, false},
                {"first through the tunnel", true, false},
                {"second through the tunnel", true, true}};
    std::size_t lines = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        rec.reset();
        sock.MP_Initialize();
        std::filesystem::remove(path("resume.bin"));
        sock.MP_DownloadStart(nginx_->url("/resume.bin"), rt::FolderItem(folder_),
                              row.throughProxy ? "127.0.0.1" : "",
                              row.throughProxy ? proxy.port() : 0, "");
        ASSERT_TRUE(rec.waitEnd(60000));
        EXPECT_TRUE(rec.complete) << rec.code;
        ASSERT_TRUE(nginx_->waitForAccessLogLines(++lines));
        const NginxAccessEntry e = nginx_->accessLog().back();
        EXPECT_EQ(e.sessionReused, row.resumed) << e.line;
    }
    EXPECT_EQ(proxy.requests().size(), 2u);
}

// Once the head is read, the body's reader on its own thread takes the TLS
// session with the connection and decrypts the body into the file: the GUI
// thread reads no more than what came with the head.
TEST_F(DownloadSocketTls, TheBodyIsDecryptedOffTheWindowThread) {
    ASSERT_TRUE(nginx_ && nginx_->ok()) << (nginx_ ? nginx_->error() : "no nginx");
    const PumpedBytes pumped;
    start(nginx_->url("/resume.bin"));
    ASSERT_TRUE(rec.waitEnd(60000));
    ASSERT_TRUE(rec.complete) << rec.code;
    EXPECT_EQ(firstDifference(nginx_->root() + "/resume.bin", path("resume.bin")), -1);
    EXPECT_EQ(pumped.threads(), 1u);
    EXPECT_FALSE(pumped.onMadeThread());
    // At most what the socket holds unread (twice kMaxUnread) came before.
    EXPECT_GE(pumped.total(),
              static_cast<std::int64_t>(kResumeSize - 2 * rt::TCPSocket::kMaxUnread));
}

// A chunked body, over plain HTTP and over TLS, is decoded (and decrypted)
// by the body's reader on its own thread once the head is read: the GUI
// thread decodes no more than what came with the head, and the file is the
// body's data, byte for byte, reported as such.
TEST_F(DownloadSocketTls, AChunkedBodyIsDecodedOffTheWindowThread) {
    constexpr std::size_t kDataSize = 6u << 20;
    const std::string data = testBytes(kDataSize, 43);
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "over TLS" : "plain");
        // Its end is the last chunk's, not the connection's.
        const ChunkedOrigin origin = chunkedOrigin(tls, data, true);
        ASSERT_NE(origin.server->port(), 0);
        const std::string& name = origin.name;
        const std::string& url = origin.url;
        rec.reset();
        sock.MP_Initialize();
        const PumpedBytes pumped;
        start(url);
        ASSERT_TRUE(rec.waitEnd(60000));
        ASSERT_TRUE(rec.complete) << rec.code;
        EXPECT_EQ(rec.saved, static_cast<double>(kDataSize));
        EXPECT_EQ(rec.progressSaved, static_cast<double>(kDataSize));
        EXPECT_EQ(rec.progressTotal, -1);
        EXPECT_TRUE(readFileBytes(path(name)) == data);
        EXPECT_EQ(pumped.threads(), 1u);
        EXPECT_FALSE(pumped.onMadeThread());
        // At most what the socket holds unread (twice kMaxUnread) came before.
        EXPECT_GE(pumped.total(),
                  static_cast<std::int64_t>(kDataSize - 2 * rt::TCPSocket::kMaxUnread));
    }
}

// Stopped while the body's reader holds after a block of a chunked body (a
// test hook holds it there), the download leaves the file holding exactly
// the data last reported, and nothing follows the stop.
TEST_F(DownloadSocketTls, AStopInAChunkedBodyKeepsWhatWasReported) {
    constexpr std::size_t kDataSize = 6u << 20;
    const std::string data = testBytes(kDataSize, 47);
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "over TLS" : "plain");
        const ChunkedOrigin origin = chunkedOrigin(tls, data, false);
        ASSERT_NE(origin.server->port(), 0);
        const std::string& name = origin.name;
        const std::string& url = origin.url;
        rec.reset();
        sock.MP_Initialize();
        std::atomic<bool> held{false};
        // However the row ends, the pump is stopped and the hook gone
        // before what it refers to.
        struct Unhook {
            DownloadSocket& sock;
            ~Unhook() {
                sock.MP_Initialize();
                rt::BodyPump::SetBlockHook({});
            }
        } unhook{sock};
        rt::BodyPump::SetBlockHook([&](std::int64_t, const std::atomic<bool>& stopping) {
            if (held.exchange(true))
                return;
            while (!stopping)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        start(url);
        ASSERT_TRUE(spinUntil([&] { return held.load() || rec.ended; }, 60000));
        ASSERT_FALSE(rec.ended) << rec.code;
        // The pump is held: the file grows no more, and its news of the
        // block it wrote reaches the window.
        const auto onDisk = [&] {
            return static_cast<double>(std::filesystem::file_size(path(name)));
        };
        EXPECT_TRUE(spinUntil([&] { return rec.progressSaved == onDisk(); }, 20000));
        const double reported = rec.progressSaved;
        sock.MP_Initialize();
        EXPECT_EQ(onDisk(), reported);
        EXPECT_LT(reported, static_cast<double>(kDataSize));
        const std::string kept = readFileBytes(path(name));
        EXPECT_TRUE(kept == data.substr(0, kept.size()));
        EXPECT_FALSE(rec.ended) << "no event after a stop";
    }
}

} // namespace
