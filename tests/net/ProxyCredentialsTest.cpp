// The header set's Proxy-Authorization line holds the credentials of the
// user's proxy: every socket client gives it to the proxy (on the CONNECT of
// an https URL, with the request itself of an http one) and never to the
// origin, where it would hand the proxy's password to every site; without a
// proxy it goes nowhere.
#include "net/CookieSocket.h"
#include "net/DownloadSocket.h"
#include "net/InfoDownloadSocket.h"
#include "net/SpeedDownloadSocket.h"
#include "net/myHttpSocket.h"
#include "runtime/SSLSocket.h"
#include "support/RedirectOrigins.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestCertificates.h"
#include "support/TinyproxyServer.h"

#include <QtCore/QByteArray>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace proxy_credentials_test {

using bm::test::ScriptedServer;

constexpr const char* kProxyUser = "pu";
constexpr const char* kProxyPassword = "pp7";
// Built from the same two constants that configure the proxy, so the line and the proxy cannot
// disagree.
const std::string kProxyLine =
    "Proxy-Authorization: Basic " +
    QByteArray(std::string(kProxyUser).append(":").append(kProxyPassword).c_str())
        .toBase64()
        .toStdString();
// An ordinary header beside the credentials: it has to reach the origin, which shows that the
// header set was in use at all.
const std::string kOtherLine = "X-Trace: seven";

// Puts both lines into one slot, joined by CRLF, so a client has to drop a single line from the
// slot and still send the other. It must run before the start call.
template <typename Socket> void useHeaderSet(Socket& s) {
    s.CustomHeaderCheck = true;
    s.CustomHeaderUse[7] = true;
    s.CustomHeader[7] = kProxyLine + "\r\n" + kOtherLine;
}

// One client, started at a URL through the proxy at proxyHost:proxyPort (an
// empty host: none).
struct Client {
    const char* name;
    // The returned pointer owns the socket although its type is erased, so the caller must keep it
    // for as long as the transfer should run.
    std::function<std::shared_ptr<void>(const std::string& url, const std::string& proxyHost,
                                        int proxyPort, const std::string& folder)>
        start;
};

const Client kClients[] = {
    {"DownloadSocket",
     [](const std::string& url, const std::string& proxyHost, int proxyPort,
        const std::string& folder) {
         auto s = std::make_shared<DownloadSocket>();
         useHeaderSet(*s);
         s->MP_DownloadStart(url, rt::FolderItem(folder), proxyHost, proxyPort, "");
         return std::shared_ptr<void>(s);
     }},
    {"InfoDownloadSocket",
     [](const std::string& url, const std::string& proxyHost, int proxyPort, const std::string&) {
         auto s = std::make_shared<InfoDownloadSocket>();
         useHeaderSet(*s);
         s->MP_DownloadStart(url, rt::FolderItem(), proxyHost, proxyPort, "");
         return std::shared_ptr<void>(s);
     }},
    {"SpeedDownloadSocket",
     [](const std::string& url, const std::string& proxyHost, int proxyPort,
        const std::string& folder) {
         auto s = std::make_shared<SpeedDownloadSocket>();
         useHeaderSet(*s);
         s->SegmentSize = 1;
         s->MP_DownloadStart(url, rt::FolderItem(folder), proxyHost, proxyPort, "", "segment0");
         return std::shared_ptr<void>(s);
     }},
    {"myHttpSocket",
     [](const std::string& url, const std::string& proxyHost, int proxyPort, const std::string&) {
         auto s = std::make_shared<myHttpSocket>();
         useHeaderSet(*s);
         // This call takes the port before the host, the other way round from the other clients.
         s->meso_HttpGet(url, proxyPort, proxyHost);
         return std::shared_ptr<void>(s);
     }},
    {"CookieSocket",
     [](const std::string& url, const std::string& proxyHost, int proxyPort, const std::string&) {
         auto s = std::make_shared<CookieSocket>();
         useHeaderSet(*s);
         s->MP_DownloadStart(url, proxyHost, proxyPort, "");
         return std::shared_ptr<void>(s);
     }},
};

struct Row {
    Client client;
    bool https;
    bool proxied;
};

// Five clients, each with and without the proxy and over https and http, give 20 rows.
std::vector<Row> rows() {
    std::vector<Row> out;
    for (const Client& c : kClients)
        for (const bool proxied : {true, false})
            for (const bool https : {true, false})
                out.push_back({c, https, proxied});
    return out;
}

// gtest finds this by the namespace of Row and would otherwise print the raw bytes of the struct.
void PrintTo(const Row& r, std::ostream* os) {
    *os << r.client.name << (r.https ? " https" : " http")
        << (r.proxied ? " through the proxy" : " without a proxy");
}

// gtest accepts only letters, digits and underscores here and needs each name to be unique, as in
// DownloadSocket_Https and DownloadSocket_Http_Direct.
std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    return std::string(info.param.client.name) + (info.param.https ? "_Https" : "_Http") +
           (info.param.proxied ? "" : "_Direct");
}

// Header names ignore case, so the request is lowered first; a differently spelled line would
// otherwise slip through.
bool mentionsProxyCredentials(const std::string& request) {
    return QByteArray::fromStdString(request).toLower().contains("proxy-authorization");
}

class ProxyCredentials : public ::testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite() {
        certs_ = std::make_unique<bm::test::TestCertificates>();
        // Leaves the servers null; the test asserts on the certificates before it touches any of
        // them.
        if (!certs_->ok())
            return;
        // The clients check certificates against this list, so the CA must be there before the
        // first https row. The list is static, hence the reset in TearDownTestSuite.
        rt::SSLSocket::AddTrustedCA(certs_->caPem());
        tls_ = std::make_unique<ScriptedServer>(certs_->serverPem(), certs_->serverKey());
        plain_ = std::make_unique<ScriptedServer>();
        bm::test::TinyproxyOptions o;
        // Only the TLS origin may be reached by CONNECT; requests for the plain one are forwarded
        // without a tunnel.
        o.connectPorts = {tls_->port()};
        // With a login set, tinyproxy turns away requests that lack it. A proxied request that
        // arrives at the origin therefore also shows that the client gave the proxy its
        // credentials.
        o.basicAuthUser = kProxyUser;
        o.basicAuthPassword = kProxyPassword;
        proxy_ = std::make_unique<bm::test::TinyproxyServer>(o);
    }
    static void TearDownTestSuite() {
        proxy_.reset();
        plain_.reset();
        tls_.reset();
        rt::SSLSocket::ResetTrustedCAs();
        certs_.reset();
    }

    bm::test::ScopedPref pref_;
    // Outlives the client, which is a local of the test body, so the folder is still there while a
    // socket may write to it.
    QTemporaryDir dir_;
    static inline std::unique_ptr<bm::test::TestCertificates> certs_;
    static inline std::unique_ptr<ScriptedServer> tls_;
    static inline std::unique_ptr<ScriptedServer> plain_;
    static inline std::unique_ptr<bm::test::TinyproxyServer> proxy_;
};

TEST_P(ProxyCredentials, GoToTheProxyAndNeverToTheOrigin) {
    const Row& row = GetParam();
    ASSERT_TRUE(certs_->ok()) << certs_->error();
    ASSERT_TRUE(proxy_->ok()) << proxy_->error();
    ScriptedServer& origin = row.https ? *tls_ : *plain_;
    // The servers are shared by the rows, so requests from the row before must go, or the wait
    // below would end at once on an old one.
    origin.clear();
    proxy_->clearLog();
    origin.setDefaultCase(bm::test::RangedFile(1000, 5));
    const std::string url = std::string(row.https ? "https" : "http") +
                            "://127.0.0.1:" + std::to_string(origin.port()) + "/file.bin";

    // Held to the end of the test, since dropping it would destroy the socket in mid-transfer. An
    // empty host with port 0 stands for no proxy.
    const std::shared_ptr<void> client =
        row.client.start(url, row.proxied ? "127.0.0.1" : "", row.proxied ? proxy_->port() : 0,
                         dir_.path().toStdString());
    ASSERT_TRUE(bm::test::spinUntil([&] { return !origin.requests().empty(); }, 10000))
        << "the origin was never reached; the proxy logged:\n"
        << proxy_->log();
    // A client may send more than one request, so each one that has arrived is checked. The second
    // check keeps the first from passing merely because no custom header was sent.
    for (const std::string& request : origin.requests()) {
        EXPECT_FALSE(mentionsProxyCredentials(request)) << request;
        EXPECT_TRUE(bm::test::Carries(request, kOtherLine)) << request;
    }
    // An https URL has to go through a tunnel, so the proxy's first request must be a CONNECT.
    if (row.https && row.proxied) {
        ASSERT_TRUE(proxy_->waitForRequests(1));
        EXPECT_TRUE(proxy_->requests().at(0).starts_with("CONNECT ")) << proxy_->requests().at(0);
    }
}

INSTANTIATE_TEST_SUITE_P(Clients, ProxyCredentials, ::testing::ValuesIn(rows()), rowName);

} // namespace proxy_credentials_test
