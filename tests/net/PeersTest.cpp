/*
 * Runs real nginx and tinyproxy processes with the real curl against them and checks status codes,
 * redirects, ranges, authorisation, logs, proxying and process lifetime. The Peers suite starts
 * its servers once, gives them a file made from a seed, and clears the logs before each test, so
 * that log entries count from zero. Its tests send requests, mostly through fetch, and wait for
 * the log lines they need before reading them. The PeerLifetime tests start servers of their own,
 * and the TestFiles ones check the helpers that make, compare and hash files.
 */
#include "runtime/Shell.h"
#include "support/NginxServer.h"
#include "support/PeerProcess.h"
#include "support/Spin.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"
#include "support/TinyproxyServer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

using namespace bm::test;

// Size and seed together fix the file's content: testBytes with the same pair gives the same bytes
// again, so a download can be checked without reading the server's copy.
constexpr std::size_t kPeersBigSize = 1 << 20;
constexpr std::uint64_t kPeersBigSeed = 7;
// A sixteenth of the file size, so that a download from /slow/ is still under way when the resume
// test cuts it off.
constexpr int kPeersSlowRate = 64 * 1024;

struct CurlRun {
    int exitCode = -1;
    std::string output;
};

// The real curl, with no .curlrc and no proxy from the environment unless
// `proxy` is given.
CurlRun curl(std::vector<std::string> args, const std::string& proxy = {}) {
    // curl honours -q only as the very first argument, so nothing may be put before it.
    std::vector<std::string> all = {"-q", "-s"};
    // The pattern * exempts every host from proxying, which overrides http_proxy and its like in
    // the environment; -x names the proxy outright and takes precedence over those variables.
    if (proxy.empty())
        all.insert(all.end(), {"--noproxy", "*"});
    else
        all.insert(all.end(), {"-x", proxy});
    all.insert(all.end(), args.begin(), args.end());
    rt::Shell sh;
    // Exit code and output are read straight after this call, so the shell has to wait for curl
    // here. The resume test, which needs curl to run on, sets ModeAsynchronous on a shell of its
    // own.
    sh.Execute("curl", all);
    return {sh.ExitCode(), sh.Result()};
}

// Null certs give a plain HTTP site, others a TLS one with HTTP/2. The paths are the same on both,
// so a test may use either server.
NginxOptions peersSiteOptions(const TestCertificates* certs) {
    NginxOptions o;
    if (certs) {
        o.certPem = certs->serverPem();
        o.keyPem = certs->serverKey();
        o.http2 = true;
    }
    // Asking for /chain/3 leads through /chain/2 and /chain/1 to /big.bin: three redirects, four
    // requests.
    o.redirectChain("/chain", 3, "/big.bin");
    o.redirectLoop("/loop/a", "/loop/b");
    o.redirect("/moved301", 301, "/big.bin");
    o.redirect("/moved302", 302, "/big.bin");
    o.redirect("/moved307", 307, "/big.bin");
    o.fixedStatus("/forbidden", 403);
    o.fixedStatus("/range-error", 416);
    o.fixedStatus("/broken", 500);
    // The password holds a colon and a dollar sign: the user name has to end at the first colon,
    // and nginx's configuration must not take the dollar for the start of a variable.
    o.basicAuth("/private/", "bob", "s3cret:$x");
    o.slow("/slow/", kPeersSlowRate);
    // nginx expands variables in header values, yet this $1 has to reach the client as it stands,
    // along with the quotes and the non-ASCII name.
    o.contentDisposition("/named/", "attachment; filename=\"報告 $1.bin\"");
    o.loggedHeaders = {"X-Test-Header"};
    return o;
}

// One nginx over HTTP, one over TLS with HTTP/2 and a tinyproxy that may
// CONNECT to the TLS one, shared by the suite; each serves the same 1 MiB file.
class Peers : public ::testing::Test {
protected:
    // Certificates come first because the TLS site needs their PEM data, and the proxy comes last
    // because its list of CONNECT ports needs the TLS server's port. Failures are not reported
    // here: the objects keep their state and SetUp asserts on it before each test.
    static void SetUpTestSuite() {
        certs_ = std::make_unique<TestCertificates>();
        plain_ = std::make_unique<NginxServer>(peersSiteOptions(nullptr));
        if (certs_->ok())
            tls_ = std::make_unique<NginxServer>(peersSiteOptions(certs_.get()));
        // Port 443 only fills the list when there is no working TLS server; SetUp then fails the
        // test before the proxy is used.
        proxy_ = std::make_unique<TinyproxyServer>(
            TinyproxyOptions{{tls_ && tls_->ok() ? tls_->port() : 443}});
        // tls_ is null when the certificates failed, hence the check. Both servers get the same
        // size and seed and so the same bytes.
        for (NginxServer* s : {plain_.get(), tls_.get()})
            if (s)
                writeTestFile(s->root(), "big.bin", kPeersBigSize, kPeersBigSeed);
    }
    static void TearDownTestSuite() {
        proxy_.reset();
        tls_.reset();
        plain_.reset();
        certs_.reset();
    }

    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the servers
    // without checking them again. The certificates are asserted first, since their failure is
    // what leaves tls_ null.
    void SetUp() override {
        ASSERT_TRUE(certs_->ok()) << certs_->error();
        ASSERT_TRUE(plain_->ok()) << plain_->error();
        ASSERT_TRUE(tls_ && tls_->ok()) << (tls_ ? tls_->error() : "");
        ASSERT_TRUE(proxy_->ok()) << proxy_->error();
        ASSERT_TRUE(out_.isValid());
        // The servers outlive a single test, so entries of earlier tests have to go: the tests
        // read their first request at index 0 and wait for exact line counts.
        plain_->clearAccessLog();
        tls_->clearAccessLog();
        proxy_->clearLog();
    }

    // curl against `server`, trusting the test CA.
    static CurlRun fetch(const NginxServer& server, std::vector<std::string> args,
                         const std::string& proxy = {}) {
        // A test that wants the certificate to be refused has to call curl directly, as this adds
        // the CA for any TLS server.
        if (server.tls())
            args.insert(args.begin(), {"--cacert", certs_->caPem()});
        return curl(args, proxy);
    }

    std::string outPath(const std::string& name) const {
        return out_.filePath(QString::fromStdString(name)).toStdString();
    }

    // gtest builds a new fixture object for each test, so the servers are static to be shared,
    // while out_ is a member and gives each test an empty folder.
    static inline std::unique_ptr<TestCertificates> certs_;
    static inline std::unique_ptr<NginxServer> plain_;
    static inline std::unique_ptr<NginxServer> tls_;
    static inline std::unique_ptr<TinyproxyServer> proxy_;
    QTemporaryDir out_;
};

TEST_F(Peers, ServeTheFileByteForByteOverHttpAndTls) {
    for (const NginxServer* s : {plain_.get(), tls_.get()}) {
        SCOPED_TRACE(s->url());
        const std::string out = outPath("big.bin");
        // The body goes to a file, which leaves standard output to the -w text alone; that is why
        // the output can be compared with a bare status code here and in the tests below.
        const CurlRun run = fetch(*s, {"-o", out, "-w", "%{http_code}", s->url("/big.bin")});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, "200");
        EXPECT_EQ(firstDifference(out, s->root() + "/big.bin"), -1);
        // Comparing with the generated bytes as well catches a served file that was itself written
        // wrongly, which the comparison with the server's copy would miss.
        EXPECT_EQ(sha1OfFile(out), sha1Of(testBytes(kPeersBigSize, kPeersBigSeed)));
    }
    // Only the test CA vouches for the TLS server.
    EXPECT_EQ(curl({"-o", "/dev/null", tls_->url("/big.bin")}).exitCode, 60);
}

TEST_F(Peers, ARangeRequestIsAnswered206AndItsRangeLogged) {
    const std::string out = outPath("range.bin");
    // Both ends of an HTTP range are included, so 1000-1999 is 1000 bytes. The last argument of
    // testBytes below is the offset at which those bytes start in the stream.
    const CurlRun run = fetch(
        *plain_, {"-r", "1000-1999", "-o", out, "-w", "%{http_code}", plain_->url("/big.bin")});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "206");
    EXPECT_EQ(readFileBytes(out), testBytes(1000, kPeersBigSeed, 1000));

    // nginx writes the log line when it finishes the request, which may be after curl has exited,
    // so reading the log at once could find it empty.
    ASSERT_TRUE(plain_->waitForAccessLogLines(1));
    const NginxAccessEntry e = plain_->accessLog().at(0);
    EXPECT_EQ(e.request, "GET /big.bin HTTP/1.1");
    EXPECT_EQ(e.status, 206);
    EXPECT_EQ(e.header("Range"), "bytes=1000-1999");
    // Counts the body alone; with the response headers the number would be above 1000.
    EXPECT_EQ(e.bytesSent, 1000);
}

TEST_F(Peers, FixedStatusesAnswerOnTheirPaths) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        const char* status;
    };
    // Two rows expect 416 for different reasons: /range-error gives it without any Range header,
    // while the other asks from byte 2000000 of a file that has 1048576.
    const Row rows[] = {
        {"forbidden", {plain_->url("/forbidden")}, "403"},
        {"missing file", {plain_->url("/no-such-file.bin")}, "404"},
        {"fixed 416", {plain_->url("/range-error")}, "416"},
        {"range past the end", {"-r", "2000000-", plain_->url("/big.bin")}, "416"},
        {"server error", {plain_->url("/broken")}, "500"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> args = {"-o", "/dev/null", "-w", "%{http_code}"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        EXPECT_EQ(fetch(*plain_, args).output, r.status);
    }
}

TEST_F(Peers, BasicAuthorisationAdmitsOnlyTheRightCredentials) {
    struct Row {
        const char* name;
        std::vector<std::string> credentials;
        const char* status;
    };
    // The order of the rows fixes the log indexes used below: the request without credentials is
    // entry 0 and the right one entry 3. With -u curl sends Basic credentials at once instead of
    // waiting for a 401, so each row makes one request.
    const Row rows[] = {
        {"none", {}, "401"},
        {"wrong password", {"-u", "bob:wrong"}, "401"},
        {"unknown user", {"-u", "eve:s3cret:$x"}, "401"},
        {"right", {"-u", "bob:s3cret:$x"}, "200"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> args = r.credentials;
        args.insert(args.end(),
                    {"-o", "/dev/null", "-w", "%{http_code}", tls_->url("/private/big.bin")});
        EXPECT_EQ(fetch(*tls_, args).output, r.status);
    }
    // HTTP/2 carries header names in lower case, so HTTP/1.1 is forced to find WWW-Authenticate as
    // spelled. -D - sends the response headers to standard output.
    const CurlRun head =
        fetch(*tls_, {"--http1.1", "-D", "-", "-o", "/dev/null", tls_->url("/private/big.bin")});
    EXPECT_NE(head.output.find("WWW-Authenticate: Basic realm=\"Brackenmoore test\""),
              std::string::npos)
        << head.output;

    // Four rows and the header request make five lines.
    ASSERT_TRUE(tls_->waitForAccessLogLines(5));
    const std::vector<NginxAccessEntry> log = tls_->accessLog();
    EXPECT_EQ(log[0].authScheme, "");
    EXPECT_EQ(log[3].authScheme, "Basic");
    EXPECT_EQ(log[3].user, "bob");
    // The log may name the scheme and the user, but the password must not show up in any line.
    for (const NginxAccessEntry& e : log)
        EXPECT_EQ(e.line.find("s3cret"), std::string::npos) << e.line;
}

TEST_F(Peers, RedirectsAnswerWithTheirStatusAndLocation) {
    for (const char* status : {"301", "302", "307"}) {
        SCOPED_TRACE(status);
        // Without -L curl stays at the first answer, and redirect_url gives the absolute URL it
        // would have gone to next.
        const CurlRun run = fetch(*plain_, {"-o", "/dev/null", "-w", "%{http_code} %{redirect_url}",
                                            plain_->url(std::string("/moved") + status)});
        EXPECT_EQ(run.output, std::string(status) + " " + plain_->url("/big.bin"));
    }
}

TEST_F(Peers, ARedirectChainEndsAtItsTargetAndALoopNever) {
    const CurlRun chain =
        fetch(*tls_, {"-L", "-o", "/dev/null", "-w",
                      "%{num_redirects} %{http_code} %{url_effective}", tls_->url("/chain/3")});
    EXPECT_EQ(chain.output, "3 200 " + tls_->url("/big.bin"));
    ASSERT_TRUE(tls_->waitForAccessLogLines(4));
    std::vector<std::string> targets;
    for (const NginxAccessEntry& e : tls_->accessLog())
        targets.push_back(e.target + " " + std::to_string(e.status));
    EXPECT_EQ(targets, (std::vector<std::string>{"/chain/3 302", "/chain/2 302", "/chain/1 302",
                                                 "/big.bin 200"}));

    // The two paths point at each other, so the limit is what ends this run; without it curl would
    // go on to its default of 50 redirects.
    const CurlRun loop =
        fetch(*tls_, {"-L", "--max-redirs", "5", "-o", "/dev/null", tls_->url("/loop/a")});
    EXPECT_EQ(loop.exitCode, 47); // CURLE_TOO_MANY_REDIRECTS
}

TEST_F(Peers, TheAccessLogKeepsWhatTheClientSentByteForByte) {
    // Quotes, a backslash, UTF-8 and a control byte are what a log format has to escape, so
    // getting the same string back shows that the log reader undoes the escaping exactly.
    const std::string custom = "it's \"quoted\"\\ 日本語\x01";
    ASSERT_EQ(fetch(*plain_, {"-o", "/dev/null", "-e", "http://ref.example/page?a=1&b=2", "-A",
                              "Test Agent/1.0", "-b", "a=1; b=2", "-H", "X-Test-Header: " + custom,
                              plain_->url("/big.bin?q=%E3%81%82")})
                  .exitCode,
              0);
    ASSERT_TRUE(plain_->waitForAccessLogLines(1));
    const NginxAccessEntry e = plain_->accessLog().at(0);
    EXPECT_EQ(e.method, "GET");
    EXPECT_EQ(e.target, "/big.bin?q=%E3%81%82");
    EXPECT_EQ(e.protocol, "HTTP/1.1");
    // Header names are looked up here in another case than they were sent in; the lookup has to
    // ignore case.
    EXPECT_EQ(e.header("referer"), "http://ref.example/page?a=1&b=2");
    EXPECT_EQ(e.header("User-Agent"), "Test Agent/1.0");
    EXPECT_EQ(e.header("cookie"), "a=1; b=2");
    EXPECT_EQ(e.header("x-test-header"), custom);
    EXPECT_EQ(e.header("host"), "127.0.0.1:" + std::to_string(plain_->port()));
    // A header that was not sent must be reported as absent.
    EXPECT_FALSE(e.has("range"));
    EXPECT_EQ(e.authScheme, "");
}

TEST_F(Peers, ALocationAddsContentDispositionAsConfigured) {
    const CurlRun run =
        fetch(*plain_, {"-D", "-", "-o", "/dev/null", plain_->url("/named/big.bin")});
    // Matching up to the line end shows that nothing follows the closing quote. The spelling and
    // the CRLF can be relied on because the plain server answers in HTTP/1.1.
    EXPECT_NE(run.output.find("Content-Disposition: attachment; filename=\"報告 $1.bin\"\r\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Content-Length: " + std::to_string(kPeersBigSize)),
              std::string::npos);
}

TEST_F(Peers, ASlowDownloadCanBeStoppedAndResumed) {
    const std::string part = outPath("part.bin");
    rt::Shell sh;
    // The test has to go on while curl is still downloading, so the shell must not wait for it.
    sh.Mode = rt::Shell::ModeAsynchronous;
    sh.Execute("curl", {"-q", "-s", "--noproxy", "*", "-o", part, plain_->url("/slow/big.bin")});
    // Stopping before the first bytes are on disk would leave nothing to resume from.
    ASSERT_TRUE(spinUntil([&] { return QFileInfo(QString::fromStdString(part)).size() > 0; }));
    sh.Close();
    // nginx logs the cut-off request once it finds the client gone.
    ASSERT_TRUE(plain_->waitForAccessLogLines(1, 20000));
    const NginxAccessEntry cut = plain_->accessLog().at(0);
    EXPECT_EQ(cut.target, "/slow/big.bin");
    EXPECT_LT(cut.bytesSent, static_cast<long long>(kPeersBigSize));

    // The size is read after curl was closed, so it no longer grows and can serve as the expected
    // resume offset.
    const long long have = QFileInfo(QString::fromStdString(part)).size();
    ASSERT_LT(have, static_cast<long long>(kPeersBigSize));
    // For a file that is a prefix of the other, firstDifference returns the shorter length.
    // Getting the partial file's own size back thus shows that every byte so far is right.
    EXPECT_EQ(firstDifference(part, plain_->root() + "/big.bin"), have);

    // -C - makes curl take the offset from the size of the output file. With 70000 bytes on disk,
    // say, it asks for bytes=70000- and appends the answer.
    const CurlRun resume =
        fetch(*plain_, {"-C", "-", "-o", part, "-w", "%{http_code}", plain_->url("/big.bin")});
    EXPECT_EQ(resume.output, "206");
    EXPECT_EQ(firstDifference(part, plain_->root() + "/big.bin"), -1);
    ASSERT_TRUE(plain_->waitForAccessLogLines(2));
    EXPECT_EQ(plain_->accessLog().at(1).header("range"), "bytes=" + std::to_string(have) + "-");
}

// curl reports the version as 2 where nginx logs HTTP/2.0. The requests run one after the other,
// so the log entries come in the same order.
TEST_F(Peers, TlsServerSpeaksHttp2WhenAskedAndHttp1Otherwise) {
    EXPECT_EQ(
        fetch(*tls_, {"--http2", "-o", "/dev/null", "-w", "%{http_version}", tls_->url("/big.bin")})
            .output,
        "2");
    EXPECT_EQ(fetch(*tls_, {"--http1.1", "-o", "/dev/null", "-w", "%{http_version}",
                            tls_->url("/big.bin")})
                  .output,
              "1.1");
    ASSERT_TRUE(tls_->waitForAccessLogLines(2));
    EXPECT_EQ(tls_->accessLog().at(0).protocol, "HTTP/2.0");
    EXPECT_EQ(tls_->accessLog().at(1).protocol, "HTTP/1.1");
}

TEST_F(Peers, TinyproxyForwardsHttpRequests) {
    const std::string out = outPath("proxied.bin");
    const CurlRun run =
        fetch(*plain_, {"-o", out, "-w", "%{http_code}", plain_->url("/big.bin")}, proxy_->url());
    EXPECT_EQ(run.output, "200");
    EXPECT_EQ(firstDifference(out, plain_->root() + "/big.bin"), -1);

    ASSERT_TRUE(proxy_->waitForRequests(1));
    // A client sends a proxy the absolute URL in the request line, where a server would see just
    // the path.
    EXPECT_EQ(proxy_->requests().at(0), "GET " + plain_->url("/big.bin") + " HTTP/1.1");
    // A log that is cut while its writer keeps the old file offset would gain a run of NUL bytes;
    // none may appear after the clearing in SetUp.
    EXPECT_EQ(proxy_->log().find('\0'), std::string::npos);
    ASSERT_TRUE(plain_->waitForAccessLogLines(1));
    // The Via header is added by the proxy, so finding it in nginx's log proves that the request
    // did not go there directly.
    EXPECT_NE(plain_->accessLog().at(0).header("via").find("tinyproxy"), std::string::npos);
}

TEST_F(Peers, TinyproxyTunnelsConnectOnlyToAllowedPorts) {
    const CurlRun tunnel = fetch(
        *tls_, {"-o", "/dev/null", "-w", "%{http_connect} %{http_code}", tls_->url("/big.bin")},
        proxy_->url());
    // The first number is the proxy's answer to CONNECT, the second the origin's answer through
    // the tunnel.
    EXPECT_EQ(tunnel.output, "200 200");
    ASSERT_TRUE(proxy_->waitForRequests(1));
    EXPECT_EQ(proxy_->requests().at(0),
              "CONNECT 127.0.0.1:" + std::to_string(tls_->port()) + " HTTP/1.1");
    // Through the tunnel nginx sees the client's own request, not the proxy's.
    ASSERT_TRUE(tls_->waitForAccessLogLines(1));
    EXPECT_FALSE(tls_->accessLog().at(0).has("via"));

    // The https scheme makes curl ask for a tunnel, though the port belongs to the plain server.
    // That port is not on the proxy's list, so the refusal comes before any TLS handshake.
    const std::string refusedUrl = "https://127.0.0.1:" + std::to_string(plain_->port()) + "/";
    const CurlRun refused =
        curl({"-o", "/dev/null", "-w", "%{http_connect}", refusedUrl}, proxy_->url());
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_EQ(refused.output, "403");
    // The log is read anew on each turn, because the proxy may write its line after curl has
    // already got the 403.
    EXPECT_TRUE(spinUntil([&] {
        return proxy_->log().find("Refused CONNECT method on port " +
                                  std::to_string(plain_->port())) != std::string::npos;
    }));
}

// Servers started in a test program go with it: when their objects are
// destroyed, and when the program dies without destroying them.
// The port chosen for a server is free when chosen but not reserved: one
// that another took meanwhile is left for another, and the server answers.
TEST(PeerLifetime, AServerWhosePortWasTakenStartsOnAnother) {
    QTcpServer taken;
    // Port 0 lets the system pick a free port. The listener stays open until the end of the test,
    // so the port is still taken when nginx is told to try it first.
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    NginxOptions o;
    o.firstPort = taken.serverPort();
    NginxServer nginx(o);
    ASSERT_TRUE(nginx.ok()) << nginx.error();
    EXPECT_NE(nginx.port(), taken.serverPort());
    // Written after the server has started: files in its root are served without a restart.
    writeTestFile(nginx.root(), "f.bin", 1000, 3);
    const CurlRun got = curl({"-o", "/dev/null", "-w", "%{http_code}", nginx.url("/f.bin")});
    EXPECT_EQ(got.exitCode, 0);
    EXPECT_EQ(got.output, "200");
}

// A refusing port stays refusing while tests start servers beside it: no
// server can take it, and a client is refused there.
TEST(PeerLifetime, ARefusingPortIsTakenByNoServer) {
    // Has to live for the whole test, since the port is held by this object.
    const RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    QTcpServer other;
    EXPECT_FALSE(other.listen(QHostAddress::LocalHost, refusing.port()));
    NginxOptions o;
    o.firstPort = refusing.port();
    NginxServer nginx(o);
    ASSERT_TRUE(nginx.ok()) << nginx.error();
    EXPECT_NE(nginx.port(), refusing.port());
    const std::string url = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/";
    // The time limit keeps a port that swallows connections from hanging the test; curl would then
    // exit with 28 instead of 7.
    EXPECT_EQ(curl({"--max-time", "10", "-o", "/dev/null", url}).exitCode,
              7); // CURLE_COULDNT_CONNECT
}

TEST(PeerLifetime, DestroyingTheServersEndsTheirProcesses) {
    auto nginx = std::make_unique<NginxServer>();
    auto proxy = std::make_unique<TinyproxyServer>();
    ASSERT_TRUE(nginx->ok()) << nginx->error();
    ASSERT_TRUE(proxy->ok()) << proxy->error();
    // The process ids, and below them the URL and the file's bytes, must be copied out now,
    // because reset destroys the objects they come from.
    const qint64 nginxPid = nginx->pid();
    const qint64 proxyPid = proxy->pid();
    // Without this check a wrong id would pass as an ended process further down.
    EXPECT_TRUE(PeerProcess::isAlive(nginxPid));
    EXPECT_TRUE(PeerProcess::isAlive(proxyPid));
    writeTestFile(nginx->root(), "mine.bin", 1000, 77);
    const std::string mine = readFileBytes(nginx->root() + "/mine.bin");
    const std::string url = nginx->url("/mine.bin");
    nginx.reset();
    proxy.reset();
    EXPECT_FALSE(PeerProcess::isAlive(nginxPid));
    EXPECT_FALSE(PeerProcess::isAlive(proxyPid));
    // Nothing of it serves its port any more (which another test's server
    // may have taken since).
    EXPECT_NE(curl({url}).output, mine);
}

TEST(PeerLifetime, ServersDieWithATestProgramKilledWhileTheyRun) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string pids = dir.filePath("pids").toStdString();
    rt::Shell child;
    child.Environment["BM_PEER_PID_FILE"] = pids;
    // The killed program cannot remove its servers' folders; this one does.
    child.Environment["TMPDIR"] = dir.path().toStdString();
    // Starts this same test program again with a filter that picks out one test; gtest skips names
    // beginning with DISABLED_ unless told to run them.
    child.Execute(QCoreApplication::applicationFilePath().toStdString(),
                  {"--gtest_also_run_disabled_tests",
                   "--gtest_filter=PeerLifetime.DISABLED_KilledWhileServing"});
    // A death by signal shows as 128 plus the signal number, so 9 for SIGKILL gives 137. Another
    // code means that the child ended before it could kill itself.
    EXPECT_EQ(child.ExitCode(), 128 + SIGKILL) << child.Result();
    const std::string text = readFileBytes(pids);
    // The child writes the two ids with one space between, nginx first. No space means that it
    // failed before writing them, and its output then tells why.
    const std::size_t space = text.find(' ');
    ASSERT_NE(space, std::string::npos) << child.Result();
    const qint64 nginxPid = std::stoll(text.substr(0, space));
    const qint64 proxyPid = std::stoll(text.substr(space + 1));
    // The servers end a little after the program that started them, so their state is polled.
    EXPECT_TRUE(spinUntil(
        [&] { return !PeerProcess::isAlive(nginxPid) && !PeerProcess::isAlive(proxyPid); }));
}

// Run only by the test above, in a child program.
TEST(PeerLifetime, DISABLED_KilledWhileServing) {
    // SIGKILL lets no destructor run, so the servers have to end by some other means than these
    // objects. The ids must be on disk before the kill, and a failed assertion returns early and
    // leaves the parent without the exit code it expects.
    NginxServer nginx;
    TinyproxyServer proxy;
    ASSERT_TRUE(nginx.ok()) << nginx.error();
    ASSERT_TRUE(proxy.ok()) << proxy.error();
    ASSERT_TRUE(writeFileBytes(qEnvironmentVariable("BM_PEER_PID_FILE").toStdString(),
                               std::to_string(nginx.pid()) + " " + std::to_string(proxy.pid())));
    ::kill(::getpid(), SIGKILL);
}

TEST(TestFiles, TheStreamIsFixedBySeedAndAnyRangeMatchesTheWhole) {
    const std::string whole = testBytes(5000, 3);
    EXPECT_EQ(testBytes(5000, 3), whole);
    EXPECT_NE(testBytes(5000, 4), whole);
    // The length asked for must not influence the bytes, and below, a start at 457 must not
    // either; being odd, that offset falls inside a word of any generator that works in words.
    EXPECT_EQ(testBytes(10, 3), whole.substr(0, 10));
    EXPECT_EQ(testBytes(101, 3, 457), whole.substr(457, 101));
    EXPECT_EQ(testBytes(0, 3, 12), "");

    QTemporaryDir dir;
    const std::string path = writeTestFile(dir.path().toStdString(), "sub/f.bin", 70001, 3);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(readFileBytes(path), testBytes(70001, 3));
}

TEST(TestFiles, FirstDifferenceFindsTheFirstDifferingOffset) {
    const std::string base = testBytes(200000, 9);
    auto changedAt = [&](std::size_t at) {
        std::string s = base;
        // Flipping one bit makes the byte differ whatever its value was, which storing a fixed
        // character would not guarantee.
        s[at] = static_cast<char>(s[at] ^ 0x40);
        return s;
    };
    struct Row {
        const char* name;
        std::string a;
        std::string b;
        long long expected;
    };
    // Where one content is a prefix of the other, the expected offset is the shorter length:
    // 65536, 3 and 0 in the last three rows.
    const Row rows[] = {
        {"equal", base, base, -1},
        {"both empty", "", "", -1},
        {"first byte", base, changedAt(0), 0},
        {"past the first read chunk", base, changedAt(70000), 70000},
        {"last byte", base, changedAt(base.size() - 1), static_cast<long long>(base.size() - 1)},
        {"second a prefix of the first", base, base.substr(0, 65536), 65536},
        {"first a prefix of the second", base.substr(0, 3), base, 3},
        {"one empty", "", base, 0},
    };
    QTemporaryDir dir;
    const std::string a = dir.filePath("a").toStdString();
    const std::string b = dir.filePath("b").toStdString();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The same two files are rewritten for each row, so a write has to replace the old content
        // entirely, even when the new one is shorter or empty.
        ASSERT_TRUE(writeFileBytes(a, r.a));
        ASSERT_TRUE(writeFileBytes(b, r.b));
        EXPECT_EQ(firstDifference(a, b), r.expected);
    }
    // File a is still empty from the last row, so this tells a missing file from an empty one: two
    // empty files give -1, a missing one gives 0, and so do two missing ones.
    EXPECT_EQ(firstDifference(a, dir.filePath("missing").toStdString()), 0);
    EXPECT_EQ(firstDifference(dir.filePath("missing").toStdString(),
                              dir.filePath("missing").toStdString()),
              0);
}

TEST(TestFiles, Sha1OfBytesAndOfAFile) {
    // The well-known SHA-1 test value for this input, in lower-case hex.
    EXPECT_EQ(sha1Of("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    QTemporaryDir dir;
    const std::string path = writeTestFile(dir.path().toStdString(), "f.bin", 100000, 5);
    EXPECT_EQ(sha1OfFile(path), sha1Of(testBytes(100000, 5)));
    // A file that cannot be read gives an empty string, not the hash of empty input.
    EXPECT_EQ(sha1OfFile(dir.filePath("missing").toStdString()), "");
}

} // namespace
