// The cookie and form client against the scripted server: the forms and
// cookies of a page, form submissions and their redirects, charsets, chunked
// pages and the numbered failures.
#include "net/CookieSocket.h"
#include "net/DownloadErrors.h"
#include "support/InterimAnswers.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using bm::test::ScriptedServer;
using bm::test::ServerCase;
using bm::test::spinUntil;

// The length is given because the first byte is a NUL: built from the bare literal, the string
// would stop there and be empty. The expected form texts carry these two bytes after each form, in
// place of its closing tag. The page table further down builds its strings from this constant at
// start-up, so it has to stay defined above that table.
const std::string kSep("\0\x01", 2);

// Each element of chunks is a piece the server sends by itself, with delayMs between pieces, so a
// test can decide what the socket sees in one read and what comes later.
ServerCase cookieReply(std::string name, std::vector<std::string> chunks, int delayMs = 0) {
    ServerCase c;
    c.name = std::move(name);
    c.reply = std::move(chunks);
    c.chunkDelayMs = delayMs;
    return c;
}

// Content-Length is counted from the body, so a three-byte body announces 3. Each line in headers
// must bring its own CRLF, since the blank line that ends the head is added straight after them.
std::string cookieOk(const std::string& body, const std::string& headers = "") {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers +
           "\r\n" + body;
}

// What the socket tells its owner, in order.
struct CookieRecorder {
    // The handlers hold the address of this object and of the socket, so the recorder must stay
    // where it is while the socket can still raise events.
    explicit CookieRecorder(CookieSocket& s) {
        s.Connected = [this] {
            events.push_back("Connected");
        };
        s.Error = [this] {
            events.push_back("Error");
            ended = true;
        };
        s.DownloadError = [this](int c, const std::string&) {
            events.push_back("DownloadError " + std::to_string(c));
            code = c;
            ended = true;
        };
        // The charset is read inside the handler, so it is the value the socket holds when it
        // hands over the forms, not what a later start or reset leaves there.
        s.HTMLform = [this, &s](const std::string& f) {
            events.push_back("HTMLform");
            forms = f;
            charset = s.PageCharset;
        };
        s.GetCookie = [this](const std::string& c) {
            events.push_back("GetCookie");
            cookies = c;
            // GetCookie ends a job only when it comes directly after HTMLform. A form sent for its
            // target gives Connected, GetCookie, FormRedirect target: there the entry before
            // GetCookie is Connected, so the wait goes on until the target arrives. The size check
            // keeps the index from running below zero when GetCookie is the first event.
            if (events.size() > 1 && events[events.size() - 2] == "HTMLform")
                ended = true;
        };
        // With r true the text is the redirect's target and the job is over. With r false it is
        // the answer itself, and the HTMLform and GetCookie events are still to come, so ended
        // stays unset.
        s.FormRedirect = [this](const std::string& t, bool r) {
            events.push_back(r ? "FormRedirect target" : "FormRedirect page");
            redirectText = t;
            if (r)
                ended = true;
        };
    }
    // Gives false when no ending event came within 20 seconds, which callers turn into a fatal
    // failure before they look at the recorded values.
    bool waitEnd() {
        return spinUntil([this] { return ended; }, 20000);
    }
    // Needed before a second job on the same socket: with ended still set, the next waitEnd would
    // return at once and the checks would read the previous job's values.
    void reset() {
        events.clear();
        ended = false;
        code = -1;
        forms.clear();
        cookies.clear();
        redirectText.clear();
    }

    std::vector<std::string> events;
    bool ended = false;
    // Stays -1 unless DownloadError brings a number, which tells a plain Error from a numbered
    // failure.
    int code = -1;
    std::string forms;
    std::string cookies;
    std::string redirectText;
    std::string charset;
};

// One server serves all the tests of a suite, while the socket and its recorder are new for each
// test. The parameterised suites derived from this class run the suite set-up again and get a
// server of their own through the same static pointer.
class CookieClient : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new ScriptedServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    // A port of 0 means the server is not listening; the fatal check then keeps the test body from
    // running. Clearing drops the requests of the test before, so the counts below start from
    // nothing.
    void SetUp() override {
        ASSERT_NE(server_->port(), 0);
        server_->clear();
        pref_->URLEncodeCheck = 0;
    }

    static ScriptedServer& server() { return *server_; }
    static std::string hostPort() { return "127.0.0.1:" + std::to_string(server_->port()); }
    static std::string url(const std::string& path) { return "http://" + hostPort() + path; }

    static ScriptedServer* server_;
    bm::test::ScopedPref pref_;
    CookieSocket sock;
    // Must be declared after sock: members are built in the order of declaration, and the recorder
    // sets its handlers on the socket while it is being built.
    CookieRecorder rec{sock};
};

ScriptedServer* CookieClient::server_ = nullptr;

// Pins the format of both reports. A form runs from its opening tag up to the closing one, which
// the separator replaces, and the text between two forms is dropped. The cookies are the values of
// the matching header lines, each ended by CRLF.
TEST_F(CookieClient, ReportsTheFormsOfAPageAndTheCookiesItSets) {
    const std::string page = "<html><form action=/x><input name=q></form><p>mid</p>"
                             "<form method=post>y</form></html>";
    // The header name counts in any letter case, but only at the start of a line: the X line holds
    // the same words in its value and must add no cookie.
    const std::string answer =
        cookieOk(page, "Set-Cookie: a=1; path=/\r\nSET-COOKIE: b=2\r\nX: set-cookie: no\r\n");
    // The offset of the first body byte, just past the blank line. The first read then ends four
    // bytes into the body, after "<htm", so the socket has the whole head but only a part of the
    // announced length.
    const std::size_t head = answer.find("\r\n\r\n") + 4;
    // The body comes in two reads: nothing is handed over before the second.
    ServerCase c = cookieReply("forms", {answer.substr(0, head + 4), answer.substr(head + 4)}, 50);
    // The full text also fixes the order of the header lines. The Authorization value is the
    // Base64 form of the id and password set below, joined by a colon, and each cookie is followed
    // by "; ", the last one too.
    c.expectRequest = "GET /f?k=v HTTP/1.1\r\nHost: " + hostPort() +
                      "\r\nConnection: close\r\nUser-Agent: UA\r\nAccept-Language: ja,en-us\r\n"
                      "Referer: http://ref/\r\nAuthorization: Basic dTpw\r\n"
                      "Cookie: s=1; t=2; \r\n\r\n";
    server().enqueue(c);
    sock.UserAgent = "UA";
    sock.SetCookie = {"s=1", "t=2"};
    sock.AuthorizationID = "u";
    sock.AuthorizationPass = "p";
    // With 1 the credentials go out with the first request, without waiting for a 401.
    sock.AuthorizationOption = 1;
    sock.MP_DownloadStart(url("/f?k=v"), "", 0, "http://ref/");
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"Connected", "HTMLform", "GetCookie"}));
    EXPECT_EQ(rec.forms, "<form action=/x><input name=q>" + kSep + "<form method=post>y" + kSep);
    EXPECT_EQ(rec.cookies, "a=1; path=/\r\nb=2\r\n");
    // The owner pairs the cookies with the URL, which the reset leaves.
    EXPECT_EQ(sock.ORiginalURL, url("/f?k=v"));
    // The socket's own cookies serve one job only: an owner that wants them sent again has to set
    // them before the next start.
    EXPECT_TRUE(sock.SetCookie.empty());
}

// When the header set and the credentials both supply an Authorization line, only the credentials'
// line may go out.
TEST_F(CookieClient, CredentialsGoInPlaceOfTheHeaderSetsAuthorizationLine) {
    server().enqueue(cookieReply("page", {cookieOk("<html></html>")}));
    sock.CustomHeaderCheck = true;
    sock.CustomHeaderUse[4] = true;
    sock.CustomHeader[4] = "Authorization: Bearer t";
    sock.AuthorizationID = "u";
    sock.AuthorizationPass = "p";
    sock.AuthorizationOption = 1;
    sock.MP_DownloadStart(url("/f"), "", 0, "");
    ASSERT_TRUE(rec.waitEnd());
    ASSERT_EQ(server().requests().size(), 1u);
    const std::string r = server().requests()[0];
    // The CRLF on both sides makes this match a whole header line and not a piece of a longer one.
    EXPECT_NE(r.find("\r\nAuthorization: Basic dTpw\r\n"), std::string::npos) << r;
    EXPECT_EQ(r.find("Bearer"), std::string::npos) << r;
}

// The announced length covers the 38 bytes of the page, while the second form arrives in the same
// piece right behind it. Since the connection is kept open, the page has to end by its length and
// not by the server's close.
TEST_F(CookieClient, BytesPastTheAnnouncedLengthAreNoPartOfThePage) {
    const std::string page = "<html><form action=/in>a</form></html>";
    const std::string extra = "<form action=/beyond>b</form>";
    ServerCase c = cookieReply("extra", {cookieOk(page) + extra});
    c.keepOpen = true;
    server().enqueue(c);
    sock.MP_DownloadStart(url("/f"), "", 0, "");
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.forms, "<form action=/in>a" + kSep);
}

TEST_F(CookieClient, InterimAnswersBeforeTheFinalOneArePassedOver) {
    const std::string& interim = bm::test::kInterimAnswers;
    const std::string page = cookieOk("<html><form action=/in>a</form></html>");
    // The final head once shares a read with the interim answers and once comes in a later read.
    // The first layout needs the rest of a read to be looked at again after an interim answer, the
    // second needs the socket to go on waiting.
    for (const std::vector<std::string>& reads :
         {std::vector<std::string>{interim + page}, std::vector<std::string>{interim, page}}) {
        SCOPED_TRACE(reads.size());
        server().clear();
        rec.reset();
        server().enqueue(cookieReply("interim", reads, 30));
        sock.MP_DownloadStart(url("/f"), "", 0, "");
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_EQ(rec.forms, "<form action=/in>a" + kSep);
    }
}

// An owner can wait for HTMLform and GetCookie on a page that has neither forms nor cookies: both
// come, with empty texts.
TEST_F(CookieClient, APageWithoutFormsStillReportsBothEvents) {
    server().enqueue(cookieReply("no forms", {"HTTP/1.1 200 OK\r\n\r\n<p>", "nothing</p>"}, 30));
    sock.MP_DownloadStart(url("/plain"), "", 0, "");
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"Connected", "HTMLform", "GetCookie"}));
    EXPECT_EQ(rec.forms, "");
    EXPECT_EQ(rec.cookies, "");
}

// The head holds the extra header lines, each with its CRLF, or nothing. The last two fields are
// what the socket must report. The name becomes part of the test's name, so it may hold letters,
// digits and underscores only.
struct CookiePageCase {
    const char* name;
    std::string head;
    std::string body;
    std::string forms;
    std::string charset;
};
// Without this, a failing row would be printed as the raw bytes of the struct.
void PrintTo(const CookiePageCase& c, std::ostream* os) {
    *os << c.name;
}

// In the first row the two Shift_JIS bytes come out as three bytes of UTF-8 and the tags are
// reported in lower case. In the last row the chunks hold 9 and 8 bytes, "<form>ab<" and
// "/form>xy", so the closing tag is split between them and can be found only after the chunks are
// joined.
const CookiePageCase kPages[] = {
    {"DeclaredCharsetConvertsAndFindsFormTagsInAnyCase",
     "Content-Type: text/html; charset=Shift_JIS\r\n",
     "<FORM action=a>\x82\xa0</FORM><Form>b</Form>",
     "<form action=a>\xe3\x81\x82" + kSep + "<form>b" + kSep, "Shift_JIS"},
    {"WithoutCharsetOnlyLowerCaseTagsCount", "", "<FORM>a</FORM><form>b</form>", "<form>b" + kSep,
     "UTF-8"},
    {"AChunkedPageIsDecodedFirst", "Transfer-Encoding: chunked\r\n",
     "9\r\n<form>ab<\r\n8\r\n/form>xy\r\n0\r\n\r\n", "<form>ab" + kSep, "UTF-8"},
};

class CookieClientPage : public CookieClient,
                         public ::testing::WithParamInterface<CookiePageCase> {};

TEST_P(CookieClientPage, FormsAreReadFromThePageAsItDeclaresItself) {
    const CookiePageCase& c = GetParam();
    // No length: the server's close ends the page.
    server().enqueue(cookieReply(c.name, {"HTTP/1.1 200 OK\r\n" + c.head + "\r\n", c.body}, 30));
    sock.MP_DownloadStart(url("/page"), "", 0, "");
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.forms, c.forms);
    EXPECT_EQ(rec.charset, c.charset);
}

INSTANTIATE_TEST_SUITE_P(Pages, CookieClientPage, ::testing::ValuesIn(kPages),
                         [](const auto& info) { return std::string(info.param.name); });

// A page's forms come with what a form sender reads them against: the address
// the page came from and the charset it was read in, also on the answer to a
// form sent for its page, where the socket is reset before the forms.
TEST_F(CookieClient, APagesFormsComeWithItsAddressAndCharset) {
    const std::string page =
        cookieOk("<form action=a>x</form>", "Content-Type: text/html; charset=Shift_JIS\r\n");
    // The first row starts at /a/ and is sent on, so the address must be that of the second
    // request. The second row gets its page straight from the address the form was sent to.
    const struct {
        const char* name;
        bool formURLCheck;
        std::vector<std::string> replies;
        std::string pagePath;
    } rows[] = {
        {"AfterARedirect",
         false,
         {"HTTP/1.1 302 Found\r\nLocation: /b/page.html\r\nContent-Length: 0\r\n\r\n", page},
         "/b/page.html"},
        {"AnswerToAFormSentForItsPage", true, {page}, "/a/send.cgi"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server().clear();
        rec.reset();
        // The reset comes before the inputs of the row, so what the last job left does not reach
        // this one.
        sock.MP_Initialize();
        for (const std::string& reply : row.replies)
            server().enqueue(cookieReply(row.name, {reply}));
        std::string address;
        // This takes the place of the recorder's handler, so no HTMLform event is recorded and the
        // recorder's GetCookie rule cannot end the job. The handler therefore sets ended itself.
        sock.HTMLform = [&](const std::string&) {
            // Asked for while the event is running, which is when a form sender needs it. The
            // answer must be the page's own URL and not the text passed in.
            address = sock.PageAddress("typed");
            rec.charset = sock.PageCharset;
            rec.ended = true;
        };
        sock.FormURLCheck = row.formURLCheck;
        sock.MP_DownloadStart(url(row.formURLCheck ? "/a/send.cgi" : "/a/"), "", 0, "");
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_EQ(address, url(row.pagePath));
        EXPECT_EQ(rec.charset, "Shift_JIS");
    }
}

// With FormURLCheck set, a redirect is the result of the job: its cookies are reported first, then
// the target, with the relative Location made absolute against the address the form went to.
TEST_F(CookieClient, AFormSentForItsTargetIsReportedAndNotFollowed) {
    ServerCase post = cookieReply("post", {"HTTP/1.1 302 Found\r\nLocation: /done?x=1\r\n"
                                           "Set-Cookie: c=3\r\nContent-Length: 0\r\n\r\n"});
    post.expectRequest = "POST /send HTTP/1.1\r\nHost: " + hostPort() +
                         "\r\nConnection: close\r\nAccept-Language: ja,en-us\r\n"
                         "Content-Type: application/x-www-form-urlencoded\r\n"
                         "Content-Length: 9\r\nCookie: s=1; \r\n\r\nq=abc&x=1";
    server().enqueue(post);
    sock.SetCookie = {"s=1"};
    // Text to send is enough to make the request a POST; neither PostCheck nor GETCheck is set
    // here. Its 9 bytes are the Content-Length expected above.
    sock.FormSendText = "q=abc&x=1";
    sock.FormURLCheck = true;
    sock.MP_DownloadStart(url("/send"), "", 0, "");
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events,
              (std::vector<std::string>{"Connected", "GetCookie", "FormRedirect target"}));
    EXPECT_EQ(rec.cookies, "c=3\r\n");
    EXPECT_EQ(rec.redirectText, url("/done?x=1"));

    // Nothing went to the target: the next job's request is the second the
    // server sees.
    rec.reset();
    server().enqueue(cookieReply("after", {cookieOk("")}));
    sock.MP_Initialize();
    sock.MP_DownloadStart(url("/after"), "", 0, "");
    ASSERT_TRUE(rec.waitEnd());
    const std::vector<std::string> requests = server().requests();
    ASSERT_EQ(requests.size(), 2u);
    // Had the socket followed the redirect, a request for /done would stand here or the count
    // above would be 3.
    EXPECT_TRUE(requests[1].starts_with("GET /after HTTP/1.1\r\n"));
}

// A form without a field to send (its only button unnamed) is a POST all
// the same, with an empty body, as a browser sends it.
TEST_F(CookieClient, AFormWithNothingToSendIsPostedWithAnEmptyBody) {
    ServerCase post = cookieReply("post", {cookieOk("")});
    post.expectRequest = "POST /logout HTTP/1.1\r\nHost: " + hostPort() +
                         "\r\nConnection: close\r\nAccept-Language: ja,en-us\r\n"
                         "Content-Type: application/x-www-form-urlencoded\r\n"
                         "Content-Length: 0\r\n\r\n";
    server().enqueue(post);
    // Without text to send the job would be a plain GET; this flag makes it a POST.
    sock.PostCheck = true;
    sock.FormURLCheck = true;
    sock.MP_DownloadStart(url("/logout"), "", 0, "");
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"Connected", "FormRedirect page", "HTMLform",
                                                    "GetCookie"}));
    ASSERT_EQ(server().requests().size(), 1u);
    // Comparing the whole request shows that no byte follows the blank line, as the length of 0
    // promises.
    EXPECT_EQ(server().requests()[0], post.expectRequest);
}

// GETCheck changes only the method: the text still travels behind the head as a body and is not
// joined to the URL.
TEST_F(CookieClient, AFormSentForItsPageReportsTheWholeAnswerFirst) {
    const std::string answer = cookieOk("<form>f</form>", "Set-Cookie: k=1\r\n");
    server().enqueue(cookieReply("page", {answer}));
    sock.FormSendText = "a=1";
    sock.GETCheck = true;
    sock.FormURLCheck = true;
    sock.MP_DownloadStart(url("/get"), "", 0, "");
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"Connected", "FormRedirect page", "HTMLform",
                                                    "GetCookie"}));
    // The text is the raw answer, with status line and headers, not just the page.
    EXPECT_EQ(rec.redirectText, answer);
    const std::vector<std::string> requests = server().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].starts_with("GET /get HTTP/1.1\r\n"));
    EXPECT_TRUE(requests[0].ends_with("\r\n\r\na=1"));
}

// After a 303 the next request is a GET without a body, after a 307 the same POST goes to the new
// address. Both are tried with and without text, four jobs in all.
TEST_F(CookieClient, ARedirectedFormIsSentAgainOnlyFor307) {
    // Also a form with nothing to send, posted with an empty body.
    for (const std::string body : {"q=1", ""})
        for (const int status : {303, 307}) {
            SCOPED_TRACE(status);
            SCOPED_TRACE(body);
            server().clear();
            rec.reset();
            sock.MP_Initialize();
            // Completed by a later read: a 307 in the first read is error 5.
            server().enqueue(
                cookieReply("post",
                            {"HTTP/1.1 " + std::to_string(status) +
                                 " Moved\r\nLocation: /next\r\nContent-Length: 4\r\n\r\n",
                             "gone"},
                            30));
            server().enqueue(cookieReply("next", {cookieOk("<form>n</form>")}));
            sock.FormSendText = body;
            // An empty text needs the flag to be posted at all, while "q=1" is posted without it,
            // so both values start with the same method.
            sock.PostCheck = body.empty();
            sock.MP_DownloadStart(url("/post"), "", 0, "");
            ASSERT_TRUE(rec.waitEnd());
            EXPECT_EQ(rec.forms, "<form>n" + kSep);
            const std::vector<std::string> requests = server().requests();
            ASSERT_EQ(requests.size(), 2u);
            EXPECT_TRUE(requests[0].starts_with("POST /post HTTP/1.1\r\n"));
            if (status == 307) {
                EXPECT_TRUE(requests[1].starts_with("POST /next HTTP/1.1\r\n"));
                // For "q=1" the request must end in a length of 3, the blank line and the three
                // bytes; for the empty text in a length of 0 and the blank line.
                EXPECT_TRUE(requests[1].ends_with("Content-Length: " + std::to_string(body.size()) +
                                                  "\r\n\r\n" + body));
            } else {
                EXPECT_TRUE(requests[1].starts_with("GET /next HTTP/1.1\r\n"));
                EXPECT_TRUE(requests[1].ends_with("\r\n\r\n"));
                // A length left over from the form would announce a body that a GET does not send.
                EXPECT_EQ(requests[1].find("Content-Length"), std::string::npos);
            }
        }
}

TEST_F(CookieClient, CredentialsAndOwnCookiesStayWithTheirSite) {
    ScriptedServer other;
    ASSERT_NE(other.port(), 0);
    server().enqueue(
        cookieReply("away", {"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" +
                             std::to_string(other.port()) + "/y\r\nContent-Length: 0\r\n\r\n"}));
    other.enqueue(cookieReply("other", {cookieOk("")}));
    sock.SetCookie = {"own=1"};
    // The id and password come from the URL here, and the first server must receive them, or their
    // absence at the second would prove nothing.
    sock.MP_DownloadStart("http://u:p@" + hostPort() + "/x", "", 0, "");
    ASSERT_TRUE(rec.waitEnd());
    ASSERT_EQ(server().requests().size(), 1u);
    EXPECT_NE(server().requests()[0].find("Authorization: Basic dTpw"), std::string::npos);
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_EQ(other.requests()[0].find("Authorization"), std::string::npos);
    EXPECT_EQ(other.requests()[0].find("own=1"), std::string::npos);
}

TEST_F(CookieClient, AServerThatClosesWithoutAnAnswerEndsTheJobWithError) {
    ServerCase silent;
    silent.name = "close";
    silent.closeWithoutAnswer = true;
    // An interim answer promises the answer; a close after it ends the job
    // as one without any.
    const ServerCase interimOnly = cookieReply("interim only", {"HTTP/1.1 100 Continue\r\n\r\n"});
    for (const ServerCase& c : {silent, interimOnly}) {
        SCOPED_TRACE(c.name);
        server().clear();
        rec.reset();
        server().enqueue(c);
        sock.MP_DownloadStart(url("/x"), "", 0, "");
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_EQ(rec.events.back(), "Error");
        // No number came with the event, so an owner can tell a closed connection from a refused
        // answer.
        EXPECT_EQ(rec.code, -1);
    }
}

// An empty reply goes with idle, where the server keeps silent and the time limit has to end the
// job. The last two fields have defaults, so most rows leave them out.
struct CookieFailCase {
    const char* name;
    std::vector<std::string> reply;
    int code;
    bool idle = false;
    int redirectKinsi = 0;
};
void PrintTo(const CookieFailCase& c, std::ostream* os) {
    *os << c.name;
}

// Code 5 stands for answers the socket does not take: no HTTP status line, a status it does not
// expect, or lengths that contradict each other or are negative. "9e9" has three characters but is
// no three-digit status, so it must not be read as a number in exponent form.
const CookieFailCase kCookieFailures[] = {
    {"Status404", {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}, 9},
    {"Status403", {"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"}, 8},
    {"Status400", {"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n"}, 7},
    {"Status416", {"HTTP/1.1 416 Range\r\nContent-Length: 0\r\n\r\n"}, 6},
    {"Status206", {"HTTP/1.1 206 Partial\r\nContent-Length: 1\r\n\r\nx"}, 5},
    {"NotHTTP", {"<html>"}, 5},
    {"Status307InTheFirstRead",
     {"HTTP/1.1 307 Temporary\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n"},
     5},
    {"RedirectWithoutLocation", {"HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n"}, 2},
    {"RedirectRefused",
     {"HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n"},
     13,
     false,
     1},
    {"UnauthorizedWithoutPassword", {"HTTP/1.1 401 No\r\nContent-Length: 0\r\n\r\n"}, 14},
    {"SilentServerTimesOut", {}, 11, true},
    {"TwoDifferentLengths",
     {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd"},
     5},
    {"NegativeLength", {"HTTP/1.1 200 OK\r\nContent-Length: -3\r\n\r\nabc"}, 5},
    {"StatusNotThreeDigits", {"HTTP/1.1 9e9 OK\r\nContent-Length: 3\r\n\r\nabc"}, 5},
};

class CookieClientFailure : public CookieClient,
                            public ::testing::WithParamInterface<CookieFailCase> {};

TEST_P(CookieClientFailure, EndsWithItsCode) {
    const CookieFailCase& c = GetParam();
    ServerCase sc = cookieReply(c.name, c.reply);
    sc.idle = c.idle;
    server().enqueue(sc);
    // Short enough for the silent row to end long before the recorder's own limit of 20 seconds.
    sock.TimeOut = 300;
    sock.RedirectKinsi = c.redirectKinsi;
    sock.MP_DownloadStart(url("/fail"), "", 0, "");
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.code, c.code);
    // The numbered failure must be the last event: no plain Error may stand after it when the wait
    // ends.
    EXPECT_EQ(rec.events.back(), "DownloadError " + std::to_string(c.code));
}

INSTANTIATE_TEST_SUITE_P(Failures, CookieClientFailure, ::testing::ValuesIn(kCookieFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// The code is checked right after the start returns, without a wait, so these failures must be
// reported from inside the call. A proxy name and its port are valid only together: either one
// alone gives 10. A URL without a path or without a scheme gives 2.
TEST_F(CookieClient, StartFailuresComeBeforeAnyConnection) {
    struct Row {
        const char* url;
        const char* proxy;
        int port;
        int code;
    };
    for (const Row& r : {Row{"http://h/x", "proxy", 0, 10}, Row{"http://h/x", "", 8080, 10},
                         Row{"http://hostonly", "", 0, 2}, Row{"nothing", "", 0, 2}}) {
        SCOPED_TRACE(r.url);
        rec.reset();
        sock.MP_DownloadStart(r.url, r.proxy, r.port, "");
        EXPECT_EQ(rec.code, r.code);
    }
}

TEST_F(CookieClient, TheFourthRedirectOfAJobIsError16) {
    // Each request gets the same redirect back to /r, so only the socket's own limit can end the
    // job.
    server().setDefaultCase(
        cookieReply("loop", {"HTTP/1.1 302 Found\r\nLocation: /r\r\nContent-Length: 0\r\n\r\n"}));
    sock.MP_DownloadStart(url("/r"), "", 0, "");
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.code, DownloadErrors::TooManyRedirects);
    // Three redirects are followed, which makes four requests with the first one; the fourth
    // answer is again a redirect and ends the job without a fifth request.
    EXPECT_EQ(server().requests().size(), 4u);
}

} // namespace
