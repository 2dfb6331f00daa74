/*
 * Checks the split of a download into five byte ranges and the test of a server's answer to a
 * range request. For each size the loop adds up the lengths, so a gap, an overlap or a wrong total
 * shows. Sizes are doubles, which hold whole numbers of this magnitude exactly, so plain equality
 * will do.
 */
#include "single/SegmentPlan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PlanCase {
    const char* name;
    double size;
    // The size divided by five, rounded to the nearest whole number: 1000003 / 5 = 200000.6 gives
    // 200001.
    double chunk;
    // What four chunks leave, less 4: 1000000 - 800000 - 4 = 199996.
    double planned4;
    std::array<double, 5> fileLengths;
};

// c = 200000: sizes 5c, 5c + 1 and 5c + 3.
const PlanCase kPlans[] = {
    {"FiveC", 1000000, 200000, 199996, {200001, 200000, 200000, 200000, 199999}},
    {"FiveCPlusOne", 1000001, 200000, 199997, {200001, 200000, 200000, 200000, 200000}},
    {"FiveCPlusThree", 1000003, 200001, 199995, {200002, 200001, 200001, 200001, 199998}},
};

class SegmentPlanCases : public ::testing::TestWithParam<PlanCase> {};

TEST_P(SegmentPlanCases, RangesCoverTheFileOnceAndMatchThePlan) {
    const PlanCase& c = GetParam();
    const SegmentPlan p = SegmentPlan::For(c.size);
    EXPECT_EQ(p.chunk, c.chunk);
    double covered = 0;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.planned[i], i < 4 ? c.chunk : c.planned4);
        // Equals first[i] except for segment 0, where start is 1 and first is 0: with a chunk of
        // 200000 both are 200001 for segment 1.
        EXPECT_EQ(p.start[i], i * c.chunk + 1);
        EXPECT_EQ(p.length[i], c.fileLengths[i]);
        // Each range begins where the one before it ended.
        EXPECT_EQ(p.first[i], covered);
        covered += p.length[i];
    }
    EXPECT_EQ(covered, c.size);
    // The join check's offsets: one byte more for segment 0, three for 4.
    EXPECT_EQ(p.length[0] - 1, p.planned[0]);
    EXPECT_EQ(p.length[4] - 3, p.planned[4]);
}

INSTANTIATE_TEST_SUITE_P(SegmentPlan, SegmentPlanCases, ::testing::ValuesIn(kPlans),
                         [](const auto& info) { return std::string(info.param.name); });

struct RangeCase {
    const char* name;
    const char* head;
    double from;
    double size;
    bool served;
};

// A part counts only with status 206 and a Content-Range whose start is from and whose total is
// size: 5-99/100 fails on the start, 0-99/101 on the total. A 200 answer fails even when from is
// 0.
const RangeCase kRanges[] = {
    {"PartFromTheStart", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-99/100\r\n", 0,
     100, true},
    {"WholeFileIgnoresTheRange", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n", 0, 100, false},
    {"PartFromElsewhere", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 5-99/100\r\n", 0,
     100, false},
    {"PartOfAnotherSize", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-99/101\r\n", 0,
     100, false},
    {"PartWithoutContentRange", "HTTP/1.1 206 Partial Content\r\nContent-Length: 100\r\n", 0, 100,
     false},
    {"SecondLookFrom10240",
     "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 10240-99999/100000\r\n", 10240, 100000,
     true},
};

class RangeServedCases : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeServedCases, OnlyAMatchingPartCounts) {
    const RangeCase& c = GetParam();
    EXPECT_EQ(SegmentPlan::RangeServed(c.head, c.from, c.size), c.served);
}

INSTANTIATE_TEST_SUITE_P(SegmentPlan, RangeServedCases, ::testing::ValuesIn(kRanges),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
