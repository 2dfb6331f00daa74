#include "net/HttpExchange.h"
#include "net/CookieSocket.h"
#include "net/DownloadErrors.h"
#include "net/DownloadSocket.h"
#include "net/HeaderFields.h"
#include "net/InfoDownloadSocket.h"
#include "net/SpeedDownloadSocket.h"
#include "runtime/SSLSocket.h"
#include "support/PeerProcess.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HttpExchange, HostLineNamesThePortOnlyWhenItIsNotTheSchemes) {
    EXPECT_EQ(HttpExchange::HostLine(false, "a.test", 0), "a.test");
    EXPECT_EQ(HttpExchange::HostLine(false, "a.test", 80), "a.test");
    EXPECT_EQ(HttpExchange::HostLine(false, "a.test", 443), "a.test:443");
    EXPECT_EQ(HttpExchange::HostLine(true, "a.test", 443), "a.test");
    EXPECT_EQ(HttpExchange::HostLine(true, "a.test", 8443), "a.test:8443");
    EXPECT_EQ(HttpExchange::Origin(true, "A.test", 0), "https://a.test:443");
    EXPECT_EQ(HttpExchange::Origin(false, "a.test", 8080), "http://a.test:8080");
}

TEST(HttpExchange, RedirectDecisions) {
    struct Row {
        const char* name;
        std::string head;
        int kinsi;
        int count;
        int limit;
        bool emptyIsNone;
        int error;
        std::string target;
    };
    const std::string base = "http://a.test/dir/page";
    const Row rows[] = {
        {"Followed", "HTTP/1.1 302 Found\r\nLocation: /x.bin\r\n\r\n", 0, 0, 5, false, 0,
         "http://a.test/x.bin"},
        {"RefusedByTheOwner", "HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\n", 1, 0, 5, false,
         DownloadErrors::RedirectRefused, ""},
        {"SixthIsStillFollowed", "HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\n", 0, 5, 5, false, 0,
         "http://a.test/x"},
        {"PastTheLimit", "HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\n", 0, 6, 5, false,
         DownloadErrors::TooManyRedirects, ""},
        {"AClientsOwnLimit", "HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\n", 0, 3, 2, false,
         DownloadErrors::TooManyRedirects, ""},
        {"NoLocation", "HTTP/1.1 302 Found\r\n\r\n", 0, 0, 5, false, DownloadErrors::BadURL, ""},
        {"EmptyLocationWhereItCountsAsNone", "HTTP/1.1 302 Found\r\nLocation: \r\n\r\n", 0, 0, 5,
         true, DownloadErrors::BadURL, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const HttpExchange::Redirect r = HttpExchange::RedirectTarget(
            row.head, row.kinsi, row.count, base, false, row.emptyIsNone, row.limit);
        EXPECT_EQ(r.error, row.error);
        EXPECT_EQ(r.target, row.target);
    }
}

TEST(HttpExchange, AChallengeIsAnsweredOnceAndOnlyWithAPassword) {
    rt::SSLSocket socket;
    HttpExchange exchange(socket);
    int count = 0;
    EXPECT_TRUE(exchange.AnswerChallenge(count, "secret"));
    EXPECT_FALSE(exchange.AnswerChallenge(count, "secret"));
    EXPECT_EQ(count, 2);
    exchange.Reset();
    count = 0;
    EXPECT_FALSE(exchange.AnswerChallenge(count, ""));
}

// Each realm's challenge is answered once in a fetch: a redirect into
// another realm gets its answer, the same realm again means a refusal.
TEST(HttpExchange, EachRealmsChallengeIsAnsweredOnce) {
    rt::SSLSocket socket;
    HttpExchange exchange(socket);
    const auto challenge = [&](const std::string& realm) {
        exchange.NewAnswer();
        EXPECT_EQ(
            exchange.ReadHead("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"" +
                              realm + "\"\r\nContent-Length: 0\r\n\r\n"),
            HttpExchange::Read::Head);
    };
    int count = 0;
    challenge("A");
    EXPECT_TRUE(exchange.AnswerChallenge(count, "secret"));
    challenge("B");
    EXPECT_TRUE(exchange.AnswerChallenge(count, "secret"));
    challenge("A");
    EXPECT_FALSE(exchange.AnswerChallenge(count, "secret"));
    challenge("B");
    EXPECT_FALSE(exchange.AnswerChallenge(count, "secret"));
    exchange.Reset();
    challenge("A");
    EXPECT_TRUE(exchange.AnswerChallenge(count, "secret")) << "a new fetch answers anew";
}

// The realm a 401 names, as the engines tell one challenge from another.
TEST(HttpExchange, TheRealmOfAChallenge) {
    struct Row {
        const char* name;
        std::string head;
        std::string realm;
    };
    const Row rows[] = {
        {"Quoted", "HTTP/1.1 401 X\r\nWWW-Authenticate: Basic realm=\"Files A\"\r\n\r\n",
         "Files A"},
        {"AToken", "HTTP/1.1 401 X\r\nwww-authenticate: Basic realm=b, charset=\"UTF-8\"\r\n\r\n",
         "b"},
        {"AfterAnotherParameter",
         "HTTP/1.1 401 X\r\nWWW-Authenticate: Basic charset=\"UTF-8\", realm=\"c\"\r\n\r\n", "c"},
        {"AnEscapedQuote", "HTTP/1.1 401 X\r\nWWW-Authenticate: Basic realm=\"a\\\"b\"\r\n\r\n",
         "a\"b"},
        {"NotAPartOfAnotherName",
         "HTTP/1.1 401 X\r\nWWW-Authenticate: Basic xrealm=\"no\", realm=\"yes\"\r\n\r\n", "yes"},
        {"OnlyInItsOwnHeader", "HTTP/1.1 401 X\r\nX-Note: realm=\"no\"\r\n\r\n", ""},
        {"NoChallenge", "HTTP/1.1 401 X\r\n\r\n", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HeaderFields::Realm(row.head), row.realm);
    }
}

TEST(HttpExchange, BodyFramingOfTheHead) {
    const auto f = [](const std::string& lines) {
        return HttpExchange::BodyFraming("HTTP/1.1 200 OK\r\n" + lines + "\r\n");
    };
    EXPECT_TRUE(f("Content-Length: 5\r\n").hasLength);
    EXPECT_EQ(f("Content-Length: 5\r\n").length, 5);
    EXPECT_FALSE(f("").hasLength);
    EXPECT_TRUE(f("Transfer-Encoding: chunked\r\nContent-Length: 5\r\n").chunked);
    EXPECT_FALSE(f("Transfer-Encoding: chunked\r\nContent-Length: 5\r\n").hasLength);
    EXPECT_FALSE(f("Content-Length: 5\r\nContent-Length: 5\r\n").invalid);
    EXPECT_TRUE(f("Content-Length: 5\r\nContent-Length: 6\r\n").invalid);
    EXPECT_TRUE(f("Content-Length: -5\r\n").invalid);
}

TEST(HttpExchange, ATimeOutOfZeroOrLessIsTenSeconds) {
    EXPECT_EQ(HttpExchange::TimeOutPeriod(0), 10000);
    EXPECT_EQ(HttpExchange::TimeOutPeriod(-5), 10000);
    EXPECT_EQ(HttpExchange::TimeOutPeriod(250), 250);
}

// The connect step of each client that keeps the URL's port in TruePort: an
// https URL without a port is connected at 443 and shows it there; a written
// port stays; http and a start through a proxy leave 0.
struct PortRow {
    const char* name;
    std::string url;
    bool proxy;
    int truePort;
    // The port connected to; 0 stands for the proxy's.
    int port;
};

template <typename Client, typename Start> void expectPorts(Client& client, const Start& start) {
    const bm::test::RefusingPort proxy;
    const int proxyPort = proxy.port();
    const PortRow rows[] = {
        {"HttpsWithoutAPort", "https://127.0.0.1/x", false, 443, 443},
        {"HttpsWithAPort", "https://127.0.0.1:8443/x", false, 8443, 8443},
        {"HttpWithoutAPort", "http://127.0.0.1/x", false, 0, 80},
        {"HttpsThroughAProxy", "https://127.0.0.1/x", true, 0, 0},
    };
    for (const PortRow& row : rows) {
        SCOPED_TRACE(row.name);
        client.MP_Initialize();
        start(row.url, row.proxy ? "127.0.0.1" : "", row.proxy ? proxyPort : 0);
        EXPECT_EQ(client.TruePort, row.truePort);
        EXPECT_EQ(client.Port, row.port == 0 ? proxyPort : row.port);
        client.MP_Initialize();
    }
}

TEST(HttpExchange, ADirectHttpsStartWithoutAPortKeeps443InTruePort) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const rt::FolderItem folder(dir.path().toStdString());
    {
        SCOPED_TRACE("DownloadSocket");
        DownloadSocket c;
        expectPorts(c, [&](const std::string& url, const std::string& proxy, int port) {
            c.MP_DownloadStart(url, folder, proxy, port, "");
        });
    }
    {
        SCOPED_TRACE("InfoDownloadSocket");
        InfoDownloadSocket c;
        expectPorts(c, [&](const std::string& url, const std::string& proxy, int port) {
            c.MP_DownloadStart(url, folder, proxy, port, "");
        });
    }
    {
        SCOPED_TRACE("SpeedDownloadSocket");
        SpeedDownloadSocket c;
        expectPorts(c, [&](const std::string& url, const std::string& proxy, int port) {
            c.MP_DownloadStart(url, folder, proxy, port, "", "segment0");
        });
    }
    {
        SCOPED_TRACE("CookieSocket");
        CookieSocket c;
        expectPorts(c, [&](const std::string& url, const std::string& proxy, int port) {
            c.MP_DownloadStart(url, proxy, port, "");
        });
    }
}

} // namespace
