/*
 * Feeds HTTP answers to PageAnswer::Take in pieces, as a socket might deliver them, and checks the
 * verdict and what is left in the buffer. The table holds whole answers; feed hands over the
 * pieces and carries the parse state from one call to the next. A parameterized test splits each
 * answer in two at every position, and a separate test covers the size limit given to Take.
 */
#include "net/PageAnswer.h"

#include "support/InterimAnswers.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using AnswerState = PageAnswer::State;

struct PageCase {
    const char* name;
    std::string wire;
    // What the buffer holds once the answer is complete (or at the end).
    std::string buffer;
    AnswerState end;
};
void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.name;
}

// Has to stand ahead of kAnswerCases, which is built from it at start-up: objects at namespace
// scope in one file are initialized in the order of their definitions.
const std::string kHead5 = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";

const PageCase kAnswerCases[] = {
    {"BodyEndsAtTheLength", kHead5 + "hello", kHead5 + "hello", AnswerState::Complete},
    {"BytesPastTheLengthAreCut", kHead5 + "helloEXTRA-BYTES", kHead5 + "hello",
     AnswerState::Complete},
    {"TwoDifferentLengthsAreUnusable",
     "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhelloX", "",
     AnswerState::Unusable},
    {"NegativeLengthIsUnusable", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello", "",
     AnswerState::Unusable},
    {"NoHttpAnswer", "SSH-2.0-OpenSSH\r\n\r\n", "", AnswerState::Unusable},
    {"WithoutALengthItWaitsForTheClose", "HTTP/1.0 200 OK\r\n\r\npage",
     "HTTP/1.0 200 OK\r\n\r\npage", AnswerState::NeedMore},
    {"InterimAnswersArePassedOver", bm::test::kInterimAnswers + kHead5 + "hello", kHead5 + "hello",
     AnswerState::Complete},
};

class PageAnswerCases : public ::testing::TestWithParam<PageCase> {};

// Take leaves its progress in the caller's variables, so they are declared outside the loop. The
// first verdict other than NeedMore ends the feeding, and later parts are then not offered.
AnswerState feed(const std::vector<std::string_view>& parts, std::string& buffer) {
    bool headerCheck = false;
    bool nonLengthCheck = false;
    double cLength = 0;
    AnswerState s = AnswerState::NeedMore;
    for (const std::string_view part : parts) {
        s = PageAnswer::Take({buffer, headerCheck, nonLengthCheck, cLength}, part);
        if (s != AnswerState::NeedMore)
            break;
    }
    return s;
}

TEST_P(PageAnswerCases, SameVerdictWhereverTheReadsCutTheAnswer) {
    const PageCase& c = GetParam();
    // At the last cut the first part is the whole answer and the second is empty; an empty read
    // must leave a NeedMore verdict as it was.
    for (std::size_t cut = 1; cut <= c.wire.size(); ++cut) {
        std::string buffer;
        const AnswerState s =
            feed({std::string_view(c.wire).substr(0, cut), std::string_view(c.wire).substr(cut)},
                 buffer);
        // The read that completes the head may complete the answer too.
        EXPECT_EQ(s == AnswerState::CompleteWithHead ? AnswerState::Complete : s, c.end)
            << "cut at " << cut;
        // The empty buffer strings in the Unusable rows are no expectation; only the verdict
        // counts there.
        if (c.end != AnswerState::Unusable) {
            EXPECT_EQ(buffer, c.buffer) << "cut at " << cut;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, PageAnswerCases, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PageAnswer, ABodyPastTheLimitCompletesTheAnswer) {
    std::string buffer;
    const std::string head = "HTTP/1.0 200 OK\r\n\r\n";
    EXPECT_EQ(feed({head, std::string(100, 'x')}, buffer), AnswerState::NeedMore);
    buffer.clear();
    bool headerCheck = false;
    bool nonLengthCheck = false;
    double cLength = 0;
    // The head alone is 19 bytes, below the limit of 50, so it still needs more. The 100 bytes
    // after it pass the limit and complete the answer without a close, whereas the same input
    // without the argument stayed at NeedMore.
    EXPECT_EQ(PageAnswer::Take({buffer, headerCheck, nonLengthCheck, cLength}, head, 50),
              AnswerState::NeedMore);
    EXPECT_EQ(
        PageAnswer::Take({buffer, headerCheck, nonLengthCheck, cLength}, std::string(100, 'x'), 50),
        AnswerState::Complete);
    EXPECT_TRUE(nonLengthCheck);
}

} // namespace
