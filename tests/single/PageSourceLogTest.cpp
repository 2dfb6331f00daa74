/*
 * Checks the text that goes into the page source log: heading lengths, the address line, and the
 * removal of credentials and cookies from HTTP headers.
 */
#include "single/PageSourceLog.h"

#include <gtest/gtest.h>

namespace {

TEST(PageSourceLog, HeadingsHaveTheirDashes) {
    EXPECT_EQ(PageSourceLog::Heading(PageSourceLog::Kind::Connected).size(), 51u);
    EXPECT_EQ(PageSourceLog::Heading(PageSourceLog::Kind::Send).size(), 43u);
    EXPECT_EQ(PageSourceLog::Heading(PageSourceLog::Kind::Receive).size(), 45u);
    EXPECT_EQ(PageSourceLog::Heading(PageSourceLog::Kind::DisConnected).size(), 54u);
    EXPECT_EQ(PageSourceLog::AddressLine("127.0.0.1", 8080), "Address: 127.0.0.1  Port: 8080");
}

TEST(PageSourceLog, CredentialsAndCookiesNeverReachTheLog) {
    // The lower-case cookie line makes sure that header is matched whatever its case.
    const std::string request =
        "GET /a HTTP/1.1\r\nHost: h\r\nAuthorization: Basic dXNlcjpwdw==\r\n"
        "cookie: sid=secret\r\nProxy-Authorization: Basic eA==\r\n\r\n";
    const std::string answer = "HTTP/1.1 200 OK\r\nSet-Cookie: sid=secret2; path=/\r\n\r\nbody";
    const std::string out = PageSourceLog::Redacted(request) + PageSourceLog::Redacted(answer);
    EXPECT_EQ(out.find("dXNlcjpwdw"), std::string::npos);
    // Also finds secret2, so one search covers both the request's and the answer's cookie.
    EXPECT_EQ(out.find("secret"), std::string::npos);
    EXPECT_EQ(out.find("eA=="), std::string::npos);
    // The absence checks alone would pass on empty output; this one requires the header name to
    // stay, with *** for its value.
    EXPECT_NE(out.find("GET /a HTTP/1.1\r\nHost: h\r\nAuthorization: ***\r\n"), std::string::npos);
    EXPECT_NE(out.find("\r\n\r\nbody"), std::string::npos);
    EXPECT_EQ(PageSourceLog::Entry(PageSourceLog::Kind::Send, "x"),
              PageSourceLog::Heading(PageSourceLog::Kind::Send) + "\rx\r");
}

} // namespace
