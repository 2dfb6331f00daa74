// The built program, both engines, items handed over by a second start to
// the multi-download window (--uamw) and to the single-download window
// (--uasw): a server that sends "100 Continue" and "103 Early Hints" before
// its answer gives the file; a proxy that asks for a password gets it from
// the header set's Proxy-Authorization line, and the server never sees the
// line; a proxy switched on whose list row the list file lacks is used all
// the same, never skipped for a direct connection, and one that leads to no
// proxy at all ends the item in an error.
#include "app/ProgramProcess.h"
#include "runtime/FolderItem.h"
#include "runtime/Text.h"
#include "support/InterimAnswers.h"
#include "support/RedirectOrigins.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"
#include "support/TinyproxyServer.h"

#include <QtCore/QByteArray>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace answers_and_proxies_process_test {

using bm::test::ScriptedServer;
using bm::test::ServerCase;
using bm::test::spinUntil;

constexpr const char* kProxyUser = "pu";
constexpr const char* kProxyPassword = "pp7";

const char* const kVerbs[] = {"--uamw", "--uasw"};

// A file of `size` bytes that answers every request after the interim
// answers.
ServerCase interimFirst(std::size_t size, std::uint64_t seed) {
    ServerCase c;
    c.name = "interim answers first";
    const ServerCase file = bm::test::RangedFile(size, seed);
    c.respond = [file](const std::string& request) -> std::vector<std::string> {
        return {bm::test::kInterimAnswers + file.respond(request).front()};
    };
    return c;
}

class AnswersAndProxiesProcess : public app_test::ProgramProcessTest,
                                 public ::testing::WithParamInterface<int /*cURLengine*/> {
protected:
    std::string downloads() const { return home.root + "/downloads"; }
    std::string history() const {
        return bm::test::readFileBytes(home.root +
                                       "/home/Documents/Brackenmoore/logs/backuplog.txt");
    }
    // Writes the settings file: the engine of the row, the items started at
    // once, and `more` lines.
    void settings(const std::string& more) {
        writeSettings(downloads(),
                      "Retry=0\ncURLengine=" + std::to_string(GetParam()) + "\n" + more);
    }
    // Hands `url` over with `verb` and waits for its history line; true when
    // it says the file `name` is whole.
    bool handOver(const char* verb, const std::string& url, const std::string& name) {
        const Run r = run({verb, QString::fromStdString(url)});
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        const bool ended = spinUntil(
            [&] { return history().find("\t" + url + "\t") != std::string::npos; }, 120000);
        EXPECT_TRUE(ended) << history() << firstErrors.toStdString();
        return history().find("\tOK\t" + name + "\t") != std::string::npos;
    }
};

TEST_P(AnswersAndProxiesProcess, InterimAnswersBeforeTheFileGiveTheFile) {
    ScriptedServer server;
    ASSERT_NE(server.port(), 0);
    settings("");
    startFirst();
    int n = 0;
    for (const char* verb : kVerbs) {
        SCOPED_TRACE(verb);
        const std::string name = "interim" + std::to_string(++n) + ".bin";
        server.setRoute("/" + name, interimFirst(70 * 1024, 60 + n));
        EXPECT_TRUE(
            handOver(verb, "http://127.0.0.1:" + std::to_string(server.port()) + "/" + name, name))
            << history();
        EXPECT_EQ(bm::test::readFileBytes(downloads() + "/" + name),
                  bm::test::testBytes(70 * 1024, 60 + n));
    }
}

// The https row reaches only curl: the program checks certificates against
// the system's authorities, which know no test authority (curl is pointed at
// it by CURL_CA_BUNDLE), and the single-download window probes with its own
// socket whatever its engine.
TEST_P(AnswersAndProxiesProcess, AProxysPasswordGoesToTheProxyAndNeverToTheServer) {
    const bool curl = GetParam() == 1;
    bm::test::TestCertificates certs;
    ASSERT_TRUE(certs.ok()) << certs.error();
    ScriptedServer plain;
    ScriptedServer secure(certs.serverPem(), certs.serverKey());
    ASSERT_NE(plain.port(), 0);
    ASSERT_NE(secure.port(), 0);
    bm::test::TinyproxyOptions o;
    o.connectPorts = {secure.port()};
    o.basicAuthUser = kProxyUser;
    o.basicAuthPassword = kProxyPassword;
    bm::test::TinyproxyServer proxy(o);
    ASSERT_TRUE(proxy.ok()) << proxy.error();
    const std::string line =
        "Proxy-Authorization: Basic " +
        QByteArray(std::string(kProxyUser).append(":").append(kProxyPassword).c_str())
            .toBase64()
            .toStdString();
    // List row 0, "ランダム", stands as "UserEdit" in the multi window, whose
    // field holds the settings' proxy.
    settings("ProxyCheck=1\nProxy=127.0.0.1:" + std::to_string(proxy.port()) +
             "\nProxyListNo=0\nCustomHeaderCheck=1\nCustomHeaderSelect=1\n");
    std::ofstream(home.SettingsFolder().Child("CustomHeader").Path(), std::ios::binary)
        << app_test::CustomHeaderSets("proxy password", line + "\r\nX-Trace: seven");
    qputenv("CURL_CA_BUNDLE", QByteArray::fromStdString(certs.caPem()));
    startFirst();
    qunsetenv("CURL_CA_BUNDLE");

    struct Row {
        const char* verb;
        ScriptedServer* server;
        bool https;
    };
    std::vector<Row> rows = {{"--uamw", &plain, false}, {"--uasw", &plain, false}};
    if (curl)
        rows.push_back({"--uamw", &secure, true});
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.verb) + (row.https ? " https" : " http"));
        const std::string name = "guarded" + std::to_string(++n) + ".bin";
        row.server->setRoute("/" + name, bm::test::RangedFile(70 * 1024, 70 + n));
        const std::size_t before = row.server->requests().size();
        const std::string url = std::string(row.https ? "https" : "http") +
                                "://127.0.0.1:" + std::to_string(row.server->port()) + "/" + name;
        EXPECT_TRUE(handOver(row.verb, url, name)) << history() << proxy.log();
        const std::vector<std::string> requests = row.server->requests();
        ASSERT_GT(requests.size(), before);
        for (std::size_t i = before; i < requests.size(); ++i) {
            EXPECT_FALSE(
                QByteArray::fromStdString(requests[i]).toLower().contains("proxy-authorization"))
                << requests[i];
            EXPECT_TRUE(bm::test::Carries(requests[i], "X-Trace: seven")) << requests[i];
        }
    }
}

TEST_P(AnswersAndProxiesProcess, AProxyWhoseListRowIsGoneIsStillUsed) {
    ScriptedServer server;
    ASSERT_NE(server.port(), 0);
    bm::test::TinyproxyServer proxy;
    ASSERT_TRUE(proxy.ok()) << proxy.error();
    // List row 1 names the first line of "ProxyList", which does not exist.
    settings("ProxyCheck=1\nProxy=127.0.0.1:" + std::to_string(proxy.port()) + "\nProxyListNo=1\n");
    startFirst();
    int n = 0;
    for (const char* verb : kVerbs) {
        SCOPED_TRACE(verb);
        const std::string name = "listed" + std::to_string(++n) + ".bin";
        server.setRoute("/" + name, bm::test::RangedFile(70 * 1024, 80 + n));
        const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/" + name;
        proxy.clearLog();
        EXPECT_TRUE(handOver(verb, url, name)) << history();
        // Every request of the item came through the proxy.
        const std::vector<std::string> requests = server.requests();
        ASSERT_FALSE(requests.empty());
        for (const std::string& r : requests)
            if (r.find("/" + name + " ") != std::string::npos) {
                EXPECT_NE(bm::test::HeaderOf(r, "Via").find("tinyproxy"), std::string::npos) << r;
            }
    }
}

// "ランダム" switched on with no "ProxyList" file leads to no proxy: the item
// ends in an error in both windows, and the server is never asked directly.
TEST_P(AnswersAndProxiesProcess, ARandomProxyWithoutAListEndsTheItemAndNeverGoesDirect) {
    ScriptedServer server;
    ASSERT_NE(server.port(), 0);
    settings("ProxyCheck=1\nProxy=ランダム\nProxyListNo=0\n");
    startFirst();
    int n = 0;
    for (const char* verb : kVerbs) {
        SCOPED_TRACE(verb);
        const std::string name = "unlisted" + std::to_string(++n) + ".bin";
        server.setRoute("/" + name, bm::test::RangedFile(70 * 1024, 90 + n));
        const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/" + name;
        EXPECT_FALSE(handOver(verb, url, name)) << history();
        EXPECT_NE(history().find("\tError "), std::string::npos) << history();
        EXPECT_EQ(server.connectionCount(), 0) << "went to the server directly";
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, AnswersAndProxiesProcess, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param ? "Curl" : "Socket");
                         });

} // namespace answers_and_proxies_process_test
