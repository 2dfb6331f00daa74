#include "net/HttpExchange.h"
#include "net/DownloadErrors.h"

#include <gtest/gtest.h>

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
    int count = 0;
    EXPECT_TRUE(HttpExchange::AnswerChallenge(count, "secret"));
    EXPECT_FALSE(HttpExchange::AnswerChallenge(count, "secret"));
    count = 0;
    EXPECT_FALSE(HttpExchange::AnswerChallenge(count, ""));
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

} // namespace
