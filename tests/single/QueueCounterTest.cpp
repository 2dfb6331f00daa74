/*
 * Checks the counter label and the total behind it. While idle the total is computed anew whatever
 * it was before; while running it is kept between calls unless a recount is asked for.
 */
#include "single/QueueCounter.h"

#include <gtest/gtest.h>

namespace {

struct CounterCase {
    const char* name;
    bool running;
    bool recount;
    int rows;
    const char* currentURL;
    int totalBefore;
    const char* label;
    int totalAfter;
};

// Idle, the total is the rows plus one for a current URL that counts: 4 + 1 = 5. Running, the
// label's left number is total minus rows: 5 - 3 = 2 gives 2/5. A recount first sets the total to
// rows plus one.
const CounterCase kCounters[] = {
    {"IdleFourRowsAndAURL", false, false, 4, "http://h/a", 0, "5", 5},
    {"IdleEmpty", false, true, 0, "", 7, "0", 0},
    {"IdleCountsWhateverRecountSays", false, false, 2, "", 9, "2", 2},
    {"RunningFirstOfFive", true, true, 4, "http://h/1", 0, "1/5", 5},
    {"RunningSecondOfFive", true, false, 3, "http://h/2", 5, "2/5", 5},
    {"RunningLastOfFive", true, false, 0, "http://h/5", 5, "5/5", 5},
    // Rows removed by a caller that does not recount raise the left number.
    {"RunningRowsRemovedWithoutRecount", true, false, 1, "http://h/2", 5, "4/5", 5},
    // An item added while running counts again from the current item.
    {"RunningItemAddedRecounts", true, true, 4, "http://h/2", 5, "1/5", 5},
    {"FtpIsNotCounted", false, false, 1, "ftp://h/a", 0, "1", 1},
    {"UpperCaseHttpIsCounted", false, false, 1, "HTTP://h/a", 0, "2", 2},
    {"TtpIsCounted", false, false, 0, "ttp://h/a", 0, "1", 1},
    {"PlainTextIsNotCounted", false, false, 0, "example", 0, "0", 0},
};

class Counter : public ::testing::TestWithParam<CounterCase> {};

TEST_P(Counter, LabelAndTotal) {
    const CounterCase& c = GetParam();
    // Passed by reference and overwritten, so the row's value is copied first.
    int total = c.totalBefore;
    EXPECT_EQ(QueueCounter::TotalCountInfo(c.running, c.recount, c.rows, c.currentURL, total),
              c.label);
    EXPECT_EQ(total, c.totalAfter);
}

INSTANTIATE_TEST_SUITE_P(QueueCounter, Counter, ::testing::ValuesIn(kCounters),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
