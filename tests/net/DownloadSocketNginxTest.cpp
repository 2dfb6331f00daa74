// The single-stream download engine against real peers: nginx over HTTP and
// over TLS with a test CA, and tinyproxy in front of both.
#include "net/DownloadErrors.h"
#include "net/DownloadSocket.h"
#include "net/OwnFile.h"
#include "support/NginxServer.h"
#include "support/ScopedPref.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"
#include "support/TinyproxyServer.h"

#include "DownloadRecorder.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace bm::test;

// 20 << 20 is 20,971,520 bytes, and the smaller file has 6,291,456. Size and seed together fix the
// content, so both servers offer the same files.
constexpr std::size_t kBigSize = 20u << 20;
constexpr std::uint64_t kBigSeed = 21;
constexpr std::size_t kResumeSize = 6u << 20;
constexpr std::uint64_t kResumeSeed = 22;
// 2,097,152, a third of the smaller file, which leaves the resume test time to stop the transfer
// on its way.
constexpr int kSlowRate = 2 << 20;

// A null certs gives the options of a plain HTTP server; the slow path is set up in both cases.
NginxOptions siteOptions(const TestCertificates* certs) {
    NginxOptions o;
    if (certs) {
        o.certPem = certs->serverPem();
        o.keyPem = certs->serverKey();
    }
    o.slow("/slow/", kSlowRate);
    return o;
}

// The servers are started once for the whole suite, since that and the writing of the big files
// take time. Folder, socket and recorder are new for each test.
class DownloadSocketPeers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certs_ = std::make_unique<TestCertificates>();
        plain_ = std::make_unique<NginxServer>(siteOptions(nullptr));
        // Without certificates tls_ stays null and the plain HTTP tests can still run; a test that
        // needs TLS fails through tls().
        if (certs_->ok()) {
            tls_ = std::make_unique<NginxServer>(siteOptions(certs_.get()));
            rt::SSLSocket::AddTrustedCA(certs_->caPem());
        }
        // Made after the TLS server because it is given that server's port, the target of the
        // CONNECT test. 443 only fills the place when there is no such server.
        proxy_ = std::make_unique<TinyproxyServer>(
            TinyproxyOptions{{tls_ && tls_->ok() ? tls_->port() : 443}});
        for (NginxServer* s : {plain_.get(), tls_.get()}) {
            if (!s)
                continue;
            writeTestFile(s->root(), "big.bin", kBigSize, kBigSeed);
            writeTestFile(s->root(), "resume.bin", kResumeSize, kResumeSeed);
        }
    }
    static void TearDownTestSuite() {
        proxy_.reset();
        tls_.reset();
        plain_.reset();
        certs_.reset();
        // The trusted CA holds for the whole process, so it is taken out again for the suites that
        // run later.
        rt::SSLSocket::ResetTrustedCAs();
    }

    void SetUp() override {
        ASSERT_TRUE(plain_->ok()) << plain_->error();
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path().toStdString();
        // Only the plain server's log is emptied here; a test that counts requests at the TLS
        // server has to clear that log itself.
        plain_->clearAccessLog();
        sock.MP_Initialize();
    }

    // Records the failure and returns null, because a fatal gtest check cannot be used in a
    // function that returns a value. The caller has to stop on null.
    static NginxServer* tls() {
        if (!certs_->ok()) {
            ADD_FAILURE() << "no test certificates: " << certs_->error();
            return nullptr;
        }
        if (!tls_->ok()) {
            ADD_FAILURE() << "no TLS server: " << tls_->error();
            return nullptr;
        }
        return tls_.get();
    }
    void start(const std::string& url, const std::string& proxy = "", int proxyPort = 0) {
        sock.MP_DownloadStart(url, rt::FolderItem(folder_), proxy, proxyPort, "");
    }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }

    static std::unique_ptr<TestCertificates> certs_;
    static std::unique_ptr<NginxServer> plain_;
    static std::unique_ptr<NginxServer> tls_;
    static std::unique_ptr<TinyproxyServer> proxy_;

    ScopedPref pref_;
    QTemporaryDir dir_;
    std::string folder_;
    DownloadSocket sock;
    DownloadRecorder rec{sock};
};

std::unique_ptr<TestCertificates> DownloadSocketPeers::certs_;
std::unique_ptr<NginxServer> DownloadSocketPeers::plain_;
std::unique_ptr<NginxServer> DownloadSocketPeers::tls_;
std::unique_ptr<TinyproxyServer> DownloadSocketPeers::proxy_;

TEST_F(DownloadSocketPeers, TwentyMegabytesArriveByteIdenticalOverHttpAndTls) {
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "https" : "http");
        NginxServer* chosen = secure ? tls() : plain_.get();
        ASSERT_TRUE(chosen);
        NginxServer& server = *chosen;
        sock.MP_Initialize();
        rec.reset();
        // The second round saves under the same name: a file left from the first would bring in
        // the handling of existing files instead of a fresh download.
        std::filesystem::remove(path("big.bin"));
        start(server.url("/big.bin"));
        ASSERT_TRUE(rec.waitEnd(60000));
        ASSERT_TRUE(rec.complete) << rec.code;
        EXPECT_EQ(rec.saved, kBigSize);
        EXPECT_EQ(rec.startTotal, kBigSize);
        // Error after a completed download only says that the socket is idle again.
        EXPECT_EQ(rec.events.back(), "Error");
        EXPECT_EQ(firstDifference(server.root() + "/big.bin", path("big.bin")), -1);
    }
}

TEST_F(DownloadSocketPeers, StoppedAtAThirdAndStartedAgainItResumesWithARange) {
    // Stopped from its progress event, as a window's stop button would.
    bool stopped = false;
    // Replaces the recorder's progress handler and resets the socket from inside its own event, so
    // the socket must bear being stopped while it is reporting. The limit is 2,097,152 saved
    // bytes.
    sock.I_FileSize = [&](double, double saved) {
        if (saved >= kResumeSize / 3.0) {
            sock.MP_Initialize();
            stopped = true;
        }
    };
    start(plain_->url("/slow/resume.bin"));
    ASSERT_TRUE(spinUntil([&] { return stopped; }, 60000));
    EXPECT_FALSE(sock.ConnectionCheck);
    EXPECT_FALSE(rec.ended) << "no event after a stop";
    const auto kept = static_cast<long long>(std::filesystem::file_size(path("resume.bin")));
    // Both bounds matter: an empty file would leave nothing to resume, and a whole one nothing to
    // ask for.
    ASSERT_GT(kept, 0);
    ASSERT_LT(kept, static_cast<long long>(kResumeSize));

    sock.MP_Initialize();
    // The second recorder takes over the handlers, the progress one above included; otherwise that
    // one would stop this transfer too.
    DownloadRecorder again(sock);
    sock.SameFileName = 0;
    // The same item as the stopped one, at another URL of the server.
    sock.Owner.key = OwnFile::KeyOf(plain_->url("/slow/resume.bin"));
    start(plain_->url("/resume.bin"));
    ASSERT_TRUE(again.waitEnd(60000));
    ASSERT_TRUE(again.complete) << again.code;
    EXPECT_EQ(again.startResumedFrom, kept);
    EXPECT_EQ(again.saved, kResumeSize);
    EXPECT_EQ(firstDifference(plain_->root() + "/resume.bin", path("resume.bin")), -1);

    // The stopped request, the new start's first request (whose answer shows
    // that the file is there), and the one that asks for the rest.
    ASSERT_TRUE(plain_->waitForAccessLogLines(3));
    const auto log = plain_->accessLog();
    ASSERT_EQ(log.size(), 3u);
    std::vector<NginxAccessEntry> ranged;
    for (const NginxAccessEntry& e : log)
        if (e.has("range"))
            ranged.push_back(e);
    ASSERT_EQ(ranged.size(), 1u);
    // If 2,100,000 bytes were kept, the header must read "bytes=2100000-": the first missing byte,
    // with an open end.
    EXPECT_EQ(ranged[0].header("range"), "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(ranged[0].status, 206);
}

struct PolicyCase {
    const char* name;
    int policy;
    int code;            // -1: complete
    const char* savedAs; // the file that receives the download
    bool originalKept;
    // The name it is written under while it arrives: an overwriting file is
    // written aside and takes the old one's place once whole.
    const char* startedAs;
};
void PrintTo(const PolicyCase& c, std::ostream* os) {
    *os << c.name;
}

const PolicyCase kPolicies[] = {
    {"DoNotDownload", 1, DownloadErrors::SameNameOrRange, "", true, ""},
    {"Overwrite", 2, -1, "resume.bin", false, "resume1.bin"},
    {"NumberedName", 3, -1, "resume1.bin", true, "resume1.bin"},
};

class DownloadSocketPolicy : public DownloadSocketPeers,
                             public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(DownloadSocketPolicy, AnExistingFileOfTheSameName) {
    const PolicyCase& c = GetParam();
    // Length and seed differ from those of the served file, so the comparisons below can tell the
    // old content from the new.
    const std::string original = testBytes(1000, 99);
    ASSERT_TRUE(writeFileBytes(path("resume.bin"), original));
    sock.SameFileName = c.policy;
    start(plain_->url("/resume.bin"));
    ASSERT_TRUE(rec.waitEnd(60000));
    if (c.code >= 0) {
        EXPECT_EQ(rec.code, c.code);
        EXPECT_FALSE(rec.complete);
    } else {
        ASSERT_TRUE(rec.complete) << rec.code;
        EXPECT_EQ(rec.startName, c.startedAs);
        EXPECT_EQ(firstDifference(plain_->root() + "/resume.bin", path(c.savedAs)), -1);
        // The name used during the transfer may remain only if it is also the final one:
        // resume1.bin is gone after Overwrite and stays after NumberedName.
        EXPECT_EQ(std::filesystem::exists(path(c.startedAs)),
                  std::string(c.startedAs) == c.savedAs);
    }
    EXPECT_EQ(readFileBytes(path("resume.bin")) == original, c.originalKept);
    // Neither policy may use up a second number.
    EXPECT_FALSE(std::filesystem::exists(path("resume2.bin")));
}

INSTANTIATE_TEST_SUITE_P(Policies, DownloadSocketPolicy, ::testing::ValuesIn(kPolicies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadSocketPeers, HttpGoesThroughTheProxy) {
    ASSERT_TRUE(proxy_->ok()) << proxy_->error();
    proxy_->clearLog();
    start(plain_->url("/resume.bin"), "127.0.0.1", proxy_->port());
    ASSERT_TRUE(rec.waitEnd(60000));
    ASSERT_TRUE(rec.complete) << rec.code;
    EXPECT_EQ(firstDifference(plain_->root() + "/resume.bin", path("resume.bin")), -1);
    ASSERT_TRUE(proxy_->waitForRequests(1));
    // A proxy gets the whole URL in the request line, as it has to find the server from it.
    EXPECT_TRUE(proxy_->requests()[0].starts_with("GET " + plain_->url("/resume.bin") + " HTTP/1."))
        << proxy_->requests()[0];
    ASSERT_TRUE(plain_->waitForAccessLogLines(1));
    // The Host line names the server and not the proxy.
    EXPECT_EQ(plain_->accessLog()[0].header("host"), "127.0.0.1:" + std::to_string(plain_->port()));
}

TEST_F(DownloadSocketPeers, HttpsGoesThroughAConnectTunnel) {
    ASSERT_TRUE(proxy_->ok()) << proxy_->error();
    NginxServer* secure = tls();
    ASSERT_TRUE(secure);
    NginxServer& server = *secure;
    proxy_->clearLog();
    // The set-up clears only the plain server's log, and the check below reads the first entry of
    // this one.
    server.clearAccessLog();
    start(server.url("/resume.bin"), "127.0.0.1", proxy_->port());
    ASSERT_TRUE(rec.waitEnd(60000));
    ASSERT_TRUE(rec.complete) << rec.code;
    EXPECT_EQ(firstDifference(server.root() + "/resume.bin", path("resume.bin")), -1);
    ASSERT_TRUE(proxy_->waitForRequests(1));
    // The proxy sees only the host and port to connect to; the path travels encrypted inside the
    // tunnel.
    EXPECT_EQ(proxy_->requests()[0],
              "CONNECT 127.0.0.1:" + std::to_string(server.port()) + " HTTP/1.1");
    // Inside the tunnel the request asks for the path, as from the server itself.
    ASSERT_TRUE(server.waitForAccessLogLines(1));
    EXPECT_EQ(server.accessLog()[0].target, "/resume.bin");
}

} // namespace
