/*
 * Feeds server replies to ResponseHead in whole and in pieces and checks that the state, head,
 * body and status do not depend on how the reads were cut. Feed takes bytes and reports the state;
 * Head, Body and Status then give the parts, and Reset starts over. One table holds ordinary,
 * interim and malformed replies, a second one heads around the size limit. Further tests cover
 * endless heads, the status of a complete text and taking the body out.
 */
#include "net/ResponseHead.h"

#include "support/InterimAnswers.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using HeadState = ResponseHead::State;

struct HeadCase {
    const char* name;
    std::string bytes;
    HeadState state;
    // Includes the blank line when the head is complete. While more is needed it is what has come
    // so far, without interim answers.
    std::string head;
    std::string body;
    // Already known before the head is complete, as NoBlankLineYet shows with 200; 0 while there
    // is no final status line.
    int status;
};
void PrintTo(const HeadCase& c, std::ostream* os) {
    *os << c.name;
}

const HeadCase kHeadCases[] = {
    {"HeadAndBody", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", HeadState::Complete,
     "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n", "abc", 200},
    {"HeadAlone", "HTTP/1.0 404 Not Found\r\n\r\n", HeadState::Complete,
     "HTTP/1.0 404 Not Found\r\n\r\n", "", 404},
    {"LowerCaseProtocol", "http/1.0 200 ok\r\n\r\nx", HeadState::Complete,
     "http/1.0 200 ok\r\n\r\n", "x", 200},
    // The body may spell a blank line or a header of its own: only the first
    // blank line ends the head.
    {"BodyHoldsBlankLineAndHeader", "HTTP/1.1 200 OK\r\nA: 1\r\n\r\nLocation: x\r\n\r\nmore",
     HeadState::Complete, "HTTP/1.1 200 OK\r\nA: 1\r\n\r\n", "Location: x\r\n\r\nmore", 200},
    {"NoBlankLineYet", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n", HeadState::NeedMore,
     "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n", "", 200},
    {"NotHttp", "<html><body>hi</body></html>", HeadState::NotHTTP, "", "", 0},
    {"StatusWithoutReason", "HTTP/1.0 204\r\n\r\n", HeadState::Complete, "HTTP/1.0 204\r\n\r\n", "",
     204},
    // A status is three digits or the answer is no HTTP: never a number of
    // another form converted from a double.
    {"StatusNotANumber", "HTTP/1.1 abc OK\r\n\r\n", HeadState::NotHTTP, "", "", 0},
    {"StatusInExponentForm", "HTTP/1.1 9e9 OK\r\n\r\nbody", HeadState::NotHTTP, "", "", 0},
    {"StatusOfTwoDigits", "HTTP/1.1 20 OK\r\n\r\n", HeadState::NotHTTP, "", "", 0},
    {"StatusOfFourDigits", "HTTP/1.1 2000 OK\r\n\r\n", HeadState::NotHTTP, "", "", 0},
    {"StatusWithSign", "HTTP/1.1 -20 OK\r\n\r\n", HeadState::NotHTTP, "", "", 0},
    {"ShortStatusLine", "HTTP/1.1\r\n\r\n", HeadState::NotHTTP, "", "", 0},
    // The status is read from the head alone, never from the bytes after it.
    {"StatusOnlyAfterTheHead", "HTTP\r\n\r\n 200\r\n\r\nbody", HeadState::NotHTTP, "", "", 0},
    // Interim answers come before the final one on the same connection: the
    // head is the final answer's. A switch of protocols is final.
    {"InterimAnswersBeforeTheFinalOne",
     bm::test::kInterimAnswers + "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc",
     HeadState::Complete, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n", "abc", 200},
    {"OnlyInterimAnswersSoFar", bm::test::kInterimAnswers, HeadState::NeedMore, "", "", 0},
    {"NoHttpAfterAnInterimAnswer", "HTTP/1.1 100 Continue\r\n\r\n<html>", HeadState::NotHTTP, "",
     "", 0},
    {"SwitchOfProtocolsIsFinal", "HTTP/1.1 101 Switching Protocols\r\n\r\nabc", HeadState::Complete,
     "HTTP/1.1 101 Switching Protocols\r\n\r\n", "abc", 101},
};

class ResponseHeadCases : public ::testing::TestWithParam<HeadCase> {};

// Returns nothing because ASSERT_EQ leaves the function by a plain return. That ends this check
// alone, so the calling test goes on with its next cut.
void check(const ResponseHead& r, const HeadCase& c, const std::string& how) {
    ASSERT_EQ(r.state(), c.state) << how;
    // The rows for such replies leave the other fields empty as fillers; they are not compared.
    if (c.state == HeadState::NotHTTP)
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
    // Runs from 1 to one less than the size, so neither part is empty. The 16 bytes of
    // StatusWithoutReason give 15 cuts, among them those inside the status and the blank line.
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
        ResponseHead r;
        r.Feed(std::string_view(c.bytes).substr(0, cut));
        r.Feed(std::string_view(c.bytes).substr(cut));
        check(r, c, "cut at " + std::to_string(cut));
    }
    ResponseHead r;
    // The view points at the loop's own character, gone after the iteration, so Feed has to take
    // the byte over during the call.
    for (const char ch : c.bytes)
        r.Feed(std::string_view(&ch, 1));
    check(r, c, "byte by byte");
}

INSTANTIATE_TEST_SUITE_P(Replies, ResponseHeadCases, ::testing::ValuesIn(kHeadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResponseHead, TellsAnAnswerThatIsNotHttpFromItsFirstByte) {
    ResponseHead r;
    // No status line can begin with this byte, so there is no waiting for more.
    EXPECT_EQ(r.Feed("<"), HeadState::NotHTTP);
    // The verdict is final: a proper reply fed afterwards does not change it.
    EXPECT_EQ(r.Feed("HTTP/1.1 200 OK\r\n\r\n"), HeadState::NotHTTP);
    ResponseHead h;
    // A lower-case h can still become http/, so the answer stays open.
    EXPECT_EQ(h.Feed("h"), HeadState::NeedMore);
}

TEST(ResponseHead, RefusesAHeadWithoutEnd) {
    ResponseHead r;
    r.Feed("HTTP/1.1 200 OK\r\n");
    const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
    HeadState s = HeadState::NeedMore;
    // The bound of 100 lines of 1012 bytes, about 101 kilobytes, lets a lost limit fail the test
    // instead of looping forever.
    for (int i = 0; i < 100 && s == HeadState::NeedMore; ++i)
        s = r.Feed(line);
    EXPECT_EQ(s, HeadState::TooLong);
    // The head may overshoot by at most the read that crossed the limit.
    EXPECT_LE(r.Head().size(), ResponseHead::kMaxHeadBytes + line.size());
}

// The head limit holds however the reads cut the head: a head past it that
// arrives in one read is refused like one that arrives byte by byte.
struct LimitCase {
    const char* name;
    // Size of the head with its blank line, the same count the limit applies to.
    std::size_t headBytes;
    HeadState state;
};
void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

// The limit itself is still allowed; one byte more is not. At two bytes over, half of the four
// bytes of the blank line lie within the limit, which must not be enough to accept the head.
const LimitCase kLimits[] = {
    {"AtTheLimit", ResponseHead::kMaxHeadBytes, HeadState::Complete},
    {"OneByteOver", ResponseHead::kMaxHeadBytes + 1, HeadState::TooLong},
    {"BlankLineStraddlesTheLimit", ResponseHead::kMaxHeadBytes + 2, HeadState::TooLong},
    {"SeventyKilobytes", 70 * 1000, HeadState::TooLong},
};

// A head of exactly `size` bytes, its blank line included, then a body.
std::string headOfSize(std::size_t size) {
    const std::string start = "HTTP/1.1 200 OK\r\nX-Filler: ";
    // The filler takes what the start (27 bytes) and the blank line (4) leave: a size of 100 gives
    // 69 letters. A size below 31 would wrap the unsigned subtraction, so callers must stay above
    // that.
    return start + std::string(size - start.size() - 4, 'a') + "\r\n\r\nbody";
}

class ResponseHeadLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ResponseHeadLimit, SameVerdictInOneReadAndByteByByte) {
    const LimitCase& c = GetParam();
    const std::string bytes = headOfSize(c.headBytes);
    const std::size_t head = c.headBytes;
    // Looks at the parts for accepted heads only; a refused one has just its state compared here.
    const auto checkBody = [&](const ResponseHead& r, const char* how) {
        if (c.state == HeadState::Complete) {
            EXPECT_EQ(r.Head().size(), head) << how;
            EXPECT_EQ(r.Body(), "body") << how;
        }
    };
    {
        ResponseHead r;
        EXPECT_EQ(r.Feed(bytes), c.state) << "one read";
        checkBody(r, "one read");
    }
    // The cuts fall after the first byte, after the first and before the last byte of the blank
    // line, exactly behind the head, and two bytes into the body. The braces on 1 give the list a
    // single element type.
    for (const std::size_t cut : {std::size_t{1}, head - 3, head - 1, head, head + 2}) {
        ResponseHead r;
        r.Feed(std::string_view(bytes).substr(0, cut));
        EXPECT_EQ(r.Feed(std::string_view(bytes).substr(cut)), c.state) << "cut at " << cut;
        checkBody(r, "cut");
    }
    ResponseHead r;
    for (const char ch : bytes)
        r.Feed(std::string_view(&ch, 1));
    EXPECT_EQ(r.state(), c.state) << "byte by byte";
    checkBody(r, "byte by byte");
    // Read one byte at a time, the head must be refused at the first byte past the limit, so no
    // more than that one is kept.
    EXPECT_LE(r.Head().size(), ResponseHead::kMaxHeadBytes + 1);
}

INSTANTIATE_TEST_SUITE_P(Heads, ResponseHeadLimit, ::testing::ValuesIn(kLimits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResponseHead, InterimHeadsCountTowardTheLimit) {
    // A peer that sends interim answers without end never has its head read.
    const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
    // Complete interim heads of 25 bytes are fed until more than the limit was sent. If they were
    // discarded without being counted, the state would still be NeedMore when the loop ends.
    ResponseHead r;
    std::size_t sent = 0;
    while (r.state() == HeadState::NeedMore && sent <= ResponseHead::kMaxHeadBytes) {
        r.Feed(interim);
        sent += interim.size();
    }
    EXPECT_EQ(r.state(), HeadState::TooLong);
}

TEST(ResponseHead, StatusOfAWholeResponse) {
    EXPECT_EQ(ResponseHead::StatusOf("HTTP/1.1 302 Found\r\nLocation: x\r\n\r\n"), 302);
    // The status is read even when the line has no end yet.
    EXPECT_EQ(ResponseHead::StatusOf("HTTP/1.1 200"), 200);
    EXPECT_EQ(ResponseHead::StatusOf("HTTP/1.1 9e9\r\n\r\n"), 0);
    // A number past the range of a double gives 0 like other malformed statuses, not an overflowed
    // conversion.
    EXPECT_EQ(ResponseHead::StatusOf("HTTP/1.1 1e400\r\n\r\n"), 0);
    EXPECT_EQ(ResponseHead::StatusOf("HTTP/1.1 20"), 0);
    EXPECT_EQ(ResponseHead::StatusOf(""), 0);
}

TEST(ResponseHead, BytesAfterTheHeadAreBodyAndCanBeTaken) {
    ResponseHead r;
    r.Feed("HTTP/1.1 200 OK\r\n\r\nab");
    // Once the head is complete, later reads are appended to the body.
    r.Feed("cd");
    EXPECT_EQ(r.TakeBody(), "abcd");
    // Taking the body empties it, so the same bytes are not handed out twice.
    EXPECT_EQ(r.Body(), "");
    // Brings the object back to its starting state, ready for another reply.
    r.Reset();
    EXPECT_EQ(r.state(), HeadState::NeedMore);
    EXPECT_EQ(r.Head(), "");
}

} // namespace
