// The whole-page client against the scripted server: redirects and meta
// refreshes inside one fetch, the request it writes, its failures, and an
// https page through a real proxy's tunnel.
#include "net/myHttpSocket.h"
#include "net/DownloadErrors.h"
#include "runtime/SSLSocket.h"
#include "support/InterimAnswers.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/TestCertificates.h"
#include "support/TinyproxyServer.h"

#include "PageRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using bm::test::PageRecorder;
using bm::test::ScriptedServer;
using bm::test::ServerCase;

ServerCase httpReply(std::string name, std::vector<std::string> chunks, int delayMs = 0) {
    ServerCase c;
    c.name = std::move(name);
    c.reply = std::move(chunks);
    c.chunkDelayMs = delayMs;
    return c;
}

std::string httpOk(const std::string& body, const std::string& headers = "") {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers +
           "\r\n" + body;
}

bool has(const std::string& request, const std::string& line) {
    return request.find("\r\n" + line + "\r\n") != std::string::npos;
}

class PageClient : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new ScriptedServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(server_->port(), 0);
        server_->clear();
        pref_->ExTimeOut = 30;
    }

    static ScriptedServer& server() { return *server_; }
    static std::string hostPort() { return "127.0.0.1:" + std::to_string(server_->port()); }
    static std::string url(const std::string& path) { return "http://" + hostPort() + path; }

    static ScriptedServer* server_;
    bm::test::ScopedPref pref_;
    myHttpSocket sock;
    PageRecorder rec{sock};
};

ScriptedServer* PageClient::server_ = nullptr;

TEST_F(PageClient, FollowsAMetaRefreshAndARedirectAndDeliversTheWholeBody) {
    const std::string refreshPage =
        "<html><head><meta http-equiv=\"Refresh\" content=\"0; URL=" + url("/b") +
        "\"></head><body>wait</body></html>";
    server().enqueue(httpReply("refresh", {httpOk(refreshPage)}));
    // A redirect with a body of its own: its length must not be taken for
    // the length of the page it leads to.
    server().enqueue(
        httpReply("redirect", {"HTTP/1.0 302 Found\r\nLocation: /c\r\n"
                               "Set-Cookie: sid=1; path=/\r\nContent-Length: 5\r\n\r\nmoved"}));
    std::string page(40000, 'p');
    page += "</html>";
    server().enqueue(httpReply("page without length",
                               {"HTTP/1.0 200 OK\r\nSet-Cookie: last=9; path=/\r\n\r\n<html>",
                                page.substr(0, 20000), page.substr(20000)},
                               60));

    sock.meso_HttpGet(url("/a"), 0, "");
    ASSERT_TRUE(rec.waitEnd());
    ASSERT_EQ(rec.code, -1) << rec.text;
    EXPECT_EQ(rec.body, "<html>" + page);
    EXPECT_EQ(rec.url, url("/c"));
    EXPECT_EQ(rec.cookies, "last=9; ");
    EXPECT_EQ(rec.setCookieAtEnd, (std::vector<std::string>{"sid=1; path=/", "last=9; path=/"}));

    const std::vector<std::string> requests = server().requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[0].starts_with("GET /a HTTP/1.0\r\nHost: " + hostPort() + "\r\n"));
    EXPECT_TRUE(requests[1].starts_with("GET /b HTTP/1.0\r\n"));
    EXPECT_TRUE(requests[2].starts_with("GET /c HTTP/1.0\r\n"));
    EXPECT_TRUE(has(requests[2], "Referer: " + url("/b")));
    EXPECT_TRUE(has(requests[2], "Cookie: sid=1; "));
    // The fetch is over: the client is idle again.
    EXPECT_FALSE(sock.Busy());
    EXPECT_TRUE(sock.GetURL.empty());
    EXPECT_TRUE(sock.SetCookie.empty());
}

TEST_F(PageClient, BytesPastTheAnnouncedLengthAreNoPartOfThePage) {
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n";
    for (const std::vector<std::string>& reads :
         {std::vector<std::string>{head + "helloEXTRA-BYTES"},
          std::vector<std::string>{head + "hel", "loEXTRA-BYTES"}}) {
        SCOPED_TRACE(reads.size());
        server().clear();
        rec.ended = false;
        rec.code = -1;
        rec.body.clear();
        ServerCase c = httpReply("extra", reads, 30);
        c.keepOpen = true;
        server().enqueue(c);
        sock.meso_HttpGet(url("/extra"), 0, "");
        ASSERT_TRUE(rec.waitEnd());
        ASSERT_EQ(rec.code, -1) << rec.text;
        EXPECT_EQ(rec.body, "hello");
    }
}

TEST_F(PageClient, InterimAnswersBeforeTheFinalOneArePassedOver) {
    const std::string& interim = bm::test::kInterimAnswers;
    const std::string page = httpOk("hello");
    for (const std::vector<std::string>& reads :
         {std::vector<std::string>{interim + page}, std::vector<std::string>{interim, page}}) {
        SCOPED_TRACE(reads.size());
        server().clear();
        rec.ended = false;
        rec.code = -1;
        rec.body.clear();
        server().enqueue(httpReply("interim", reads, 30));
        sock.meso_HttpGet(url("/interim"), 0, "");
        ASSERT_TRUE(rec.waitEnd());
        ASSERT_EQ(rec.code, -1) << rec.text;
        EXPECT_EQ(rec.body, "hello");
    }
}

// A port a browser refuses (past the last, not a number, 0) makes the URL
// unusable: never the scheme's own port nor some other one.
TEST_F(PageClient, APortThatIsNoPortIsRefused) {
    for (const std::string url :
         {"http://127.0.0.1:99999999999/x", "http://127.0.0.1:1e400/x", "http://127.0.0.1:abc/x",
          "http://127.0.0.1:8080x/x", "http://127.0.0.1:0/x", "https://127.0.0.1:abc/x",
          "http://127.0.0.1:18446744073709603219/x"}) {
        SCOPED_TRACE(url);
        rec.ended = false;
        rec.code = -1;
        sock.meso_HttpGet(url, 0, "");
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_EQ(rec.code, 2);
        EXPECT_FALSE(sock.Busy());
    }
    EXPECT_TRUE(server().requests().empty());
}

TEST_F(PageClient, WritesAnHttp10GetWithItsHeaderLinesInOrder) {
    pref_->URLEncodeCheck = 0;
    for (const int refererCheck : {0, 1}) {
        SCOPED_TRACE(refererCheck);
        server().clear();
        rec.ended = false;
        pref_->RefererCheck = refererCheck;
        const std::string referer = refererCheck == 0 ? "Referer: http://r/\r\n" : "";
        ServerCase c = httpReply("request form", {httpOk("x")});
        c.expectRequest = "GET /p?q=1 HTTP/1.0\r\nHost: " + hostPort() +
                          "\r\nUser-Agent: UA/1\r\nAccept-Language: ja,en-us\r\n" + referer +
                          "Cookie: a=1; b=2; c=3;x=y; \r\nAuthorization: Basic dTpw\r\n\r\n";
        server().enqueue(c);
        sock.UserAgent = "UA/1";
        sock.Referer = "http://r/";
        sock.SetCookie = {"a=1; path=/", "b=2", "c=3;x=y"};
        sock.AuthorizationID = "u";
        sock.AuthorizationPass = "p";
        sock.AuthorizationOption = 1;
        sock.meso_HttpGet(url("/p?q=1"), 0, "");
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_EQ(server().requests().size(), 1u);
    }
}

TEST_F(PageClient, CredentialsInTheURLGoAsAuthorizationAndNeverToAnotherSite) {
    ScriptedServer other;
    ASSERT_NE(other.port(), 0);
    const std::string elsewhere = "http://127.0.0.1:" + std::to_string(other.port()) + "/y";
    server().enqueue(httpReply("to another site", {"HTTP/1.0 302 Found\r\nLocation: " + elsewhere +
                                                   "\r\nContent-Length: 0\r\n\r\n"}));
    other.enqueue(httpReply("other site", {httpOk("there")}));
    sock.SetCookie = {"own=1"};
    sock.meso_HttpGet("http://user:pw@" + hostPort() + "/x", 0, "");
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.body, "there");

    const std::vector<std::string> first = server().requests();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].starts_with("GET /x HTTP/1.0\r\nHost: " + hostPort() + "\r\n"));
    EXPECT_TRUE(has(first[0], "Authorization: Basic dXNlcjpwdw=="));
    EXPECT_TRUE(has(first[0], "Cookie: own=1; "));
    const std::vector<std::string> second = other.requests();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].find("Authorization"), std::string::npos);
    EXPECT_EQ(second[0].find("Cookie"), std::string::npos);
    EXPECT_EQ(second[0].find("pw"), std::string::npos);
    EXPECT_TRUE(has(second[0], "Referer: " + url("/x")));
}

TEST_F(PageClient, A401IsAnsweredOnceWithTheCredentialsAndASecondIsError14) {
    const std::string challenge =
        "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic\r\nContent-Length: 0\r\n\r\n";
    for (const bool admitted : {true, false}) {
        SCOPED_TRACE(admitted);
        server().clear();
        rec.ended = false;
        rec.events.clear();
        server().enqueue(httpReply("challenge", {challenge}));
        server().enqueue(httpReply("second", {admitted ? httpOk("inside") : challenge}));
        sock.AuthorizationID = "u";
        sock.AuthorizationPass = "p";
        sock.AuthorizationOption = 0;
        sock.meso_HttpGet(url("/auth"), 0, "");
        ASSERT_TRUE(rec.waitEnd());
        const std::vector<std::string> requests = server().requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].find("Authorization"), std::string::npos);
        EXPECT_TRUE(has(requests[1], "Authorization: Basic dTpw"));
        if (admitted) {
            EXPECT_EQ(rec.body, "inside");
        } else {
            EXPECT_EQ(rec.code, DownloadErrors::AuthorizationFailed);
            EXPECT_EQ(rec.text, "401 Unauthorized");
        }
    }
}

TEST_F(PageClient, SixRedirectsAreFollowedAndTheSeventhIsError16) {
    ServerCase loop =
        httpReply("loop", {"HTTP/1.0 302 Found\r\nLocation: /r\r\nContent-Length: 0\r\n\r\n"});
    server().setDefaultCase(loop);
    sock.meso_HttpGet(url("/r"), 0, "");
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.code, DownloadErrors::TooManyRedirects);
    EXPECT_EQ(rec.text, "Redirect over count");
    EXPECT_EQ(server().requests().size(), 7u);
}

TEST_F(PageClient, APageThatKeepsRefreshingToAnotherEndsWithError16) {
    const auto refreshTo = [](const std::string& target) {
        return httpOk("<meta http-equiv=\"refresh\" content=\"0;url=" + target + "\">");
    };
    for (int i = 0; i < 8; ++i)
        server().enqueue(httpReply("ping-pong", {refreshTo(url(i % 2 ? "/p" : "/q"))}));
    sock.meso_HttpGet(url("/p"), 0, "");
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.code, DownloadErrors::TooManyRedirects);
    EXPECT_EQ(server().requests().size(),
              static_cast<std::size_t>(myHttpSocket::kRefreshLimit + 1));
}

// A page over the limit is cut at the limit itself, however the server's
// pieces fall, so the same page gives the same text every time; one at the
// limit is whole. The client tells which it delivered.
TEST_F(PageClient, APageOverTheLimitIsCutAtTheLimitWhateverThePieces) {
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";
    std::string body;
    for (int i = 0; body.size() < 400000; ++i)
        body += "<a href=\"/p" + std::to_string(i) + ".html\">" + std::to_string(i) + "</a>\n";
    const std::string answer = head + body;
    const std::string cut =
        answer.substr(head.size(), myHttpSocket::kMaxResponseBytes - head.size());
    const struct {
        const char* name;
        std::string answer;
        std::size_t piece;
        std::string body;
        bool cut;
    } rows[] = {
        {"one piece", answer, answer.size(), cut, true},
        {"pieces of 1000", answer, 1000, cut, true},
        {"pieces of 4099", answer, 4099, cut, true},
        {"pieces of 65536", answer, 65536, cut, true},
        {"pieces of 150001", answer, 150001, cut, true},
        {"at the limit", answer.substr(0, myHttpSocket::kMaxResponseBytes), 7000, cut, false},
        {"with a length",
         "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
         3001,
         body.substr(0, myHttpSocket::kMaxResponseBytes -
                            (std::string("HTTP/1.0 200 OK\r\nContent-Length: \r\n\r\n").size() +
                             std::to_string(body.size()).size())),
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server().clear();
        std::vector<std::string> chunks;
        for (std::size_t at = 0; at < row.answer.size(); at += row.piece)
            chunks.push_back(row.answer.substr(at, row.piece));
        server().enqueue(httpReply(row.name, chunks, 1));
        myHttpSocket client;
        PageRecorder pageRec{client};
        bool cutSeen = false;
        client.URLkanryou = [&](const std::string& b, const std::string&, const std::string&) {
            cutSeen = client.PageCut;
            pageRec.body = b;
            pageRec.ended = true;
        };
        client.meso_HttpGet(url("/long"), 0, "");
        ASSERT_TRUE(pageRec.waitEnd());
        ASSERT_EQ(pageRec.code, -1) << pageRec.text;
        EXPECT_EQ(pageRec.body.size(), row.body.size());
        EXPECT_TRUE(pageRec.body == row.body);
        EXPECT_EQ(cutSeen, row.cut);
    }
}

TEST_F(PageClient, APageLongerThanTheLimitIsDeliveredCutThere) {
    const std::string body(1000000, 'z');
    std::vector<std::string> chunks{"HTTP/1.0 200 OK\r\nContent-Length: 1000000\r\n\r\n"};
    for (std::size_t at = 0; at < body.size(); at += 100000)
        chunks.push_back(body.substr(at, 100000));
    server().enqueue(httpReply("long page", chunks, 20));
    sock.meso_HttpGet(url("/long"), 0, "");
    ASSERT_TRUE(rec.waitEnd());
    ASSERT_EQ(rec.code, -1) << rec.text;
    EXPECT_LT(rec.body.size(), body.size());
    EXPECT_GT(rec.body.size(), myHttpSocket::kMaxResponseBytes - 100);
}

TEST_F(PageClient, ThePageClientTimesOutOnItsOwn) {
    pref_->ExTimeOut = 0;
    ServerCase quiet;
    quiet.name = "never answers";
    quiet.idle = true;
    server().enqueue(quiet);
    sock.meso_HttpGet(url("/quiet"), 0, "");
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.code, DownloadErrors::TimeOut);
    EXPECT_EQ(rec.text, "TimeOut");
    EXPECT_EQ(rec.failedURL, url("/quiet"));
    EXPECT_EQ(sock.TimeOutTimer.Mode(), rt::Timer::ModeOff);
}

struct FailCase {
    const char* name;
    std::vector<std::string> reply;
    int redirectKinsi;
    int code;
    const char* text;
    bool closeBeforeLength = false;
};
void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.name;
}

const FailCase kFailures[] = {
    {"NotFound", {"HTTP/1.0 404 Not Found\r\nContent-Length: 3\r\n\r\nabc"}, 0, 5, "404 Not Found"},
    {"ServerError",
     {"HTTP/1.1 500 Oops\r\nContent-Length: 0\r\n\r\n"},
     0,
     5,
     "500 Internal Server Error"},
    {"NotHTTP", {"<html>hello</html>"}, 0, 5, "Unknown Error"},
    {"RedirectWithoutLocation",
     {"HTTP/1.0 302 Found\r\nContent-Length: 0\r\n\r\n"},
     0,
     2,
     "RedirectError"},
    {"RedirectRefused",
     {"HTTP/1.0 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n"},
     1,
     13,
     "RedirectError"},
    {"Status305InTheFirstRead", {"HTTP/1.0 305 Use Proxy\r\nContent-Length: 0\r\n\r\n"}, 0, 5, ""},
    {"UnauthorizedWithoutPassword",
     {"HTTP/1.0 401 Unauthorized\r\nContent-Length: 0\r\n\r\n"},
     0,
     14,
     "401 Unauthorized"},
    {"ClosedBeforeTheAnnouncedLength",
     {"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nshort"},
     0,
     17,
     "Unknown Error",
     true},
    // Where the page ends cannot be known, or the status is no three digits.
    {"TwoDifferentLengths",
     {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd"},
     0,
     5,
     "Unknown Error"},
    {"NegativeLength", {"HTTP/1.0 200 OK\r\nContent-Length: -3\r\n\r\nabc"}, 0, 5, "Unknown Error"},
    {"StatusNotThreeDigits", {"HTTP/1.0 9e9 OK\r\nContent-Length: 3\r\n\r\nabc"}, 0, 5, ""},
};

class PageClientFailure : public PageClient, public ::testing::WithParamInterface<FailCase> {};

TEST_P(PageClientFailure, EndsWithItsCodeAndText) {
    const FailCase& c = GetParam();
    server().enqueue(httpReply(c.name, c.reply));
    sock.RedirectKinsi = c.redirectKinsi;
    sock.meso_HttpGet(url("/fail"), 0, "");
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.code, c.code);
    EXPECT_EQ(rec.text, c.text);
    EXPECT_EQ(rec.failedURL, url("/fail"));
    if (c.closeBeforeLength) {
        // The server's close is told first, then the failure.
        const auto error = std::find(rec.events.begin(), rec.events.end(), "Error");
        EXPECT_LT(error - rec.events.begin(), static_cast<long>(rec.events.size()) - 1);
    }
    EXPECT_FALSE(sock.Busy());
}

INSTANTIATE_TEST_SUITE_P(Failures, PageClientFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PageClientTunnel, AnHttpsPageThroughAProxyGoesThroughConnect) {
    bm::test::ScopedPref pref;
    pref->ExTimeOut = 30;
    bm::test::TestCertificates certs;
    ASSERT_TRUE(certs.ok()) << certs.error();
    ScriptedServer tls(certs.serverPem(), certs.serverKey());
    ASSERT_NE(tls.port(), 0);
    bm::test::TinyproxyServer proxy(bm::test::TinyproxyOptions{{tls.port()}});
    ASSERT_TRUE(proxy.ok()) << proxy.error();
    ASSERT_TRUE(rt::SSLSocket::AddTrustedCA(certs.caPem()));

    tls.enqueue(httpReply("secret page", {httpOk("over tls")}));
    myHttpSocket sock;
    PageRecorder rec{sock};
    sock.SetCookie = {"s=1"};
    const std::string origin = "127.0.0.1:" + std::to_string(tls.port());
    sock.meso_HttpGet("https://" + origin + "/secret", proxy.port(), "127.0.0.1");
    const bool ended = rec.waitEnd();
    rt::SSLSocket::ResetTrustedCAs();
    ASSERT_TRUE(ended);
    EXPECT_EQ(rec.body, "over tls") << rec.text;
    ASSERT_TRUE(proxy.waitForRequests(1));
    EXPECT_EQ(proxy.requests(), (std::vector<std::string>{"CONNECT " + origin + " HTTP/1.1"}));
    const std::vector<std::string> requests = tls.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].starts_with("GET /secret HTTP/1.0\r\nHost: " + origin + "\r\n"));
    EXPECT_TRUE(has(requests[0], "Cookie: s=1; "));
}

} // namespace
