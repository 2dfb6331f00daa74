/*
 * Builds requests from a RequestBuilder's public fields and compares the text that Build returns,
 * line by line and in order. Nearly every test starts from the same plain request, changes some
 * fields and builds again, often several times on one object, so settings made earlier in a test
 * still hold later in it. The cases cover the request line, the user's header slots, the item's
 * credentials, the proxy's line and the referer. The last one puts line breaks into the values and
 * expects a single head with one blank line at its end.
 */
#include "net/RequestBuilder.h"

#include <QtCore/QByteArray>
#include <gtest/gtest.h>

#include <string>

namespace {

// Leaves the other fields at their defaults, which make a GET with HTTP/1.0 and no credentials.
// Returned by value, so a test changes just its own copy.
RequestBuilder plain() {
    RequestBuilder b;
    b.Target = "/dir/a.zip";
    b.Host = "h.test";
    b.UserAgent = "UA/1";
    b.Referer = "http://r.test/";
    return b;
}

// The language line is not set in plain(); it comes from the builder's default.
TEST(RequestBuilder, DefaultRequestHasItsLinesInOrder) {
    EXPECT_EQ(plain().Build(), "GET /dir/a.zip HTTP/1.0\r\n"
                               "Host: h.test\r\n"
                               "User-Agent: UA/1\r\n"
                               "Accept-Language: ja,en-us\r\n"
                               "Referer: http://r.test/\r\n"
                               "\r\n");
}

// The steps build on each other: flags stay set from one expectation to the next, so moving a step
// changes what the later ones test.
TEST(RequestBuilder, RequestLineForms) {
    RequestBuilder b = plain();
    b.Http11 = true;
    EXPECT_TRUE(b.Build().starts_with("GET /dir/a.zip HTTP/1.1\r\nConnection: Close\r\nHost: "));
    b.ZeroRange = true;
    EXPECT_TRUE(b.Build().starts_with(
        "GET /dir/a.zip HTTP/1.1\r\nRange: bytes=0-\r\nConnection: Close\r\nHost: "));
    b.Http11 = false; // a zero range only with HTTP/1.1
    EXPECT_TRUE(b.Build().starts_with("GET /dir/a.zip HTTP/1.0\r\nHost: "));
    // A resume brings HTTP/1.1 and Connection: Close by itself, although Http11 was just switched
    // off, and its range starts at ResumeFrom instead of 0.
    b.Resume = true;
    b.ResumeFrom = 1234567;
    b.FormBody = "a=1";
    EXPECT_TRUE(b.Build().starts_with(
        "GET /dir/a.zip HTTP/1.1\r\nRange: bytes=1234567-\r\nConnection: Close\r\nHost: "));
    // The form set above is dropped on a resume: the method stays GET and no body length is sent.
    EXPECT_EQ(b.Build().find("Content-Length"), std::string::npos);
    // A resume names the version on disk, on one line whatever the value holds.
    b.IfRange = "\"v1\"\r\nX-Injected: 1";
    // The line break is taken out and the rest kept, so the two parts join into "v1"X-Injected: 1
    // on the If-Range line.
    EXPECT_TRUE(b.Build().starts_with("GET /dir/a.zip HTTP/1.1\r\nRange: bytes=1234567-\r\n"
                                      "If-Range: \"v1\"X-Injected: 1\r\nConnection: Close\r\n"));
    // Only a resumed request carries it.
    b.Resume = false;
    EXPECT_EQ(b.Build().find("If-Range"), std::string::npos);
}

TEST(RequestBuilder, CustomSlotsReplaceTheFixedLines) {
    RequestBuilder b = plain();
    b.CustomHeaderCheck = true;
    // Slots 0 and 1 merely switch the builder's own User-Agent and Referer on. The lines do not
    // leave in index order: here slot 0 comes first, then 3, 2, 6 and 7, and the referer of slot 1
    // last.
    b.CustomHeader = {"UA slot", "Referer slot",     "Accept: */*",     "Accept-Language: fr", "",
                      "",        "Pragma: no-cache", "X-A: 1\r\nX-B: 2"};
    // With the slots switched on but none in use, even the default agent, language and referer
    // lines go away; the request line and Host remain.
    EXPECT_EQ(b.Build(), "GET /dir/a.zip HTTP/1.0\r\nHost: h.test\r\n\r\n");
    b.CustomHeaderUse = {true, true, true, true, true, true, true, true};
    // Slot texts 0 and 1 are never sent; empty slots add no line.
    EXPECT_EQ(b.Build(), "GET /dir/a.zip HTTP/1.0\r\n"
                         "Host: h.test\r\n"
                         "User-Agent: UA/1\r\n"
                         "Accept-Language: fr\r\n"
                         "Accept: */*\r\n"
                         "Pragma: no-cache\r\n"
                         "X-A: 1\r\nX-B: 2\r\n"
                         "Referer: http://r.test/\r\n"
                         "\r\n");
}

// Nothing decodes a compressed body: a file would be saved still compressed.
TEST(RequestBuilder, NoSlotAsksForACompressedBody) {
    RequestBuilder b = plain();
    b.CustomHeaderCheck = true;
    // The encoding line appears once alone in a slot and once as the second line of another, so
    // filtering has to work per line: slot 4 vanishes and slot 7 keeps X-A.
    b.CustomHeader = {
        "", "", "", "", "Accept-Encoding: gzip,deflate", "", "", "X-A: 1\r\nAccept-Encoding: br"};
    b.CustomHeaderUse = {false, false, false, false, true, false, false, true};
    EXPECT_EQ(b.Build(), "GET /dir/a.zip HTTP/1.0\r\nHost: h.test\r\nX-A: 1\r\n\r\n");
}

// Off the origin its fetch began at, a request goes without the slots'
// lines that carry credentials; their other lines stay.
TEST(RequestBuilder, CredentialLinesOfTheSlotsStayAtTheFirstOrigin) {
    RequestBuilder b = plain();
    b.CustomHeaderCheck = true;
    b.CustomHeader = {"",
                      "",
                      "",
                      "",
                      "Cookie: s=4",
                      "",
                      "",
                      "X-A: 1\r\nAuthorization: Bearer T\r\n"
                      "Proxy-Authorization: Basic P"};
    b.CustomHeaderUse = {false, false, false, false, true, false, false, true};
    // The cookie and Authorization lines go out while CustomCredentials has its default. The
    // proxy's line is missing already here, because Path was not set to a proxy.
    EXPECT_EQ(b.Build(), "GET /dir/a.zip HTTP/1.0\r\nHost: h.test\r\nCookie: s=4\r\nX-A: "
                         "1\r\nAuthorization: Bearer T\r\n\r\n");
    // Now the cookie and Authorization lines are held back too, while X-A from the same slot
    // stays.
    b.CustomCredentials = false;
    EXPECT_EQ(b.Build(), "GET /dir/a.zip HTTP/1.0\r\nHost: h.test\r\nX-A: 1\r\n\r\n");
}

// The slots' Proxy-Authorization line is the proxy's: it goes with a request
// the proxy reads, whatever origin it is for, and on a tunnel's CONNECT in
// place of the request inside it; with no proxy, nowhere.
TEST(RequestBuilder, TheSlotsProxyLineGoesWhereTheProxyReadsIt) {
    RequestBuilder b = plain();
    b.CustomHeaderCheck = true;
    // Written in lower case to show that the line is recognized in any case and sent in the
    // spelling it was given.
    b.CustomHeader[7] = "X-A: 1\r\nproxy-authorization: Basic P";
    b.CustomHeaderUse[7] = true;
    b.CustomHeader[4] = "Proxy-Authorization: Basic Q";
    // A slot not in use must not contribute, so Basic Q appears in none of the results.
    b.CustomHeaderUse[4] = false;
    // The lines come with their line breaks, ready to be placed in a CONNECT head.
    EXPECT_EQ(b.ProxyLines(), "proxy-authorization: Basic P\r\n");
    b.Path = RequestBuilder::Via::Origin;
    EXPECT_EQ(b.Build(), "GET /dir/a.zip HTTP/1.0\r\nHost: h.test\r\nX-A: 1\r\n\r\n");
    // Inside a tunnel the proxy does not see the request, so its line must stay out of it and be
    // taken from ProxyLines instead.
    b.Path = RequestBuilder::Via::Tunnel;
    EXPECT_EQ(b.Build(), "GET /dir/a.zip HTTP/1.0\r\nHost: h.test\r\nX-A: 1\r\n\r\n");
    b.Path = RequestBuilder::Via::Proxy;
    // Holding back the origin's credentials does not touch the proxy's line, since the proxy is
    // the same whatever the origin.
    b.CustomCredentials = false;
    EXPECT_EQ(b.Build(), "GET /dir/a.zip HTTP/1.0\r\nHost: h.test\r\nX-A: 1\r\n"
                         "proxy-authorization: Basic P\r\n\r\n");
    // Switching the slots off as a whole wins over the use flag of slot 7.
    b.CustomHeaderCheck = false;
    EXPECT_EQ(b.ProxyLines(), "");
}

TEST(RequestBuilder, CookiesAuthorizationAndForm) {
    RequestBuilder b = plain();
    b.Cookies = {"a=1", "b=2"};
    b.AuthorizationID = "user";
    b.AuthorizationPass = "pass";
    // Option 1 sends the credentials at once, without waiting for a challenge.
    b.AuthorizationOption = 1;
    b.FormBody = "q=x&r=y";
    // The form turns the request into a POST, and its 7 bytes q=x&r=y give the Content-Length. The
    // cookies share one line, with "; " after the last one as well. The Basic value is the Base64
    // of the ID, a colon and the pass.
    EXPECT_EQ(b.Build(), "POST /dir/a.zip HTTP/1.0\r\n"
                         "Host: h.test\r\n"
                         "User-Agent: UA/1\r\n"
                         "Accept-Language: ja,en-us\r\n"
                         "Referer: http://r.test/\r\n"
                         "Cookie: a=1; b=2; \r\n"
                         "Authorization: Basic dXNlcjpwYXNz\r\n"
                         "Content-Type: application/x-www-form-urlencoded\r\n"
                         "Content-Length: 7\r\n"
                         "\r\n"
                         "q=x&r=y");
}

TEST(RequestBuilder, CredentialsGoOutAsTheOptionSays) {
    struct Row {
        int option;
        bool afterChallenge;
        const char* pass;
        bool sent;
    };
    // Option 0 sends them after a challenge, option 1 without one; -1 and 2 send nothing even
    // after a 401. An empty pass suppresses the line although the option would allow it.
    const Row rows[] = {
        {0, false, "p", false}, {0, true, "p", true},  {1, false, "p", true},
        {-1, true, "p", false}, {2, true, "p", false}, {1, true, "", false},
    };
    for (const Row& r : rows) {
        RequestBuilder b = plain();
        b.AuthorizationID = "u";
        b.AuthorizationPass = r.pass;
        b.AuthorizationOption = r.option;
        b.AfterChallenge = r.afterChallenge;
        EXPECT_EQ(b.Build().find("Authorization:") != std::string::npos, r.sent)
            << "option " << r.option << ", after 401 " << r.afterChallenge << ", pass \"" << r.pass
            << "\"";
    }
}

// A header set's own Authorization line (in any slot, any letter case) and
// the item's credentials never go together: the credentials, when they go,
// go in its place.
TEST(RequestBuilder, CredentialsGoInPlaceOfTheHeaderSetsAuthorizationLine) {
    struct Row {
        const char* name;
        int option;
        bool afterChallenge;
        // The authorization lines expected in the request, joined in order with their line breaks.
        // Before a challenge both slot lines stay; afterwards the single Basic line, Base64 of
        // u:p, replaces the two.
        const char* authorization;
    };
    const Row rows[] = {
        {"BeforeAChallenge", 0, false, "Authorization: Bearer t\r\nauthorization : y\r\n"},
        {"AfterAChallenge", 0, true, "Authorization: Basic dTpw\r\n"},
        {"CredentialsAlways", 1, false, "Authorization: Basic dTpw\r\n"},
    };
    for (const Row& row : rows) {
        RequestBuilder b = plain();
        b.CustomHeaderCheck = true;
        b.CustomHeaderUse = {false, false, false, false, true, false, false, true};
        b.CustomHeader[4] = "Authorization: Bearer t";
        b.CustomHeader[7] = "X-A: 1\r\nauthorization : y";
        b.AuthorizationID = "u";
        b.AuthorizationPass = "p";
        b.AuthorizationOption = row.option;
        b.AfterChallenge = row.afterChallenge;
        std::string lines;
        const std::string r = b.Build();
        // Walks the line breaks of the request. The request line is skipped, as it has no break
        // before it.
        for (std::size_t at = 0; (at = r.find("\r\n", at)) != std::string::npos;) {
            const std::size_t end = r.find("\r\n", at + 2);
            // The count reaches past the text to include the line's own break: with breaks at 10
            // and 20 the line starts at 12 and takes 10 characters, 8 of text and 2 of break.
            // After the last break end is npos, and substr stops at the string's end.
            const std::string line = r.substr(at + 2, end - at);
            if (QByteArray::fromStdString(line).toLower().startsWith("authorization"))
                lines += line;
            // Steps to the start of the line just read, so that the next search finds its closing
            // break and no line is missed.
            at += 2;
        }
        EXPECT_EQ(lines, row.authorization) << row.name;
        EXPECT_NE(r.find("\r\nX-A: 1\r\n"), std::string::npos) << row.name;
    }
}

// A referer made of a URL that carries a user name and password (a rule
// applied to such a URL, a page refresh's restart) goes without them: the
// page it is sent to may be another server's.
TEST(RequestBuilder, ARefererCarriesNoCredentials) {
    struct Row {
        const char* name;
        const char* referer;
        const char* sent;
    };
    const Row rows[] = {
        {"UserAndPassword", "http://u:p@r.test/a/", "http://r.test/a/"},
        {"UserAlone", "https://u@r.test:8443/", "https://r.test:8443/"},
        {"AtSignInThePassword", "http://u:p@w@r.test/", "http://r.test/"},
        {"AtSignInThePath", "http://r.test/a@b/", "http://r.test/a@b/"},
        {"AtSignInTheQuery", "http://r.test?a@b", "http://r.test?a@b"},
        {"NoURL", "a@b", "a@b"},
    };
    for (const Row& row : rows) {
        RequestBuilder b = plain();
        b.Referer = row.referer;
        // Searching with the breaks on both sides makes the whole line match, not just its
        // beginning.
        EXPECT_NE(b.Build().find("\r\nReferer: " + std::string(row.sent) + "\r\n"),
                  std::string::npos)
            << row.name << "\n"
            << b.Build();
    }
}

TEST(RequestBuilder, NoValueFromOutsideCanAddALine) {
    RequestBuilder b = plain();
    b.Target = "/a\r\nX-Target: 1";
    b.Host = "h.test\r\nX-Host: 1";
    b.UserAgent = "UA\r\nX-Agent: 1";
    // A bare line feed, without the carriage return, must not start a line either.
    b.Referer = "http://r/\nX-Referer: 1";
    // The length is given because a string built from the literal alone would end at the zero
    // byte.
    b.Cookies = {"a=1\r\nX-Cookie: 1", std::string("b=2\0X", 5)};
    b.CustomHeaderCheck = true;
    b.CustomHeaderUse = {true, true, true, false, false, false, false, true};
    // A slot may hold several lines, so its line breaks cannot simply be removed; it is the blank
    // line, which would end the head early, that must not get through.
    b.CustomHeader[2] = "Accept: */*\r\n\r\nGET /evil HTTP/1.0";
    b.CustomHeader[7] = "\r\n\r\n";
    const std::string r = b.Build();
    EXPECT_EQ(r.find("\r\nX-"), std::string::npos) << r;
    EXPECT_EQ(r.find('\0'), std::string::npos);
    // The head ends at its one blank line, the last thing written.
    EXPECT_EQ(r.find("\r\n\r\n"), r.size() - 4) << r;
}

} // namespace
