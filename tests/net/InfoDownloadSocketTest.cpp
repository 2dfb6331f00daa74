// The probe against the scripted server: its requests, its report of an
// answer, its page-source mode, redirects, retries and refusals.
#include "net/InfoDownloadSocket.h"
#include "net/DownloadErrors.h"
#include "net/EngineHooks.h"
#include "runtime/FolderItem.h"
#include "support/InterimAnswers.h"
#include "support/NginxServer.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"
#include "support/TinyproxyServer.h"

#include "ProbeRecorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using bm::test::ProbeRecorder;
using bm::test::ScriptedServer;
using bm::test::ServerCase;
using bm::test::spinUntil;

std::string infoOk(const std::string& body, const std::string& headers = "") {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers +
           "\r\n" + body;
}

std::string infoRedirect(const std::string& location, const std::string& headers = "") {
    return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\n" + headers +
           "Content-Length: 0\r\n\r\n";
}

ServerCase infoReply(std::string name, std::vector<std::string> chunks, int delayMs = 0) {
    ServerCase c;
    c.name = std::move(name);
    c.reply = std::move(chunks);
    c.chunkDelayMs = delayMs;
    return c;
}

const std::string kChunkedPage = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                 "4\r\nabcd\r\n5\r\nefghi\r\n0\r\n\r\n";

class InfoDownloadSocketScripted : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new ScriptedServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(server_->port(), 0);
        server_->clear();
        sock.MP_Initialize();
    }
    void TearDown() override { EngineHooks::SetFileTypeDetector(nullptr); }

    static ScriptedServer& server() { return *server_; }
    static std::string hostPort() { return "127.0.0.1:" + std::to_string(server_->port()); }
    static std::string url(const std::string& path) { return "http://" + hostPort() + path; }
    void start(const std::string& u) { sock.MP_DownloadStart(u, {}, "", 0, ""); }
    void again() {
        server().clear();
        sock.MP_Initialize();
        rec.events.clear();
        rec.info = rec.ended = false;
        rec.soce.clear();
        rec.code = -1;
    }

    static ScriptedServer* server_;
    bm::test::ScopedPref pref_;
    InfoDownloadSocket sock;
    ProbeRecorder rec{sock};
};

ScriptedServer* InfoDownloadSocketScripted::server_ = nullptr;

// --- Requests ---------------------------------------------------------------

struct RequestCase {
    const char* name;
    void (*setUp)(InfoDownloadSocket&);
    // With "HOST" standing for 127.0.0.1:<port>.
    std::string expected;
};
void PrintTo(const RequestCase& c, std::ostream* os) {
    *os << c.name;
}

const RequestCase kRequests[] = {
    {"PlainHttp10", [](InfoDownloadSocket&) {},
     "GET /d/a.zip HTTP/1.0\r\nHost: HOST\r\nAccept-Language: ja,en-us\r\n\r\n"},
    {"Http11WithRangeFromZero",
     [](InfoDownloadSocket& s) {
         s.HTTP11Check = true;
         s.HTTP11ZeroResume = true;
     },
     "GET /d/a.zip HTTP/1.1\r\nRange: bytes=0-\r\nConnection: Close\r\nHost: HOST\r\n"
     "Accept-Language: ja,en-us\r\n\r\n"},
    {"HeadHttp10", [](InfoDownloadSocket& s) { s.HeaderCheck = true; },
     "HEAD /d/a.zip HTTP/1.0\r\nHost: HOST\r\nAccept-Language: ja,en-us\r\n\r\n"},
    {"ResumeIsHttp11WithoutConnection",
     [](InfoDownloadSocket& s) {
         s.ResumeCheck = true;
         s.ResumeFileSize = 10240;
         s.HeaderCheck = true;
     },
     "GET /d/a.zip HTTP/1.1\r\nRange: bytes=10240-\r\nHost: HOST\r\n"
     "Accept-Language: ja,en-us\r\n\r\n"},
    {"PostCountsBodyBytes", [](InfoDownloadSocket& s) { s.FormSendText = "a=1&b=%E3%81%82"; },
     "POST /d/a.zip HTTP/1.0\r\nHost: HOST\r\nAccept-Language: ja,en-us\r\n"
     "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 15\r\n\r\n"
     "a=1&b=%E3%81%82"},
    {"FormGoesAlongWithHead",
     [](InfoDownloadSocket& s) {
         s.HeaderCheck = true;
         s.FormSendText = "x=1";
     },
     "HEAD /d/a.zip HTTP/1.0\r\nHost: HOST\r\nAccept-Language: ja,en-us\r\n"
     "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\nx=1"},
    {"CookiesCutAtTheirAttributes",
     [](InfoDownloadSocket& s) {
         s.SetCookie = {"a=1", "b=2; path=/", "c=3;path=/"};
     },
     "GET /d/a.zip HTTP/1.0\r\nHost: HOST\r\nAccept-Language: ja,en-us\r\n"
     "Cookie: a=1; b=2; c=3;path=/; \r\n\r\n"},
    {"CustomSetWithEverySlotOff",
     [](InfoDownloadSocket& s) {
         s.CustomHeaderCheck = true;
         s.UserAgent = "UA/1";
         s.Referer = "http://r.test/";
     },
     "GET /d/a.zip HTTP/1.0\r\nHost: HOST\r\n\r\n"},
    {"AgentAndReferer",
     [](InfoDownloadSocket& s) {
         s.UserAgent = "UA/1\r\nX-Injected: 1";
         s.Referer = "http://r.test/";
     },
     "GET /d/a.zip HTTP/1.0\r\nHost: HOST\r\nUser-Agent: UA/1X-Injected: 1\r\n"
     "Accept-Language: ja,en-us\r\nReferer: http://r.test/\r\n\r\n"},
};

class InfoDownloadSocketRequest : public InfoDownloadSocketScripted,
                                  public ::testing::WithParamInterface<RequestCase> {};

TEST_P(InfoDownloadSocketRequest, IsWrittenExactly) {
    const RequestCase& c = GetParam();
    server().enqueue(infoReply(c.name, {infoOk("x")}));
    c.setUp(sock);
    sock.MP_DownloadStart(url("/d/a.zip"), {}, "", 0, sock.Referer);
    ASSERT_TRUE(rec.waitEnd());
    ASSERT_EQ(server().requests().size(), 1u);
    std::string expected = c.expected;
    expected.replace(expected.find("HOST"), 4, hostPort());
    EXPECT_EQ(server().requests()[0], expected);
    ASSERT_EQ(rec.gets.size(), 1u);
    EXPECT_EQ(rec.gets[0], expected);
    EXPECT_TRUE(sock.FormSendText.empty());
}

INSTANTIATE_TEST_SUITE_P(Forms, InfoDownloadSocketRequest, ::testing::ValuesIn(kRequests),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InfoDownloadSocketScripted, CredentialsGoToTheServerButNotIntoGet) {
    server().enqueue(infoReply("file", {infoOk("x")}));
    start("http://user:pa%3Ass@" + hostPort() + "/p/a@b.zip");
    ASSERT_TRUE(rec.waitEnd());
    ASSERT_EQ(server().requests().size(), 1u);
    const std::string r = server().requests()[0];
    EXPECT_TRUE(r.starts_with("GET /p/a@b.zip HTTP/1.0\r\n")) << r;
    EXPECT_EQ(rec.infoName, "a@b.zip");
    EXPECT_NE(r.find("\r\nAuthorization: Basic dXNlcjpwYTpzcw==\r\n"), std::string::npos) << r;
    ASSERT_EQ(rec.gets.size(), 1u);
    EXPECT_EQ(rec.gets[0].find("dXNlcjpwYTpzcw=="), std::string::npos);
    EXPECT_NE(rec.gets[0].find("Authorization: Basic ****"), std::string::npos);
    EXPECT_EQ(sock.AuthorizationOption, 0) << "reset after the fetch";
}

struct UrlCase {
    const char* name;
    std::string url;
    std::string proxy;
    int proxyPort;
    int code;
};
void PrintTo(const UrlCase& c, std::ostream* os) {
    *os << c.name;
}

const UrlCase kBadUrls[] = {
    {"OtherScheme", "ftp://127.0.0.1/a.zip", "", 0, DownloadErrors::BadURL},
    {"NothingAfterTheHost", "http://127.0.0.1", "", 0, DownloadErrors::BadURL},
    {"ProxyWithoutPort", "http://127.0.0.1/a", "127.0.0.1", 0, DownloadErrors::ProxyHalfGiven},
    {"PortWithoutProxy", "http://127.0.0.1/a", "", 8080, DownloadErrors::ProxyHalfGiven},
    // The scheme is looked at before the proxy.
    {"OtherSchemeWithAProxyHostAlone", "ftp://127.0.0.1/x", "127.0.0.1", 0, DownloadErrors::BadURL},
    {"OtherSchemeWithAProxyPortAlone", "ftp://127.0.0.1/x", "", 8080, DownloadErrors::BadURL},
};

class InfoDownloadSocketBadUrl : public InfoDownloadSocketScripted,
                                 public ::testing::WithParamInterface<UrlCase> {};

TEST_P(InfoDownloadSocketBadUrl, EndsAtOnceWithSoceFirst) {
    const UrlCase& c = GetParam();
    sock.MP_DownloadStart(c.url, {}, c.proxy, c.proxyPort, "");
    EXPECT_EQ(rec.events,
              (std::vector<std::string>{"Soce", "DownloadError " + std::to_string(c.code)}));
    EXPECT_EQ(rec.errorUrl, c.url);
    EXPECT_EQ(sock.ORiginalURL, c.url);
}

INSTANTIATE_TEST_SUITE_P(Urls, InfoDownloadSocketBadUrl, ::testing::ValuesIn(kBadUrls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InfoDownloadSocketScripted, ProxyGetsTheWholeUrlAndTheOriginInTheHostLine) {
    server().enqueue(infoReply("proxy", {infoOk("x")}));
    sock.MP_DownloadStart("HTTP://origin.test:8080/a.zip?x=1", {}, "127.0.0.1", server().port(),
                          "");
    ASSERT_TRUE(rec.waitEnd());
    ASSERT_EQ(server().requests().size(), 1u);
    EXPECT_TRUE(server().requests()[0].starts_with(
        "GET HTTP://origin.test:8080/a.zip?x=1 HTTP/1.0\r\nHost: origin.test:8080\r\n"))
        << server().requests()[0];
}

// --- The report of an answer ------------------------------------------------

TEST_F(InfoDownloadSocketScripted, ReportsTheHeadThenEndsWithError) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 123456\r\n"
                             "Last-Modified: Sat, 05 Jan 2008 10:20:30 GMT\r\n"
                             "Content-Disposition: attachment; filename=\"report 1.pdf\"\r\n"
                             "Set-Cookie: a=1; path=/\r\nset-cookie: b=2\r\n\r\n";
    ServerCase c = infoReply("head", {head + "partial body"});
    c.keepOpen = true;
    server().enqueue(c);
    start(url("/get.cgi?id=3"));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"Connected", "DownloadInfo", "Error"}));
    EXPECT_EQ(rec.infoSize, 123456);
    EXPECT_EQ(rec.infoName, "report 1.pdf");
    EXPECT_EQ(rec.infoMinor, 1);
    EXPECT_EQ(rec.infoUrl, url("/get.cgi?id=3"));
    EXPECT_EQ(rec.infoHeader, head + "partial body");
    ASSERT_TRUE(rec.infoModified.has_value());
    EXPECT_EQ(rec.infoModified->toSecsSinceEpoch(), 1199528430);
    EXPECT_EQ(rec.newCookie, "b=2");
    EXPECT_FALSE(sock.p_ActiveCheck) << "reset once the connection ended";
}

struct InfoStatusCase {
    const char* name;
    std::string reply;
    int code;
    const char* reason;
};
void PrintTo(const InfoStatusCase& c, std::ostream* os) {
    *os << c.name;
}

std::string infoStatus(const std::string& line) {
    return "HTTP/1.1 " + line + "\r\nContent-Length: 5\r\n\r\nerror";
}

const InfoStatusCase kInfoStatuses[] = {
    {"BadRequest", infoStatus("400 Bad Request"), DownloadErrors::Status400, "400 Bad Request"},
    {"Forbidden", infoStatus("403 Forbidden"), DownloadErrors::Status403, "403 Forbidden"},
    {"NotFound", infoStatus("404 Not Found"), DownloadErrors::Status404, "404 Not Found"},
    {"RangeNotSatisfiable", infoStatus("416 Nope"), DownloadErrors::SameNameOrRange,
     "416 Requested Range Not Satisfiable"},
    {"ServerError", infoStatus("500 Internal Server Error"), DownloadErrors::BadStatus,
     "500 Internal Server Error"},
    // A status without a reason text of its own is named by its number, an
    // answer whose head cannot be used by that: no failure goes unnamed.
    {"TooManyRequests", infoStatus("429 Too Many Requests"), DownloadErrors::BadStatus, "429"},
    {"NoContent", infoStatus("204 No Content"), DownloadErrors::BadStatus, "204"},
    {"NoNumber", "HTTP/1.1 abc\r\n\r\n", DownloadErrors::BadStatus, "ヘッダ Error"},
    {"NotHttp", "<html>no</html>\r\n\r\n", DownloadErrors::BadStatus, "ヘッダ Error"},
    {"RedirectWithoutLocation", "HTTP/1.1 302 Found\r\nContent-Location: /x\r\n\r\n",
     DownloadErrors::BadURL, ""},
    {"RedirectToNowhere", "HTTP/1.1 301 Moved\r\nLocation: \r\n\r\n", DownloadErrors::BadURL, ""},
    {"ChallengeWithoutPassword", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n",
     DownloadErrors::AuthorizationFailed, ""},
    {"StatusNotThreeDigits", "HTTP/1.1 9e9 OK\r\nContent-Length: 0\r\n\r\n",
     DownloadErrors::BadStatus, "ヘッダ Error"},
    {"TwoDifferentLengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n",
     DownloadErrors::BadStatus, "ヘッダ Error"},
    {"NegativeLength", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", DownloadErrors::BadStatus,
     "ヘッダ Error"},
};

class InfoDownloadSocketStatus : public InfoDownloadSocketScripted,
                                 public ::testing::WithParamInterface<InfoStatusCase> {};

TEST_P(InfoDownloadSocketStatus, GivesItsCodeReasonAndHeaderText) {
    const InfoStatusCase& c = GetParam();
    server().enqueue(infoReply(c.name, {c.reply}));
    start(url("/s/file.bin"));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events.back(), "DownloadError " + std::to_string(c.code));
    EXPECT_EQ(rec.reason, c.reason);
    EXPECT_EQ(rec.errorFile, "file.bin");
    EXPECT_EQ(rec.errorUrl, url("/s/file.bin"));
    if (std::string(c.name) != "NotHttp") {
        EXPECT_EQ(rec.errorHeader, c.reply);
    }
    EXPECT_FALSE(rec.info);
}

INSTANTIATE_TEST_SUITE_P(Answers, InfoDownloadSocketStatus, ::testing::ValuesIn(kInfoStatuses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InfoDownloadSocketScripted, SizeLimitKeepsOutAnswersOfThatSizeOrLess) {
    struct Row {
        std::string reply;
        bool refused;
        double size;
    };
    const Row rows[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", true, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\n", false, 1001},
        {"HTTP/1.0 200 OK\r\n\r\nno length", false, -1},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reply);
        again();
        server().enqueue(infoReply("limit", {row.reply}));
        sock.DownloadRestriction = 1000;
        start(url("/l.bin"));
        ASSERT_TRUE(rec.waitEnd());
        if (row.refused) {
            EXPECT_EQ(rec.code, DownloadErrors::SizeRestricted);
        } else {
            EXPECT_TRUE(rec.info);
            EXPECT_EQ(rec.infoSize, row.size);
            EXPECT_EQ(rec.infoMinor, row.reply.starts_with("HTTP/1.1") ? 1 : 0);
        }
    }
}

struct InfoNameCase {
    const char* name;
    const char* path;
    const char* saveAs;
    std::string headers;
    std::string body;
    bool correct;
    bool keep;
    const char* expected;
};
void PrintTo(const InfoNameCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kPng = "\x89PNG\r\n\x1a\n0000";

const InfoNameCase kInfoNames[] = {
    {"NoDotAmongTheLastFive", "/show.cgi?id=3", "", "", kPng, true, false, "show.cgi?id=3.png"},
    {"ExtensionReplaced", "/a.cgi", "", "", kPng, true, false, "a.png"},
    {"ExtensionKept", "/a.cgi", "", "", kPng, true, true, "a.cgi"},
    {"OnlyTheLastExtension", "/a.b.cgi", "", "", kPng, true, false, "a.b.png"},
    {"NoCorrectionAsked", "/a.cgi", "", "", kPng, false, false, "a.cgi"},
    {"TypeWithTheUrlsOwnExtension", "/x.gif", "", "Content-Type: image/jpeg\r\n", "data", true,
     false, "x.gif"},
    {"TypeWhereTheUrlsIsLonger", "/x.jpeg", "", "Content-Type: image/tiff\r\n", "data", true, false,
     "x.tif"},
    // Only a type the type table names gives an extension: the subtype of
    // any other is no extension, and would end up doubled.
    {"TypeOutsideTheTable", "/get", "", "Content-Type: application/octet-stream\r\n", "data", true,
     false, "get"},
    {"SaveAsOfTypeOutsideTheTable", "/get", "x.octet-stream",
     "Content-Type: application/octet-stream\r\n", "data", true, false, "x.octet-stream"},
    {"UnlistedImageType", "/photo", "", "Content-Type: image/png\r\n", "data", true, false,
     "photo"},
    // A disposition that names no file keeps the URL's name.
    {"DispositionWithoutFilename", "/a.zip", "", "Content-Disposition: inline\r\n", "data", false,
     false, "a.zip"},
    {"DispositionClimbingOut", "/a.zip", "",
     "Content-Disposition: attachment; filename=\"../../x.zip\"\r\n", "data", false, false,
     "x.zip"},
    {"SaveAsWinsOverDisposition", "/a.zip", "mine.bin",
     "Content-Disposition: attachment; filename=s.zip\r\n", "data", false, false, "mine.bin"},
    {"SlashGivesIndex", "/dir/", "", "", "data", false, false, "index.html"},
};

class InfoDownloadSocketName : public InfoDownloadSocketScripted,
                               public ::testing::WithParamInterface<InfoNameCase> {};

TEST_P(InfoDownloadSocketName, ComesFromUrlDispositionAndContent) {
    const InfoNameCase& c = GetParam();
    EngineHooks::SetFileTypeDetector([](std::string_view head) {
        return head.starts_with("\x89PNG") ? std::string("png") : std::string();
    });
    server().enqueue(infoReply(c.name, {infoOk(c.body, c.headers)}));
    sock.SaveFileName = c.saveAs;
    sock.KakuchoshiCheck = c.correct;
    sock.KakuchoshiHogo = c.keep;
    start(url(c.path));
    ASSERT_TRUE(rec.waitEnd());
    ASSERT_TRUE(rec.info);
    EXPECT_EQ(rec.infoName, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Names, InfoDownloadSocketName, ::testing::ValuesIn(kInfoNames),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InfoDownloadSocketScripted, GuessedNamesAreCleanedOnlyWhenSwitchedOn) {
    for (const int guess : {1, 0}) {
        again();
        pref_->GuessFileName = guess;
        server().enqueue(infoReply("guess", {infoOk("x")}));
        start(url("/dl.php?file=a.zip"));
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_EQ(rec.infoName, guess == 1 ? "dl.php file a.zip" : "dl.php?file=a.zip");
    }
}

// --- Redirects and the retry ------------------------------------------------

TEST_F(InfoDownloadSocketScripted, RedirectsAreFollowedAndReportedWithTheirTexts) {
    const std::string first = infoRedirect("../b/f.bin", "Set-Cookie: id=1; path=/\r\n");
    server().enqueue(infoReply("redirect", {first}));
    server().enqueue(infoReply("file", {infoOk("x")}));
    sock.SetCookie = {"other=9", "id=0; path=/"};
    start(url("/a/s/p.html"));
    ASSERT_TRUE(rec.waitEnd());
    ASSERT_EQ(server().requests().size(), 2u);
    const std::string second = server().requests()[1];
    EXPECT_TRUE(second.starts_with("GET /a/b/f.bin HTTP/1.0\r\n")) << second;
    // Replaced in place, sent without its attributes.
    EXPECT_NE(second.find("Cookie: other=9; id=1; \r\n"), std::string::npos) << second;
    EXPECT_EQ(rec.infoUrl, url("/a/b/f.bin"));
    EXPECT_EQ(rec.infoName, "f.bin");
    EXPECT_TRUE(rec.infoHeader.starts_with(first + "HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(rec.newCookie, "id=1");
}

TEST_F(InfoDownloadSocketScripted, RedirectToFtpIsReportedWithoutARequest) {
    server().enqueue(infoReply("to ftp", {infoRedirect("ftp://files/pub/x.tar")}));
    start(url("/get"));
    ASSERT_TRUE(spinUntil([&] { return rec.info; }));
    EXPECT_EQ(rec.infoSize, -1);
    EXPECT_EQ(rec.infoName, "x.tar");
    EXPECT_EQ(rec.infoMinor, 0);
    EXPECT_EQ(rec.infoUrl, "ftp://files/pub/x.tar");
    EXPECT_FALSE(rec.infoModified.has_value());
    EXPECT_EQ(server().requests().size(), 1u);
    EXPECT_EQ(sock.ORiginalURL, url("/get"));
    EXPECT_TRUE(sock.p_RedirectSoce.empty()) << "the probe has ended";
}

TEST_F(InfoDownloadSocketScripted, SixRedirectsAreFollowedAndTheSeventhIsError16) {
    for (const int hops : {6, 7}) {
        SCOPED_TRACE(hops);
        again();
        for (int i = 1; i <= hops; ++i)
            server().enqueue(infoReply("hop", {infoRedirect("/hop" + std::to_string(i))}));
        server().enqueue(infoReply("file", {infoOk("done")}));
        start(url("/hop0"));
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_EQ(server().requests().size(), 7u);
        if (hops == 6)
            EXPECT_EQ(rec.infoUrl, url("/hop6"));
        else
            EXPECT_EQ(rec.code, DownloadErrors::TooManyRedirects);
    }
    again();
    sock.RedirectKinsi = 1;
    server().enqueue(infoReply("refused", {infoRedirect("/x")}));
    start(url("/r"));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.code, DownloadErrors::RedirectRefused);
}

TEST_F(InfoDownloadSocketScripted, OneRetryAfter401EvenAcrossARedirect) {
    const std::string challenge = "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n";
    server().enqueue(infoReply("challenge", {challenge}));
    server().enqueue(infoReply("redirect", {infoRedirect("/b")}));
    server().enqueue(infoReply("challenge again", {challenge}));
    sock.AuthorizationID = "user";
    sock.AuthorizationPass = "pass";
    start(url("/a"));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.code, DownloadErrors::AuthorizationFailed);
    const auto requests = server().requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].find("Authorization"), std::string::npos);
    EXPECT_NE(requests[1].find("Authorization: Basic dXNlcjpwYXNz"), std::string::npos);
    EXPECT_NE(requests[2].find("Authorization: Basic dXNlcjpwYXNz"), std::string::npos);
}

TEST_F(InfoDownloadSocketScripted, LocationIsReadFromTheHeadOnly) {
    server().enqueue(
        infoReply("redirect",
                  {"HTTP/1.1 302 Found\r\nlocation: /right\r\nContent-Length: 22\r\n\r\n",
                   "\r\nLOCATION: /evil\r\n\r\n\r\n"},
                  30));
    server().enqueue(infoReply("file", {infoOk("r")}));
    start(url("/start"));
    ASSERT_TRUE(rec.waitEnd());
    ASSERT_EQ(server().requests().size(), 2u);
    EXPECT_TRUE(server().requests()[1].starts_with("GET /right ")) << server().requests()[1];
}

TEST_F(InfoDownloadSocketScripted, RedirectElsewhereLeavesCredentialsAndOwnersCookiesBehind) {
    ScriptedServer other;
    ASSERT_NE(other.port(), 0);
    server().enqueue(infoReply(
        "elsewhere", {infoRedirect("http://127.0.0.1:" + std::to_string(other.port()) + "/f",
                                   "Set-Cookie: r=1; path=/\r\n")}));
    other.enqueue(infoReply("file", {infoOk("f")}));
    sock.AuthorizationOption = 1;
    sock.AuthorizationID = "user";
    sock.AuthorizationPass = "pass";
    sock.SetCookie = {"own=1"};
    start(url("/start"));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_TRUE(rec.info);
    ASSERT_EQ(server().requests().size(), 1u);
    EXPECT_NE(server().requests()[0].find("Authorization: Basic"), std::string::npos);
    EXPECT_NE(server().requests()[0].find("Cookie: own=1; "), std::string::npos);
    ASSERT_EQ(other.requests().size(), 1u);
    const std::string r = other.requests()[0];
    EXPECT_EQ(r.find("Authorization"), std::string::npos) << r;
    // The redirect's own cookie belongs to its host, whatever the port (as
    // browsers keep cookies); the owner's, whose page is not known, stay.
    EXPECT_NE(r.find("Cookie: r=1; \r\n"), std::string::npos) << r;
}

TEST_F(InfoDownloadSocketScripted, HttpsToHttpNeverCarriesCredentials) {
    bm::test::TestCertificates certs;
    ASSERT_TRUE(certs.ok()) << certs.error();
    ASSERT_TRUE(rt::SSLSocket::AddTrustedCA(certs.caPem()));
    {
        ScriptedServer secure(certs.serverPem(), certs.serverKey());
        ASSERT_NE(secure.port(), 0);
        secure.enqueue(infoReply("to plain", {infoRedirect(url("/plain.bin"))}));
        server().enqueue(infoReply("file", {infoOk("p")}));
        start("https://user:pass@127.0.0.1:" + std::to_string(secure.port()) + "/s.bin");
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_TRUE(rec.info);
        ASSERT_EQ(secure.requests().size(), 1u);
        EXPECT_NE(secure.requests()[0].find("Authorization: Basic"), std::string::npos);
        ASSERT_EQ(server().requests().size(), 1u);
        EXPECT_EQ(server().requests()[0].find("Authorization"), std::string::npos);
    }
    rt::SSLSocket::ResetTrustedCAs();
}

TEST_F(InfoDownloadSocketScripted, HttpsThroughAProxyGoesThroughATunnel) {
    bm::test::TestCertificates certs;
    ASSERT_TRUE(certs.ok()) << certs.error();
    ASSERT_TRUE(rt::SSLSocket::AddTrustedCA(certs.caPem()));
    {
        ScriptedServer secure(certs.serverPem(), certs.serverKey());
        ASSERT_NE(secure.port(), 0);
        bm::test::TinyproxyServer proxy({{secure.port()}});
        ASSERT_TRUE(proxy.ok()) << proxy.error();
        secure.enqueue(infoReply("file", {infoOk("tunnelled")}));
        sock.SetCookie = {"c=1"};
        const std::string origin = "127.0.0.1:" + std::to_string(secure.port());
        sock.MP_DownloadStart("https://" + origin + "/t.bin", {}, "127.0.0.1", proxy.port(), "");
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_TRUE(rec.info) << rec.code;
        ASSERT_EQ(secure.requests().size(), 1u);
        EXPECT_TRUE(
            secure.requests()[0].starts_with("GET /t.bin HTTP/1.0\r\nHost: " + origin + "\r\n"))
            << secure.requests()[0];
        EXPECT_EQ(proxy.requests(), (std::vector<std::string>{"CONNECT " + origin + " HTTP/1.1"}));
    }
    rt::SSLSocket::ResetTrustedCAs();
}

// --- Page source ------------------------------------------------------------

TEST_F(InfoDownloadSocketScripted, PageWithLengthIsHandedOverOnceWhenComplete) {
    const std::string body(5000, 'p');
    const std::string page = infoOk(body);
    ServerCase c = infoReply("page", {page.substr(0, 3000), page.substr(3000)}, 30);
    c.keepOpen = true;
    server().enqueue(c);
    sock.p_ContentsCheck = true;
    start(url("/page.html"));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"Connected", "DownloadInfo", "Soce", "Error"}));
    EXPECT_EQ(rec.soce, page);
    EXPECT_TRUE(rec.soceComplete);
}

TEST_F(InfoDownloadSocketScripted, BytesPastTheAnnouncedLengthAreNoPartOfThePage) {
    const std::string page = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
    for (const std::vector<std::string>& reads :
         {std::vector<std::string>{page + "EXTRA-BYTES"},
          std::vector<std::string>{page.substr(0, page.size() - 2), "loEXTRA-BYTES"}}) {
        SCOPED_TRACE(reads.size());
        again();
        ServerCase c = infoReply("extra", reads, 30);
        c.keepOpen = true;
        server().enqueue(c);
        sock.p_ContentsCheck = true;
        start(url("/page.html"));
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_EQ(rec.soce, page);
        EXPECT_TRUE(rec.soceComplete);
    }
}

TEST_F(InfoDownloadSocketScripted, InterimAnswersBeforeTheFinalOneArePassedOver) {
    const std::string page = infoOk("hello");
    const std::string& interim = bm::test::kInterimAnswers;
    for (const std::vector<std::string>& reads :
         {std::vector<std::string>{interim + page}, std::vector<std::string>{interim, page},
          std::vector<std::string>{interim.substr(0, 30), interim.substr(30) + page}}) {
        SCOPED_TRACE(reads.size() == 1 ? "one read" : reads[0]);
        again();
        ServerCase c = infoReply("interim", reads, 30);
        c.keepOpen = true;
        server().enqueue(c);
        sock.p_ContentsCheck = true;
        start(url("/page.html"));
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_EQ(rec.events,
                  (std::vector<std::string>{"Connected", "DownloadInfo", "Soce", "Error"}));
        EXPECT_EQ(rec.infoSize, 5);
        EXPECT_EQ(rec.soce, page);
        EXPECT_TRUE(rec.soceComplete);
    }
}

TEST_F(InfoDownloadSocketScripted, InterimAnswersAfterARedirectArePassedOverToo) {
    // The page text carries the redirect's answer on: the interim answers of
    // the next one are dropped where they stand, not only at the text's start.
    const std::string redirect = infoRedirect("/page.html");
    const std::string page = infoOk("hello");
    for (const std::string& before : {std::string(), bm::test::kInterimAnswers}) {
        SCOPED_TRACE(before.empty() ? "no interim answer" : "interim answers");
        again();
        server().enqueue(infoReply("redirect", {redirect}));
        ServerCase c = infoReply("interim", {before + page});
        c.keepOpen = true;
        server().enqueue(c);
        sock.p_ContentsCheck = true;
        start(url("/old.html"));
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_EQ(rec.infoSize, 5);
        EXPECT_EQ(rec.soce, redirect + page);
        EXPECT_TRUE(rec.soceComplete);
    }
}

TEST_F(InfoDownloadSocketScripted, PageWithoutLengthEndsWithTheCloseOrPastTheLimit) {
    server().enqueue(infoReply("close", {"HTTP/1.0 200 OK\r\n\r\n", "all of it"}, 20));
    sock.p_ContentsCheck = true;
    start(url("/p"));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"Connected", "DownloadInfo", "Error", "Soce"}));
    EXPECT_EQ(rec.soce, "HTTP/1.0 200 OK\r\n\r\nall of it");

    again();
    const std::string big(60000, 'b');
    ServerCase endless = infoReply("endless", {"HTTP/1.0 200 OK\r\n\r\n", big, big, big}, 30);
    endless.keepOpen = true;
    server().enqueue(endless);
    sock.p_ContentsCheck = true;
    start(url("/p"));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"Connected", "DownloadInfo", "Soce", "Error"}));
    EXPECT_GT(rec.soce.size(), 102400u);
    EXPECT_LT(rec.soce.size(), 180000u);
}

TEST_F(InfoDownloadSocketScripted, ChunkedPageIsCutAtTheSameLimit) {
    // Chunks of 60000 bytes that never end: the page is handed over once it
    // passes the limit of a page without length, not after megabytes.
    std::string chunk = "EA60\r\n" + std::string(60000, 'c') + "\r\n";
    ServerCase endless = infoReply(
        "endless chunks",
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", chunk, chunk, chunk, chunk}, 30);
    endless.keepOpen = true;
    server().enqueue(endless);
    sock.p_ContentsCheck = true;
    start(url("/p"));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"Connected", "DownloadInfo", "Soce", "Error"}));
    EXPECT_GT(rec.soce.size(), 102400u);
    EXPECT_LE(rec.soce.size(), 180000u);
}

TEST_F(InfoDownloadSocketScripted, PageOf404IsHandedOverBeforeTheError) {
    const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here!";
    server().enqueue(infoReply("404", {notFound}));
    sock.p_ContentsCheck = true;
    start(url("/gone.html"));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"Connected", "Soce", "DownloadError 9"}));
    EXPECT_EQ(rec.soce, notFound);
    EXPECT_FALSE(rec.soceComplete);
    EXPECT_EQ(rec.reason, "404 Not Found");
}

TEST_F(InfoDownloadSocketScripted, ChunkedPageIsTheDecodedBodyAlone) {
    server().enqueue(infoReply("redirect", {infoRedirect("/chunked")}));
    server().enqueue(infoReply("chunked", {kChunkedPage}));
    sock.p_ContentsCheck = true;
    start(url("/start"));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.soce, "abcdefghi");
    EXPECT_TRUE(rec.soceComplete);
    EXPECT_EQ(rec.infoSize, -1);
}

TEST_F(InfoDownloadSocketScripted, PageCutShortIsNeverComplete) {
    struct Row {
        const char* name;
        std::string reply;
        long long cut;
        const char* soce;
    };
    const Row rows[] = {
        {"BeforeItsLength", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789", 4,
         "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123"},
        {"BeforeTheLastChunk", kChunkedPage, 14, "abcdef"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        again();
        ServerCase c = infoReply(row.name, {row.reply});
        c.cutBodyAfter = row.cut;
        server().enqueue(c);
        sock.p_ContentsCheck = true;
        start(url("/cut"));
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_EQ(rec.events.back(), "DownloadError 17");
        EXPECT_EQ(rec.soce, row.soce);
        EXPECT_FALSE(rec.soceComplete);
    }
}

TEST_F(InfoDownloadSocketScripted, ASilentServerEndsInError11) {
    for (const bool page : {false, true}) {
        SCOPED_TRACE(page);
        again();
        ServerCase silent;
        silent.name = "silent";
        silent.idle = true;
        server().enqueue(silent);
        sock.TimeOut = 300;
        sock.p_ContentsCheck = page;
        start(url("/silent"));
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_EQ(rec.events, (std::vector<std::string>{"Connected", "Soce", "DownloadError 11"}));
        EXPECT_EQ(sock.TimeOut, 300) << "kept by the reset";
    }
}

// --- Answers cut into two reads at every byte -------------------------------

class InfoDownloadSocketSplit : public InfoDownloadSocketScripted {
protected:
    // Plays `answer` cut at every byte, checking each outcome.
    template <typename Check> void everySplit(const std::string& answer, bool page, Check check) {
        for (std::size_t k = 1; k < answer.size(); ++k) {
            SCOPED_TRACE(k);
            again();
            server().enqueue(infoReply("split", {answer.substr(0, k), answer.substr(k)}, 8));
            sock.p_ContentsCheck = page;
            start(url("/dir/file.bin"));
            ASSERT_TRUE(rec.waitEnd());
            check();
            if (::testing::Test::HasFailure())
                return;
        }
    }
};

TEST_F(InfoDownloadSocketSplit, ProbeReportIsTheSameWhereverTheReadsEnd) {
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n"
                               "Last-Modified: Sat, 05 Jan 2008 10:20:30 GMT\r\n"
                               "Content-Disposition: attachment; filename=named.bin\r\n\r\nbody";
    everySplit(answer, false, [&] {
        EXPECT_EQ(rec.events, (std::vector<std::string>{"Connected", "DownloadInfo", "Error"}));
        EXPECT_EQ(rec.infoSize, 4);
        EXPECT_EQ(rec.infoName, "named.bin");
        ASSERT_TRUE(rec.infoModified.has_value());
        EXPECT_EQ(rec.infoModified->toSecsSinceEpoch(), 1199528430);
    });
}

TEST_F(InfoDownloadSocketSplit, PagesAreWholeWhereverTheReadsEnd) {
    everySplit(kChunkedPage, true, [&] {
        EXPECT_EQ(rec.soce, "abcdefghi");
        EXPECT_TRUE(rec.soceComplete);
    });
    const std::string page = infoOk("<html>page</html>", "Content-Type: text/html\r\n");
    everySplit(page, true, [&] {
        EXPECT_EQ(rec.soce, page);
        EXPECT_TRUE(rec.soceComplete);
    });
}

TEST_F(InfoDownloadSocketSplit, RedirectIsFollowedWhereverTheReadsEnd) {
    const std::string answer = infoRedirect("/next.bin", "Set-Cookie: s=1\r\n");
    for (std::size_t k = 1; k < answer.size(); ++k) {
        SCOPED_TRACE(k);
        again();
        server().enqueue(infoReply("split", {answer.substr(0, k), answer.substr(k)}, 8));
        server().enqueue(infoReply("file", {infoOk("x")}));
        start(url("/first"));
        ASSERT_TRUE(rec.waitEnd());
        ASSERT_EQ(server().requests().size(), 2u);
        ASSERT_TRUE(server().requests()[1].starts_with("GET /next.bin HTTP/1.0\r\n"));
        ASSERT_EQ(rec.newCookie, "s=1");
    }
}

// --- Against nginx ----------------------------------------------------------

class InfoDownloadSocketNginx : public ::testing::Test {
protected:
    static constexpr std::size_t kSize = 123457;
    static constexpr long long kModified = 1199528430; // 2008-01-05 10:20:30 GMT

    static void SetUpTestSuite() {
        bm::test::NginxOptions o;
        chain_ = o.redirectChain("/chain", 3, "/report.bin");
        server_ = std::make_unique<bm::test::NginxServer>(o);
        const std::string file = bm::test::writeTestFile(server_->root(), "report.bin", kSize, 3);
        rt::FolderItem(file).SetModificationDate(
            rt::FolderItem::Date(std::chrono::seconds(kModified)));
    }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override { ASSERT_TRUE(server_->ok()) << server_->error(); }

    static inline std::unique_ptr<bm::test::NginxServer> server_;
    static inline std::string chain_;
    bm::test::ScopedPref pref_;
    InfoDownloadSocket sock;
    ProbeRecorder rec{sock};
};

TEST_F(InfoDownloadSocketNginx, ReportsSizeNameDateAndTheUrlAfterRedirects) {
    sock.HTTP11Check = true;
    sock.MP_DownloadStart(server_->url(chain_), {}, "", 0, "");
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"Connected", "Connected", "Connected",
                                                    "Connected", "DownloadInfo", "Error"}));
    EXPECT_EQ(rec.infoSize, static_cast<double>(kSize));
    EXPECT_EQ(rec.infoName, "report.bin");
    EXPECT_EQ(rec.infoMinor, 1);
    EXPECT_EQ(rec.infoUrl, server_->url("/report.bin"));
    ASSERT_TRUE(rec.infoModified.has_value());
    EXPECT_EQ(rec.infoModified->toSecsSinceEpoch(), kModified);
    // The three redirect answers, then the file's.
    std::size_t answers = 0;
    for (std::size_t at = rec.infoHeader.find("HTTP/1.1 "); at != std::string::npos;
         at = rec.infoHeader.find("HTTP/1.1 ", at + 1))
        ++answers;
    EXPECT_EQ(answers, 4u);
}

TEST_F(InfoDownloadSocketNginx, PageOf404IsHandedOverOnceBeforeTheError) {
    sock.p_ContentsCheck = true;
    sock.MP_DownloadStart(server_->url("/missing.html"), {}, "", 0, "");
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"Connected", "Soce", "DownloadError 9"}));
    EXPECT_TRUE(rec.soce.starts_with("HTTP/1.1 404 Not Found\r\n")) << rec.soce;
    EXPECT_EQ(rec.reason, "404 Not Found");
    EXPECT_EQ(rec.errorUrl, server_->url("/missing.html"));
}

} // namespace
