#include "support/NginxServer.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"
#include "support/TinyproxyServer.h"
#include "transfer/CurlRecorder.h"
#include "transfer/curlShell.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace bm::test;

constexpr std::size_t kSize = 100000;
constexpr std::uint64_t kSeed = 21;
constexpr const char* kUser = "alice";
constexpr const char* kPassword = "pw-7c1e $(id) `id` 'q\" x";
constexpr const char* kProxyUser = "pu";
constexpr const char* kProxyPassword = "pp7";

// Text that a shell would act on, with blanks and line breaks.
const std::string kHostile = "a'b\"c $(touch p) `touch q` d;e\nf";
// The same as it may travel in a header: line breaks cannot.
const std::string kHostileInHeader = "a'b\"c $(touch p) `touch q` d;ef";

// What the curl engine sends, seen by the servers: a TLS server with HTTP/2
// and, beside it, a plain one whose /away redirects there.
class CurlShellRequest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certs_ = std::make_unique<TestCertificates>();
        if (!certs_->ok())
            return;
        NginxOptions t;
        t.certPem = certs_->serverPem();
        t.keyPem = certs_->serverKey();
        t.http2 = true;
        t.basicAuth("/private/", kUser, kPassword);
        t.loggedHeaders = {"Proxy-Authorization", "X-Trace"};
        tls_ = std::make_unique<NginxServer>(t);
        NginxOptions p;
        p.loggedHeaders = {"X-Test", "Proxy-Authorization", "X-Trace"};
        p.basicAuth("/private/", kUser, kPassword);
        p.slow("/private/", 64 * 1024);
        if (tls_->ok())
            p.redirect("/away", 302, tls_->url("/file.bin"));
        plain_ = std::make_unique<NginxServer>(p);
        proxy_ =
            std::make_unique<TinyproxyServer>(TinyproxyOptions{{tls_->ok() ? tls_->port() : 443}});
        TinyproxyOptions guarded;
        guarded.connectPorts = {tls_->ok() ? tls_->port() : 443};
        guarded.basicAuthUser = kProxyUser;
        guarded.basicAuthPassword = kProxyPassword;
        guardedProxy_ = std::make_unique<TinyproxyServer>(guarded);
        for (NginxServer* s : {tls_.get(), plain_.get()}) {
            writeTestFile(s->root(), "file.bin", kSize, kSeed);
            writeTestFile(s->root(), "private/file.bin", kSize, kSeed);
        }
    }
    static void TearDownTestSuite() {
        guardedProxy_.reset();
        proxy_.reset();
        plain_.reset();
        tls_.reset();
        certs_.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(certs_->ok()) << certs_->error();
        ASSERT_TRUE(tls_->ok()) << tls_->error();
        ASSERT_TRUE(plain_->ok()) << plain_->error();
        ASSERT_TRUE(proxy_->ok()) << proxy_->error();
        ASSERT_TRUE(guardedProxy_->ok()) << guardedProxy_->error();
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkdir("downloads"));
        tls_->clearAccessLog();
        plain_->clearAccessLog();
        proxy_->clearLog();
    }

    std::string folder() const { return dir_.filePath("downloads").toStdString(); }

    void prepare(curlShell& e, CurlEvents& ev) {
        record(e, ev);
        e.Environment["CURL_CA_BUNDLE"] = certs_->caPem();
    }

    static inline std::unique_ptr<TestCertificates> certs_;
    static inline std::unique_ptr<NginxServer> tls_;
    static inline std::unique_ptr<NginxServer> plain_;
    static inline std::unique_ptr<TinyproxyServer> proxy_;
    // A proxy that asks for a password.
    static inline std::unique_ptr<TinyproxyServer> guardedProxy_;
    QTemporaryDir dir_;
    ScopedPref pref_;
};

TEST_F(CurlShellRequest, Http2OverTlsIsReadLikeHttp11) {
    curlShell e;
    CurlEvents ev;
    prepare(e, ev);
    e.MP_DownloadStart(tls_->url("/file.bin"), rt::FolderItem(folder()), "", 0, "");
    ASSERT_TRUE(waitForEnd(ev));
    ASSERT_TRUE(ev.completed) << ev.error;
    EXPECT_EQ(sha1OfFile(folder() + "/file.bin"), sha1Of(testBytes(kSize, kSeed)));
    ASSERT_TRUE(tls_->waitForAccessLogLines(2));
    for (const NginxAccessEntry& entry : tls_->accessLog()) {
        EXPECT_EQ(entry.protocol, "HTTP/2.0") << entry.line;
    }
}

TEST_F(CurlShellRequest, ThroughAProxyTheTunnelsAnswerIsNotTheServers) {
    for (NginxServer* server : {plain_.get(), tls_.get()}) {
        SCOPED_TRACE(server->url());
        QDir(QString::fromStdString(folder())).removeRecursively();
        QDir().mkpath(QString::fromStdString(folder()));
        proxy_->clearLog();
        curlShell e;
        CurlEvents ev;
        prepare(e, ev);
        e.MP_DownloadStart(server->url("/file.bin"), rt::FolderItem(folder()), "127.0.0.1",
                           proxy_->port(), "");
        ASSERT_TRUE(waitForEnd(ev));
        ASSERT_TRUE(ev.completed) << ev.error;
        EXPECT_EQ(sha1OfFile(folder() + "/file.bin"), sha1Of(testBytes(kSize, kSeed)));
        ASSERT_TRUE(proxy_->waitForRequests(2));
        const std::vector<std::string> requests = proxy_->requests();
        const std::string first =
            server->tls() ? "CONNECT 127.0.0.1:" : "HEAD " + server->url("/file.bin");
        EXPECT_TRUE(requests.at(0).starts_with(first)) << requests.at(0);
    }
    // The length read is the server's: the size limit refuses the file.
    curlShell limited;
    CurlEvents refused;
    prepare(limited, refused);
    limited.DownloadRestriction = kSize;
    limited.MP_DownloadStart(tls_->url("/file.bin"), rt::FolderItem(folder()), "127.0.0.1",
                             proxy_->port(), "");
    ASSERT_TRUE(waitForEnd(refused));
    EXPECT_EQ(refused.error, 12);

    // A proxy's refusal of the tunnel is the answer there is.
    curlShell e;
    CurlEvents ev;
    prepare(e, ev);
    e.MP_DownloadStart("https://127.0.0.1:" + std::to_string(plain_->port()) + "/file.bin",
                       rt::FolderItem(folder()), "127.0.0.1", proxy_->port(), "");
    ASSERT_TRUE(waitForEnd(ev));
    EXPECT_FALSE(ev.completed);
    EXPECT_EQ(ev.error, 17);
}

// The header set's Proxy-Authorization line is the only way to give a proxy
// its password: it reaches the proxy, on the CONNECT of an https URL too, and
// never the origin, also when no proxy is used.
TEST_F(CurlShellRequest, TheProxysPasswordGoesToTheProxyAlone) {
    const std::string proxyLine =
        "Proxy-Authorization: Basic " +
        QByteArray(std::string(kProxyUser).append(":").append(kProxyPassword).c_str())
            .toBase64()
            .toStdString();
    for (const bool proxied : {true, false})
        for (NginxServer* server : {plain_.get(), tls_.get()}) {
            SCOPED_TRACE(server->url() + (proxied ? " through the proxy" : " without a proxy"));
            QDir(QString::fromStdString(folder())).removeRecursively();
            QDir().mkpath(QString::fromStdString(folder()));
            server->clearAccessLog();
            curlShell e;
            CurlEvents ev;
            prepare(e, ev);
            e.CustomHeaderCheck = true;
            e.CustomHeaderUse[7] = true;
            e.CustomHeader[7] = proxyLine + "\r\nX-Trace: seven";
            e.MP_DownloadStart(server->url("/file.bin"), rt::FolderItem(folder()),
                               proxied ? "127.0.0.1" : "", proxied ? guardedProxy_->port() : 0, "");
            ASSERT_TRUE(waitForEnd(ev));
            ASSERT_TRUE(ev.completed) << ev.error << "\n" << guardedProxy_->log();
            EXPECT_EQ(sha1OfFile(folder() + "/file.bin"), sha1Of(testBytes(kSize, kSeed)));
            ASSERT_TRUE(server->waitForAccessLogLines(2));
            for (const NginxAccessEntry& entry : server->accessLog()) {
                EXPECT_FALSE(entry.has("Proxy-Authorization")) << entry.line;
                EXPECT_EQ(entry.header("X-Trace"), "seven") << entry.line;
            }
        }
}

TEST_F(CurlShellRequest, CredentialsAndCookiesNeverStandInTheCommandLine) {
    curlShell e;
    CurlEvents ev;
    prepare(e, ev);
    e.AuthorizationID = kUser;
    e.AuthorizationPass = kPassword;
    e.AuthorizationOption = 1;
    e.SetCookie = {"session=cookie-secret-42"};
    e.MP_DownloadStart(plain_->url("/private/file.bin"), rt::FolderItem(folder()), "", 0, "");

    // The slow download leaves time to read curl's command line.
    std::vector<std::string> seen;
    ASSERT_TRUE(spinUntil([&] {
        for (const int pid : curlChildren())
            seen.push_back(CommandLineOf(pid));
        return ev.ended() || (!seen.empty() && !ev.percents.empty());
    }));
    ASSERT_FALSE(seen.empty());
    for (const std::string& line : seen) {
        EXPECT_EQ(line.find("pw-7c1e"), std::string::npos) << line;
        EXPECT_EQ(line.find("cookie-secret-42"), std::string::npos) << line;
        EXPECT_EQ(line.find(kUser), std::string::npos) << line;
    }
    ASSERT_TRUE(waitForEnd(ev));
    ASSERT_TRUE(ev.completed) << ev.error;

    ASSERT_TRUE(plain_->waitForAccessLogLines(2));
    for (const NginxAccessEntry& entry : plain_->accessLog()) {
        EXPECT_EQ(entry.status / 100, 2) << entry.line;
        EXPECT_EQ(entry.user, kUser);
        EXPECT_EQ(entry.header("Cookie"), "session=cookie-secret-42;");
    }
}

TEST_F(CurlShellRequest, ARedirectToAnotherServerCarriesNeitherCredentialsNorCookies) {
    curlShell e;
    CurlEvents ev;
    prepare(e, ev);
    e.AuthorizationID = kUser;
    e.AuthorizationPass = kPassword;
    e.AuthorizationOption = 1;
    e.SetCookie = {"session=1"};
    e.MP_DownloadStart(plain_->url("/away"), rt::FolderItem(folder()), "", 0, "");
    ASSERT_TRUE(waitForEnd(ev));
    ASSERT_TRUE(ev.completed) << ev.error;
    EXPECT_EQ(sha1OfFile(folder() + "/file.bin"), sha1Of(testBytes(kSize, kSeed)));

    ASSERT_TRUE(plain_->waitForAccessLogLines(1));
    EXPECT_EQ(plain_->accessLog().at(0).user, kUser);
    ASSERT_TRUE(tls_->waitForAccessLogLines(2));
    const std::vector<NginxAccessEntry> log = tls_->accessLog();
    for (const NginxAccessEntry& entry : log) {
        EXPECT_EQ(entry.authScheme, "") << entry.line;
        EXPECT_FALSE(entry.has("Cookie")) << entry.line;
    }
    // The item starts over at the target with the address it came from as
    // referer.
    EXPECT_EQ(log.back().method, "GET");
    EXPECT_EQ(log.back().header("Referer"), plain_->url("/away"));
}

TEST_F(CurlShellRequest, ValuesArriveLiterallyAndRunNothing) {
    curlShell e;
    CurlEvents ev;
    prepare(e, ev);
    e.UserAgent = kHostile;
    e.SetCookie = {"c=" + kHostile};
    e.CustomHeaderCheck = true;
    e.CustomHeaderUse = {true, true, false, true, true, false, false, false};
    e.CustomHeader[4] = "X-Test: " + kHostile;
    e.SaveFileName = kHostile;
    e.MP_DownloadStart(plain_->url("/file.bin"), rt::FolderItem(folder()), "", 0, kHostile);
    ASSERT_TRUE(waitForEnd(ev));
    ASSERT_TRUE(ev.completed) << ev.error;

    // A name cannot hold a line break: the one of the save-as name is dropped.
    const std::string saved = "a'b\"c $(touch p) `touch q` d;ef";
    EXPECT_EQ(ev.fileName, saved);
    EXPECT_EQ(sha1OfFile(folder() + "/" + saved), sha1Of(testBytes(kSize, kSeed)));

    ASSERT_TRUE(plain_->waitForAccessLogLines(2));
    for (const NginxAccessEntry& entry : plain_->accessLog()) {
        EXPECT_EQ(entry.header("User-Agent"), kHostileInHeader);
        EXPECT_EQ(entry.header("Referer"), kHostileInHeader);
        EXPECT_EQ(entry.header("X-Test"), kHostileInHeader);
        EXPECT_EQ(entry.header("Cookie"), "c=" + kHostileInHeader + ";");
    }
    for (const char* made : {"p", "q"}) {
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder() + "/" + made))) << made;
        EXPECT_FALSE(QFileInfo::exists(made)) << made;
    }
}

TEST_F(CurlShellRequest, AFormIsPostedLiterallyWithoutAProbe) {
    ScriptedServer server;
    ASSERT_NE(server.port(), 0);
    ServerCase reply;
    reply.reply = {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello"};
    server.setDefaultCase(reply);
    const std::string form = "@/etc/passwd&x=" + kHostile;

    curlShell e;
    CurlEvents ev;
    prepare(e, ev);
    e.FormSendText = form;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/post.cgi";
    e.MP_DownloadStart(url, rt::FolderItem(folder()), "", 0, "");
    ASSERT_TRUE(waitForEnd(ev));
    ASSERT_TRUE(ev.completed) << ev.error;
    EXPECT_EQ(readFileBytes(folder() + "/post.cgi"), "hello");

    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].starts_with("POST /post.cgi HTTP/1.1\r\n")) << requests[0];
    EXPECT_TRUE(requests[0].ends_with("\r\n\r\n" + form)) << requests[0];
}

TEST_F(CurlShellRequest, PasswordsRefusedOrMissingEndIn14) {
    struct Row {
        const char* name;
        std::string user;
        std::string pass;
    };
    const Row rows[] = {
        {"NoPassword", "", ""},
        {"UserWithoutPasswordFromTheURL", "", ""},
        {"WrongPassword", kUser, "wrong"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        curlShell e;
        CurlEvents ev;
        prepare(e, ev);
        e.AuthorizationID = row.user;
        e.AuthorizationPass = row.pass;
        std::string url = plain_->url("/private/file.bin");
        if (std::string(row.name) == "UserWithoutPasswordFromTheURL")
            url.insert(url.find("://") + 3, std::string(kUser) + "@");
        e.MP_DownloadStart(url, rt::FolderItem(folder()), "", 0, "");
        ASSERT_TRUE(waitForEnd(ev));
        EXPECT_EQ(ev.error, 14);
        EXPECT_EQ(ev.reason, "");
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder() + "/file.bin")));
    }
}

TEST_F(CurlShellRequest, AnUnknownHostIsAnErrorNotAHang) {
    curlShell e;
    CurlEvents ev;
    prepare(e, ev);
    e.MP_DownloadStart("http://no-such-host.invalid/file.bin", rt::FolderItem(folder()), "", 0, "");
    ASSERT_TRUE(waitForEnd(ev, 120000));
    EXPECT_EQ(ev.error, 17);
    EXPECT_EQ(ev.errorURL, "http://no-such-host.invalid/file.bin");
}

} // namespace
