// The page crawler against a fixture site served on 127.0.0.1: which pages a
// crawl fetches and in which order, the skipped extensions, the request it
// writes for a table of settings, retries and the socket pool.
#include "extract/Crawler.h"
#include "extract/CrawlOwner.h"
#include "extract/ExtractRun.h"
#include "net/myHttpSocket.h"
#include "support/LoopbackName.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"

#include "LinkTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using bm::test::ScriptedServer;
using bm::test::ServerCase;
using bm::test::spinUntil;

// Stands in for the window a crawl reports to. It keeps the counts of begins and ends, the status
// texts and the depth lines, and ignores the other calls. The tests wait for ended to rise to know
// that a crawl is over.
class RecordingOwner : public CrawlOwner {
public:
    void CrawlBegins() override { ++begins; }
    void SetStatus(const std::string& t) override { statuses.push_back(t); }
    void SetURLLine(const std::string&) override {}
    void SetDepthLine(const std::string& t) override { depthLines.push_back(t); }
    void ShowCaptions() override {}
    void SetParseBar(std::int64_t) override {}
    void SetWalkBar(std::int64_t, std::int64_t, bool) override {}
    void CrawlEnded() override { ++ended; }

    int begins = 0;
    int ended = 0;
    std::vector<std::string> statuses;
    std::vector<std::string> depthLines;
};

// Each line in headers must bring its own CRLF, because the blank line that closes the header
// block follows directly after it.
ServerCase page(const std::string& body, const std::string& headers = "") {
    ServerCase c;
    c.name = "page";
    c.reply = {"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body};
    return c;
}

// The reason phrase is a made-up one, so a test can tell a message built from the code from one
// copied out of the answer.
ServerCase status(int code) {
    ServerCase c;
    c.name = "status " + std::to_string(code);
    c.reply = {"HTTP/1.0 " + std::to_string(code) + " Oops\r\nContent-Length: 0\r\n\r\n"};
    return c;
}

// The order of the paths is the order of the links on the page, and so the order in which the
// tests expect them to be fetched.
std::string links(const std::vector<std::string>& paths) {
    std::string body = "<html><body>";
    for (const std::string& p : paths)
        body += "<a href=\"" + p + "\">x</a> ";
    return body + "</body></html>";
}

// The request target of each request the server received, in order.
std::vector<std::string> targets(const ScriptedServer& server) {
    std::vector<std::string> out;
    for (const std::string& r : server.requests()) {
        // Takes what lies between the first two spaces: in "GET /S HTTP/1.0" they are at 3 and 6,
        // which gives the two characters from 4 on, "/S".
        const std::size_t a = r.find(' ');
        out.push_back(r.substr(a + 1, r.find(' ', a + 1) - a - 1));
    }
    return out;
}

// The server is shared by the whole suite, while the settings, the link store, the owner and the
// crawler are made anew for each test.
class CrawlerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new ScriptedServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        // A port of 0 would mean that the server is not listening, and each crawl would then fail
        // for a reason that has nothing to do with the crawler.
        ASSERT_NE(server_->port(), 0);
        server_->clear();
        // The cookie jar is a global and outlives the fixture. Without clearing it, a cookie from
        // an earlier test would turn up in the requests of the next.
        myglobal::g_Cookie.clear();
        prefa& p = *world.pref;
        p.LinkChosa = 1;
        p.HrefCheck = 0;
        p.SrcCheck = 1;
        p.Chofuku = 1;
        // Three retries make four attempts in all, the number that the failure tests count on.
        p.ExRetry = 3;
        p.ExTimeOut = 30;
        p.RefererCheck = 0;
        p.Referer = "Server";
        // Keeps the wait between attempts short, so that tests going through all the retries end
        // well within the limit of crawl().
        crawler.RetryIntervalMs = 20;
    }
    void TearDown() override { myglobal::g_Cookie.clear(); }

    static std::string base() { return "http://127.0.0.1:" + std::to_string(server_->port()); }

    // A crawl of the start page path, to its end.
    bool crawl(const std::string& start) {
        world.pref->URLsave = base() + start;
        world.store.g_hajimeteget = true;
        // The end is seen as a rise over the earlier count, not as a fixed number, so a test may
        // crawl several times with the same owner. If no end comes within the 20000 ms limit, the
        // result is false.
        const int before = owner.ended;
        crawler.Start(std::make_shared<URLALL::ExtractRun>());
        return spinUntil([&] { return owner.ended > before; }, 20000);
    }

    // The statuses shown that say an error, in order.
    std::vector<std::string> errorsShown() const {
        std::vector<std::string> errors;
        // rfind with position 0 can match only at the very start, so this is a test for a prefix.
        for (const std::string& s : owner.statuses)
            if (s.rfind("エラー", 0) == 0)
                errors.push_back(s);
        return errors;
    }

    // S links P, Q, R; P links P1, P2; Q links Q1; R links R1.
    void fixtureSite() {
        server_->setRoute("/S", page(links({"/P", "/Q", "/R"})));
        server_->setRoute("/P", page(links({"/P1", "/P2"})));
        server_->setRoute("/Q", page(links({"/Q1"})));
        server_->setRoute("/R", page(links({"/R1"})));
        // Each leaf links to one more page, such as /leaf-of/P1, for which there is no route. A
        // crawl that goes one level too deep shows up as an extra request.
        for (const char* leaf : {"/P1", "/P2", "/Q1", "/R1"})
            server_->setRoute(leaf, page(links({"/leaf-of" + std::string(leaf)})));
    }

    static ScriptedServer* server_;
    bm::test::LinkTestWorld world;
    RecordingOwner owner;
    // Takes references to owner and to the store in world, so it must be declared after both. It
    // is then also destroyed before them.
    Crawler crawler{owner, world.store};
};

ScriptedServer* CrawlerTest::server_ = nullptr;

// LinkChosa 0 fetches the start page alone. With 1, Kaisou 0 adds the pages it links to, and
// Kaisou 1 the pages those link to. Breadth first means that /Q and /R come before /P1, although
// /P1 is found earlier than /Q is fetched.
TEST_F(CrawlerTest, DepthsFetchEachPageOnceBreadthFirst) {
    struct Row {
        const char* name;
        int linkChosa;
        int kaisou;
        std::vector<std::string> fetched;
    };
    const Row rows[] = {
        {"start page only", 0, 0, {"/S"}},
        {"depth 0", 1, 0, {"/S", "/P", "/Q", "/R"}},
        {"depth 1", 1, 1, {"/S", "/P", "/Q", "/R", "/P1", "/P2", "/Q1", "/R1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server_->clear();
        fixtureSite();
        world.store.Initialize();
        world.pref->LinkChosa = row.linkChosa;
        world.pref->Kaisou = row.kaisou;
        ASSERT_TRUE(crawl("/S"));
        EXPECT_EQ(targets(*server_), row.fetched);
        // The distance of row from the start of the array is its index, so the third row expects
        // three ends in all.
        EXPECT_EQ(owner.ended, static_cast<int>(&row - rows) + 1) << "one end per crawl";
        EXPECT_FALSE(crawler.AnySocketInUse());
        // Both working lists must be used up by the end of a crawl; the links for the user are
        // kept apart, in g_zenlink.
        EXPECT_EQ(world.level0.Count(), 0);
        EXPECT_EQ(world.level1.Count(), 0);
    }
    // Every link found stays for the list: the depth-1 crawl found the leaves'
    // links too.
    EXPECT_TRUE(world.store.g_zenlink.HasKey(base() + "/leaf-of/P1"));
}

TEST_F(CrawlerTest, DepthLineCountsFromTheFirstLinkOfALevel) {
    fixtureSite();
    world.pref->Kaisou = 1;
    ASSERT_TRUE(crawl("/S"));
    ASSERT_GE(owner.depthLines.size(), 2u);
    // The count runs from 0, so the three links of /S go from 0/2 to 2/2. The four links found on
    // /P, /Q and /R then start the next level at 0/3.
    EXPECT_EQ(owner.depthLines[0], "追跡[1]: 0/2");
    EXPECT_EQ(owner.depthLines[2], "追跡[1]: 2/2");
    EXPECT_EQ(owner.depthLines[3], "追跡[2]: 0/3");
}

// The start page links to the same name in two spellings, and the server answers each with a page
// of its own. If paths were compared without letter case, the second request would be missing.
TEST_F(CrawlerTest, PathsDifferingInLetterCaseAreTwoLinks) {
    server_->setRoute("/S", page(links({"/A.html", "/a.html"})));
    server_->setRoute("/A.html", page("upper"));
    server_->setRoute("/a.html", page("lower"));
    world.pref->Kaisou = 0;
    ASSERT_TRUE(crawl("/S"));
    EXPECT_EQ(targets(*server_), (std::vector<std::string>{"/S", "/A.html", "/a.html"}));
    EXPECT_TRUE(world.store.g_zenlink.HasKey(base() + "/A.html"));
    EXPECT_TRUE(world.store.g_zenlink.HasKey(base() + "/a.html"));
    // This address was never stored in this spelling. It is found because the scheme is compared
    // without letter case, while the path has to match exactly.
    EXPECT_TRUE(world.store.g_zenlink.HasKey("HTTP://127.0.0.1:" + std::to_string(server_->port()) +
                                             "/a.html"))
        << "scheme and host compare without letter case";
}

// The dot is one of the four bytes, so ".zip" alone is skipped and "zip", with three, is not.
// "a.jpeg" ends in "jpeg" and "a.mp3?x" in "p3?x", neither of which is on the list. The empty
// address checks that nothing is read before the start of a short text.
TEST(CrawlerExtensions, SkippedExtensionsByTheirLastFourBytes) {
    struct Row {
        const char* url;
        bool skipped;
    };
    const Row rows[] = {
        {"http://h/a.jpg", true},
        {"http://h/a.GIF", true},
        {"http://h/a.png", true},
        {"http://h/a.sit", true},
        {"http://h/a.bin", true},
        {"http://h/a.zip", true},
        {"http://h/a.lzh", true},
        {"http://h/a.hqx", true},
        {"http://h/a.dmg", true},
        {"http://h/a.exe", true},
        {"http://h/a.wmv", true},
        {"http://h/a.Mp3", true},
        {"http://h/a.mp4", true},
        {"http://h/a.mpg", true},
        {"http://h/a.avi", true},
        {"http://h/a.MOV", true},
        {"http://h/a.mp3?x", false},
        {"http://h/a.jpeg", false},
        {"http://h/a.html", false},
        {".zip", true},
        {"zip", false},
        {"", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Crawler::MP_KakuchosiCheck(row.url), row.skipped) << row.url;
}

TEST_F(CrawlerTest, SkippedLinksAreNotFetchedAtAnyPlaceOfALevel) {
    // A skipped link stands first and another between two pages, and the next level starts with
    // one as well. The crawl has to step over each of them without ending the level early or
    // losing the page that follows.
    server_->setRoute("/S", page(links({"/X.zip", "/P", "/Y.JPG", "/Q"})));
    server_->setRoute("/P", page(links({"/Z.mp3", "/P1"})));
    server_->setRoute("/Q", page("q"));
    server_->setRoute("/P1", page("p1"));
    world.pref->Kaisou = 1;
    ASSERT_TRUE(crawl("/S"));
    EXPECT_EQ(targets(*server_), (std::vector<std::string>{"/S", "/P", "/Q", "/P1"}));
}

// Each row changes some settings and is compared with the complete request text, so the order of
// the headers counts as much as their content, and a header too many fails too.
TEST_F(CrawlerTest, RequestHeadersForATableOfSettings) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server_->port()) + "\r\n";
    const std::string site = base();
    // The same address with another port counts as another host for stored credentials.
    const std::string otherPort = "http://127.0.0.1:" + std::to_string(server_->port() + 1);
    struct Row {
        const char* name;
        std::function<void(prefa&)> set;
        std::string headers; // between the Host line and the blank line
    };
    const std::vector<Row> rows = {
        {"plain", [](prefa&) {}, "Accept-Language: ja,en-us\r\n"},
        {"user agent",
         [](prefa& p) {
             p.UserAgentCheck = 1;
             p.UserAgent = "Brackenmoore/2";
         },
         "User-Agent: Brackenmoore/2\r\nAccept-Language: ja,en-us\r\n"},
        {"user agent off",
         [](prefa& p) {
             p.UserAgentCheck = 0;
             p.UserAgent = "Brackenmoore/2";
         },
         "Accept-Language: ja,en-us\r\n"},
        {"custom set",
         [](prefa& p) {
             p.UserAgentCheck = 1;
             p.UserAgent = "UA";
             p.CustomHeaderCheck = 1;
             // A slot gives a header only when its flag is set and its text is not empty: slot 0
             // is flagged but blank, slot 4 has a text but no flag. Slot 3 takes the place of the
             // usual Accept-Language line and is written first, before slots 2 and 6.
             p.CustomHeaderUse = {1, 0, 1, 1, 0, 0, 1, 0};
             p.CustomHeader = {"",
                               "",
                               "Accept: */*",
                               "Accept-Language: fr",
                               "Accept-Encoding: x",
                               "",
                               "Pragma: no-cache",
                               ""};
         },
         "User-Agent: UA\r\nAccept-Language: fr\r\nAccept: */*\r\nPragma: no-cache\r\n"},
        {"custom set without slot 3",
         [](prefa& p) {
             p.CustomHeaderCheck = 1;
             // Once the custom set is on, the usual Accept-Language line is gone too, unless slot
             // 3 supplies one.
             p.CustomHeaderUse = {0, 0, 0, 0, 0, 0, 0, 0};
         },
         ""},
        {"cookies",
         [&](prefa&) {
             // An entry is the page's URL, the byte 1 and the Set-Cookie text. The literals are
             // split after \x01 because a hex escape takes in every hex digit that follows, and a,
             // b and c are such digits. Only the name and value are sent, each followed by "; ",
             // and the entry of the other host is left out.
             myglobal::g_Cookie = {site + "/\x01"
                                          "a=1; path=/",
                                   site + "/\x01"
                                          "b=2",
                                   "http://other.example/\x01"
                                   "c=3"};
         },
         "Accept-Language: ja,en-us\r\nCookie: a=1; b=2; \r\n"},
        {"credentials with the first request",
         [&](prefa& p) {
             p.AuthorizationCheck = 1;
             p.AuthorizationOption = 1;
             // Site, user and password are parted by tabs. The header carries "user:pass" in
             // Base64, as Basic authentication asks, and goes out without waiting for the server
             // to demand it.
             p.AuthorizationList = {site + "\tuser\tpass"};
         },
         "Accept-Language: ja,en-us\r\nAuthorization: Basic dXNlcjpwYXNz\r\n"},
        {"credentials of another host stay home",
         [&](prefa& p) {
             p.AuthorizationCheck = 1;
             p.AuthorizationOption = 1;
             p.AuthorizationList = {otherPort + "\tuser\tpass"};
         },
         "Accept-Language: ja,en-us\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server_->clear();
        server_->setRoute("/S", page("no links"));
        // Gives the row settings of its own, so that a user agent or custom header set by one row
        // does not reach the next.
        bm::test::ScopedPref own;
        prefa& p = *own;
        p.LinkChosa = 0;
        p.HrefCheck = 0;
        p.SrcCheck = 1;
        // With 1 the expected requests have no Referer line. The tests of the referer run with the
        // fixture's 0.
        p.RefererCheck = 1;
        p.ExTimeOut = 30;
        myglobal::g_Cookie.clear();
        // Runs after the defaults and after the jar is emptied, since a row may change the
        // settings or fill the jar.
        row.set(p);
        p.URLsave = base() + "/S";
        world.store.g_hajimeteget = true;
        const int before = owner.ended;
        crawler.Start(std::make_shared<URLALL::ExtractRun>());
        ASSERT_TRUE(spinUntil([&] { return owner.ended > before; }, 20000));
        const std::vector<std::string> got = server_->requests();
        // The start page is fetched alone and at the first attempt, so a second request would mean
        // a retry or a followed link.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], "GET /S HTTP/1.0\r\n" + host + row.headers + "\r\n");
    }
}

// Requests are kept in the order they came, so the second one is that for /P, and the page it must
// name is /S.
TEST_F(CrawlerTest, RefererOfAFollowedLinkIsThePageItWasFoundOn) {
    server_->setRoute("/S", page(links({"/P"})));
    server_->setRoute("/P", page("p"));
    world.pref->Kaisou = 0;
    ASSERT_TRUE(crawl("/S"));
    const std::vector<std::string> got = server_->requests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[1].find("\r\nReferer: " + base() + "/S\r\n"), std::string::npos) << got[1];
}

// The start page has no page of its own to name: the referer rule gives the
// folder of its URL, which is a URL, scheme and all.
TEST_F(CrawlerTest, TheStartPagesRefererIsTheFolderOfItsURL) {
    // The rule "Server" gives the folder alone, while "index.html" is put behind it: from /dir/S
    // they make /dir/ and /dir/index.html. For a page at the root the folder is just "/".
    const struct {
        const char* rule;
        const char* path;
        std::string referer;
    } rows[] = {
        {"Server", "/dir/S", "/dir/"},
        {"index.html", "/dir/S", "/dir/index.html"},
        {"Server", "/S", "/"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.rule) + " " + row.path);
        server_->clear();
        server_->setRoute(row.path, page("p"));
        world.pref->Referer = row.rule;
        world.pref->Kaisou = 0;
        ASSERT_TRUE(crawl(row.path));
        const std::vector<std::string> got = server_->requests();
        ASSERT_EQ(got.size(), 1u);
        // The line end is part of the text searched for, so /dir/ is not found by mistake in a
        // longer referer such as /dir/index.html.
        EXPECT_NE(got[0].find("\r\nReferer: " + base() + row.referer + "\r\n"), std::string::npos)
            << got[0];
    }
}

TEST_F(CrawlerTest, ThreeFailuresThenAPageWithThreeRetries) {
    world.pref->LinkChosa = 0;
    world.pref->UserAgentCheck = 1;
    world.pref->UserAgent = "UA/1";
    world.pref->AuthorizationCheck = 1;
    world.pref->AuthorizationOption = 1;
    world.pref->AuthorizationList = {base() + "\tid\tpw"};
    world.pref->ErrorLogCheck = 1;
    // The queued answers are used up one per request: three errors, then the page that the third
    // and last retry gets.
    for (int i = 0; i < 3; ++i)
        server_->enqueue(status(500));
    server_->enqueue(page("fine"));
    ASSERT_TRUE(crawl("/S"));
    const std::vector<std::string> got = server_->requests();
    ASSERT_EQ(got.size(), 4u);
    // A retry has to repeat the user agent and the credentials of the first attempt, so each
    // request is checked and not just the last.
    for (const std::string& r : got) {
        EXPECT_NE(r.find("\r\nUser-Agent: UA/1\r\n"), std::string::npos) << r;
        EXPECT_NE(r.find("\r\nAuthorization: Basic aWQ6cHc=\r\n"), std::string::npos) << r;
    }
    std::vector<std::string> retries;
    for (const std::string& s : owner.statuses)
        if (s.rfind("リトライ", 0) == 0)
            retries.push_back(s);
    EXPECT_EQ(retries,
              (std::vector<std::string>{"リトライ  : 1/3", "リトライ  : 2/3", "リトライ  : 3/3"}));
    // The counter is back at 0 after the success, so the failures of one page do not use up the
    // retries of the next.
    EXPECT_EQ(crawler.p_RetryCount, 0);
    // One log line per failure; the password never reaches the log.
    std::size_t lines = 0;
    // After a match the search goes on one byte further, otherwise it would find the same line for
    // ever.
    for (std::size_t at = 0;
         (at = myglobal::g_ErrorLog.find("ExtractionError    ", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 3u);
    EXPECT_EQ(myglobal::g_ErrorLog.find("pw"), std::string::npos);
}

TEST_F(CrawlerTest, AFourthFailureGivesUpAndTheCrawlEnds) {
    world.pref->LinkChosa = 0;
    // Answers each request with the same error, so the crawl can end only by giving up.
    server_->setDefaultCase(status(500));
    ASSERT_TRUE(crawl("/S"));
    EXPECT_EQ(server_->requests().size(), 4u);
    const std::vector<std::string> errors = errorsShown();
    // Each attempt shows its error, the last one included: one first attempt and three retries.
    ASSERT_EQ(errors.size(), 4u);
    // The server sent "Oops" as its reason, so this wording comes from the code 500 and not from
    // the answer.
    EXPECT_EQ(errors.back(), "エラー  : 500 Internal Server Error");
    EXPECT_FALSE(crawler.AnySocketInUse());
}

// A proxy given by its port alone, or switched on and leading to none (an
// empty choice, "ランダム" with no proxy list, a text with neither host nor
// port), is refused at every attempt (error 10): the crawl never goes around
// the user's proxy to the site itself.
TEST_F(CrawlerTest, AProxyHalfGivenOrLeadingNowhereIsRefusedAndNothingReachesTheSite) {
    world.pref->LinkChosa = 0;
    world.pref->ProxyCheck = 1;
    server_->setRoute("/S", page("no links"));
    const struct {
        const char* name;
        const char* choice;
    } rows[] = {{"a port alone", ":9"},
                {"an empty choice", ""},
                {"a random choice without a list", "ランダム"},
                {"a colon alone", ":"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        world.pref->Proxy = row.choice;
        owner.statuses.clear();
        // Connections are counted rather than requests, so reaching the site without sending
        // anything would be noticed as well.
        const int connections = server_->connectionCount();
        ASSERT_TRUE(crawl("/S"));
        EXPECT_EQ(server_->connectionCount(), connections);
        // The refusal is treated like other failures and tried again, which gives the same message
        // four times.
        EXPECT_EQ(errorsShown(), std::vector<std::string>(4, "エラー  : プロキシ不正"));
        EXPECT_FALSE(crawler.AnySocketInUse());
    }
}

TEST_F(CrawlerTest, CookiesSetByAPageGoWithLaterPagesOfItsHost) {
    server_->setRoute("/S", page(links({"/P"}), "Set-Cookie: sid=42; path=/\r\n"));
    server_->setRoute("/P", page("p"));
    world.pref->Kaisou = 0;
    ASSERT_TRUE(crawl("/S"));
    const std::vector<std::string> got = server_->requests();
    ASSERT_EQ(got.size(), 2u);
    // The cookie arrives with the answer to this request, so it cannot be in it yet.
    EXPECT_EQ(got[0].find("Cookie:"), std::string::npos);
    // The attribute path=/ stays in the jar; only the pair itself is sent, with "; " behind it
    // even when it is the last.
    EXPECT_NE(got[1].find("\r\nCookie: sid=42; \r\n"), std::string::npos) << got[1];
}

// A site across folders and two host names, as a browser would see it:
// the start page in /a/ sets one cookie for the whole host (path=/) and one
// for its own folder; the page on the other host name sets its own. Every
// page is fetched once, each with exactly the cookies a browser sends.
TEST_F(CrawlerTest, CookiesFollowTheirPathAndHostAcrossFoldersAndHostNames) {
    if (!bm::test::LocalhostIsLoopback())
        GTEST_SKIP() << "the name localhost does not lead to 127.0.0.1 on this system";
    const std::string port = std::to_string(server_->port());
    // Both names lead to the same server and port, so only the host name can keep their cookies
    // apart.
    const std::string other = "http://localhost:" + port;
    server_->setRoute("/a/index.html",
                      page(links({"q.html", "../b/p.html", "/c/d/r.html", other + "/x/y.html"}),
                           "Set-Cookie: sid=1; path=/\r\nSet-Cookie: loc=2\r\n"));
    server_->setRoute("/a/q.html", page(links({"../b/p.html", "index.html"})));
    server_->setRoute("/b/p.html", page(links({"/c/d/r.html", other + "/x/y.html"})));
    server_->setRoute("/c/d/r.html", page("r"));
    server_->setRoute("/x/y.html", page(links({base() + "/b/p.html", "/x/z.html"}),
                                        "Set-Cookie: o=3; path=/\r\n"));
    server_->setRoute("/x/z.html", page("z"));
    world.pref->Kaisou = 1;
    ASSERT_TRUE(crawl("/a/index.html"));

    // Host name and path of each request, with the cookies it sent.
    using Sent = std::map<std::string, std::set<std::string>>;
    Sent sent;
    std::vector<std::string> order;
    for (const std::string& r : server_->requests()) {
        const std::size_t a = r.find(' ');
        const std::string target = r.substr(a + 1, r.find(' ', a + 1) - a - 1);
        const std::size_t h = r.find("\r\nHost: ");
        // The 8 skips the line break and "Host: ". Reading stops at the colon before the port, so
        // the port is not part of the key.
        const std::string host = r.substr(h + 8, r.find(':', h + 8) - h - 8);
        order.push_back(host + target);
        std::set<std::string>& cookies = sent[host + target];
        const std::size_t c = r.find("\r\nCookie: ");
        if (c == std::string::npos)
            continue;
        std::string line = r.substr(c + 10, r.find("\r\n", c + 10) - c - 10);
        // Cuts the line at each "; ". In "sid=1; loc=2; " the first pair ends at 5 and the next
        // starts at 7; that one ends at 12, and 14 is the length, which ends the loop. A set is
        // used, so the order of the cookies does not matter here.
        for (std::size_t at = 0; at < line.size();) {
            std::size_t end = line.find("; ", at);
            if (end == std::string::npos)
                end = line.size();
            if (end > at)
                cookies.insert(line.substr(at, end - at));
            at = end + 2;
        }
    }
    const Sent expected = {
        {"127.0.0.1/a/index.html", {}},    {"127.0.0.1/a/q.html", {"sid=1", "loc=2"}},
        {"127.0.0.1/b/p.html", {"sid=1"}}, {"127.0.0.1/c/d/r.html", {"sid=1"}},
        {"localhost/x/y.html", {}},        {"localhost/x/z.html", {"o=3"}},
    };
    EXPECT_EQ(sent, expected);
    // A page fetched twice would fall on one key of the map and go unnoticed, so the requests are
    // counted separately.
    EXPECT_EQ(order.size(), expected.size()) << "every page once";
    // The jar keeps each Set-Cookie text whole, under the page that set it.
    const std::string kept = base() + "/a/index.html\x01sid=1; path=/";
    EXPECT_NE(std::find(myglobal::g_Cookie.begin(), myglobal::g_Cookie.end(), kept),
              myglobal::g_Cookie.end());
}

// The same-host rule measures the links against the start page as it was
// fetched: a start address that redirects to another host (example.com to
// www.example.com) lists and follows that host's links, not none.
TEST_F(CrawlerTest, AStartPageRedirectedToAnotherHostListsThatHostsLinks) {
    if (!bm::test::LocalhostIsLoopback())
        GTEST_SKIP() << "the name localhost does not lead to 127.0.0.1 on this system";
    const std::string other = "http://localhost:" + std::to_string(server_->port());
    ServerCase moved;
    moved.name = "moved";
    // The answer to "/" names the same server under its other host name, so the redirect changes
    // the host while the fixture still sees both requests.
    moved.reply = {"HTTP/1.0 301 Moved Permanently\r\nLocation: " + other +
                   "/index.html\r\nContent-Length: 0\r\n\r\n"};
    server_->setRoute("/", moved);
    server_->setRoute("/index.html",
                      page(links({"a.html", "/b/b.html", base() + "/elsewhere.html"})));
    server_->setRoute("/a.html", page("a"));
    server_->setRoute("/b/b.html", page("b"));
    world.pref->Chofuku = 0;
    world.pref->SameHostCheck = 0;
    world.pref->Kaisou = 0;
    ASSERT_TRUE(crawl("/"));
    EXPECT_EQ(targets(*server_),
              (std::vector<std::string>{"/", "/index.html", "/a.html", "/b/b.html"}));
    std::vector<std::string> listed;
    for (std::int64_t i = 0; i < world.store.g_zenlink.Count(); ++i)
        listed.push_back(world.store.g_zenlink.Key(i));
    EXPECT_EQ(listed, (std::vector<std::string>{other + "/a.html", other + "/b/b.html"}));
}

// A start page far over the page limit, sent in pieces of different sizes:
// every run lists the same links, those of the page's first
// kMaxResponseBytes bytes, and the progress says the page was cut.
TEST_F(CrawlerTest, APageOverTheLimitGivesTheSameListEveryRun) {
    // There is no Content-Length, so under HTTP/1.0 the body lasts until the connection closes and
    // the size is not known beforehand.
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";
    std::string body;
    // Makes a body of a little under two million bytes.
    for (int i = 0; i < 60000; ++i)
        body += "<a href=\"/p" + std::to_string(i) + ".html\">" + std::to_string(i) + "</a>\n";
    const std::string answer = head + body;
    // The links whose tag ends within the first kMaxResponseBytes bytes.
    const std::string kept = answer.substr(0, myHttpSocket::kMaxResponseBytes);
    std::vector<std::string> expected;
    for (std::size_t at = kept.find("<a href=\""); at != std::string::npos;
         at = kept.find("<a href=\"", at + 1)) {
        // A link whose closing quote and bracket lie beyond the cut is dropped and not listed in
        // part. The 9 is the length of the opening up to the quote, so the text taken is the path
        // alone, such as /p0.html.
        const std::size_t close = kept.find("\">", at);
        if (close == std::string::npos)
            break;
        expected.push_back(base() + kept.substr(at + 9, close - at - 9));
    }
    world.pref->LinkChosa = 0;
    // With different piece sizes the limit falls at a different point within the piece being
    // received, and the list must not depend on that.
    for (const std::size_t piece :
         {std::size_t{1460}, std::size_t{7001}, std::size_t{65536}, std::size_t{250000}}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        server_->clear();
        ServerCase big;
        big.name = "big page";
        for (std::size_t at = 0; at < answer.size(); at += piece)
            big.reply.push_back(answer.substr(at, piece));
        big.chunkDelayMs = 1;
        server_->setRoute("/big.html", big);
        world.store.Initialize();
        owner.statuses.clear();
        ASSERT_TRUE(crawl("/big.html"));
        std::vector<std::string> listed;
        for (std::int64_t i = 0; i < world.store.g_zenlink.Count(); ++i)
            listed.push_back(world.store.g_zenlink.Key(i));
        EXPECT_EQ(listed.size(), expected.size());
        // Compared as one truth value, since EXPECT_EQ would print both long lists on a failure.
        EXPECT_TRUE(listed == expected);
        EXPECT_NE(std::find(owner.statuses.begin(), owner.statuses.end(),
                            "[ HREF ] リンク抽出中 (300KBまで)"),
                  owner.statuses.end());
    }
}

TEST_F(CrawlerTest, TenRunsInARowNeverExhaustThePool) {
    server_->setRoute("/S", page(links({"/P", "/Q"})));
    server_->setRoute("/P", page("p"));
    ServerCase silent;
    silent.name = "silent";
    // The request is taken but never answered, so the crawl stays on /Q with its socket in use
    // until something stops it.
    silent.idle = true;
    server_->setRoute("/Q", silent);
    world.pref->Kaisou = 0;
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        world.store.Initialize();
        world.pref->URLsave = base() + "/S";
        world.store.g_hajimeteget = true;
        // The server is not cleared between runs, so each run waits for three requests more than
        // there were before it.
        const std::size_t before = server_->requests().size();
        crawler.Start(std::make_shared<URLALL::ExtractRun>());
        // S, P, then Q, which never answers.
        ASSERT_TRUE(spinUntil([&] { return server_->requests().size() >= before + 3; }));
        // Proves that the run is cut off in the middle of a request and did not end by itself.
        ASSERT_TRUE(crawler.AnySocketInUse());
        // Even runs are stopped by the sheet's abort, odd ones cut off by
        // the next start.
        if (run % 2 == 0)
            crawler.Abort();
    }
    // The last run is number 9, an odd one, so it is still waiting at this point.
    crawler.Abort();
    EXPECT_FALSE(crawler.AnySocketInUse());
    // A crawl after all that still runs to its end.
    server_->setRoute("/Q", page("q"));
    ASSERT_TRUE(crawl("/S"));
    EXPECT_FALSE(crawler.AnySocketInUse());
}

TEST_F(CrawlerTest, AStoppedCrawlNeverRunsItsEnd) {
    ServerCase silent;
    silent.name = "silent";
    silent.idle = true;
    server_->setRoute("/S", page(links({"/P"})));
    server_->setRoute("/P", silent);
    world.pref->Kaisou = 0;
    world.pref->URLsave = base() + "/S";
    world.store.g_hajimeteget = true;
    crawler.Start(std::make_shared<URLALL::ExtractRun>());
    // The second request is the one for /P, so the crawl is stopped while it waits for an answer
    // that does not come.
    ASSERT_TRUE(spinUntil([&] { return server_->requests().size() == 2; }));
    crawler.Abort();
    // The condition is never true, so this just lets events run for 200 ms, time in which an end
    // reported late would still be counted.
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(owner.ended, 0);
    EXPECT_TRUE(world.store.g_zenlink.HasKey(base() + "/P")) << "what was found stays";
}

// The second argument is the text to fall back on. Codes 11 and 9 have a message of their own and
// ignore it; 5, 17 and 102 have none and hand it back unchanged, even when it is empty.
TEST(CrawlerMessages, ErrorTextsByCode) {
    EXPECT_EQ(Crawler::ErrorMessage(11, "TimeOut"), "タイムアウト");
    EXPECT_EQ(Crawler::ErrorMessage(5, "Unknown Error"), "Unknown Error");
    EXPECT_EQ(Crawler::ErrorMessage(9, "x"), "404\u3000ファイル不明");
    EXPECT_EQ(Crawler::ErrorMessage(17, "Unknown Error"), "Unknown Error");
    EXPECT_EQ(Crawler::ErrorMessage(102, ""), "");
}

} // namespace
