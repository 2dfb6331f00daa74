#include "net/ResponseHead.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using State = ResponseHead::State;

struct HeadCase {
    const char* name;
    std::string bytes;
    State state;
    std::string head;
    std::string body;
    int status;
};
void PrintTo(const HeadCase& c, std::ostream* os) {
    *os << c.name;
}

const HeadCase kCases[] = {
    {"HeadAndBody", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", State::Complete,
     "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n", "abc", 200},
    {"HeadAlone", "HTTP/1.0 404 Not Found\r\n\r\n", State::Complete,
     "HTTP/1.0 404 Not Found\r\n\r\n", "", 404},
    {"LowerCaseProtocol", "http/1.0 200 ok\r\n\r\nx", State::Complete, "http/1.0 200 ok\r\n\r\n",
     "x", 200},
    // The body may spell a blank line or a header of its own: only the first
    // blank line ends the head.
    {"BodyHoldsBlankLineAndHeader", "HTTP/1.1 200 OK\r\nA: 1\r\n\r\nLocation: x\r\n\r\nmore",
     State::Complete, "HTTP/1.1 200 OK\r\nA: 1\r\n\r\n", "Location: x\r\n\r\nmore", 200},
    {"NoBlankLineYet", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n", State::NeedMore,
     "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n", "", 200},
    {"NotHttp", "<html><body>hi</body></html>", State::NotHTTP, "", "", 0},
    {"StatusNotANumber", "HTTP/1.1 abc OK\r\n\r\n", State::Complete, "HTTP/1.1 abc OK\r\n\r\n", "",
     0},
    {"ShortStatusLine", "HTTP/1.1\r\n\r\n", State::Complete, "HTTP/1.1\r\n\r\n", "", 0},
};

class ResponseHeadCases : public ::testing::TestWithParam<HeadCase> {};

void check(const ResponseHead& r, const HeadCase& c, const std::string& how) {
    ASSERT_EQ(r.state(), c.state) << how;
    if (c.state == State::NotHTTP)
        return;
    EXPECT_EQ(r.Head(), c.head) << how;
    EXPECT_EQ(r.Body(), c.body) << how;
    EXPECT_EQ(r.Status(), c.status) << how;
}

TEST_P(ResponseHeadCases, SameResultWhereverTheReadsCutTheBytes) {
    const HeadCase& c = GetParam();
    {
        ResponseHead r;
        r.Feed(c.bytes);
        check(r, c, "one read");
    }
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
        ResponseHead r;
        r.Feed(std::string_view(c.bytes).substr(0, cut));
        r.Feed(std::string_view(c.bytes).substr(cut));
        check(r, c, "cut at " + std::to_string(cut));
    }
    ResponseHead r;
    for (const char ch : c.bytes)
        r.Feed(std::string_view(&ch, 1));
    check(r, c, "byte by byte");
}

INSTANTIATE_TEST_SUITE_P(Replies, ResponseHeadCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResponseHead, TellsAnAnswerThatIsNotHttpFromItsFirstByte) {
    ResponseHead r;
    EXPECT_EQ(r.Feed("<"), State::NotHTTP);
    EXPECT_EQ(r.Feed("HTTP/1.1 200 OK\r\n\r\n"), State::NotHTTP);
    ResponseHead h;
    EXPECT_EQ(h.Feed("h"), State::NeedMore);
}

TEST(ResponseHead, RefusesAHeadWithoutEnd) {
    ResponseHead r;
    r.Feed("HTTP/1.1 200 OK\r\n");
    const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
    State s = State::NeedMore;
    for (int i = 0; i < 100 && s == State::NeedMore; ++i)
        s = r.Feed(line);
    EXPECT_EQ(s, State::TooLong);
    EXPECT_LE(r.Head().size(), ResponseHead::kMaxHeadBytes + line.size());
}

TEST(ResponseHead, BytesAfterTheHeadAreBodyAndCanBeTaken) {
    ResponseHead r;
    r.Feed("HTTP/1.1 200 OK\r\n\r\nab");
    r.Feed("cd");
    EXPECT_EQ(r.TakeBody(), "abcd");
    EXPECT_EQ(r.Body(), "");
    r.Reset();
    EXPECT_EQ(r.state(), State::NeedMore);
    EXPECT_EQ(r.Head(), "");
}

} // namespace
