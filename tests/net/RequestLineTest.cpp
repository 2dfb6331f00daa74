/*
 * Checks the text helpers that write a request's first lines: the byte range of a download
 * segment, the opening lines of a probe, and the exchange of a finished request's first line. The
 * ranges come from a table of segments, the probes from calls whose flags overlap so that the
 * precedence among them shows.
 */
#include "net/RequestLine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// One row of a segment table: where the segment starts, how long it is and how much of it is held.
struct RangeCase {
    const char* name;
    bool resume;
    int id;
    // A fresh or resumed final segment is asked for with an open end, except when its id is 0.
    bool finalSegment;
    // Offsets are doubles, so the range must be written out in whole digits; the last row passes
    // what 32 bits can hold.
    double start;
    double size;
    double held;
    const char* expected;
};
void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << c.name;
}

// Traced for MiddleSegmentResumed: the range begins at 2000 + 300 = 2300 and ends at 2000 + 1000 -
// 1 = 2999, as the end is inclusive. Held bytes move the start alone. A fresh segment 0 begins at
// byte 0 whatever its start says: 50 + 1000 - 1 still gives the end 1049.
const RangeCase kRanges[] = {
    {"FirstSegmentFresh", false, 0, false, 0, 1000, 0, "bytes=0-999"},
    {"FirstSegmentIgnoresItsStartButForItsEnd", false, 0, true, 50, 1000, 0, "bytes=0-1049"},
    {"MiddleSegmentFresh", false, 2, false, 2000, 1000, 0, "bytes=2000-2999"},
    {"MiddleSegmentResumed", true, 2, false, 2000, 1000, 300, "bytes=2300-2999"},
    {"FirstSegmentResumed", true, 0, false, 0, 1000, 300, "bytes=300-999"},
    {"FinalSegmentFresh", false, 4, true, 4000, 1003, 0, "bytes=4000-"},
    {"FinalSegmentResumed", true, 4, true, 4000, 1003, 50, "bytes=4050-"},
    {"OneByteLeft", true, 1, false, 1000, 1000, 999, "bytes=1999-1999"},
    {"PastFourGigabytes", false, 3, false, 6442450944.0, 2147483648.0, 0,
     "bytes=6442450944-8589934591"},
};

class SegmentRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(SegmentRange, FollowsTheSegmentTable) {
    const RangeCase& c = GetParam();
    EXPECT_EQ(RequestLine::SegmentRange(c.resume, c.id, c.finalSegment, c.start, c.size, c.held),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, SegmentRange, ::testing::ValuesIn(kRanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RequestLine, ProbeLinesByTheFirstCaseThatApplies) {
    // Resuming wins over everything and names no Connection.
    EXPECT_EQ(RequestLine::Probe("/a", true, 10240, true, true, false, true),
              "GET /a HTTP/1.1\r\nRange: bytes=10240-\r\n");
    // A known version goes with a resume as If-Range, line breaks taken out;
    // a request from the first byte names none.
    EXPECT_EQ(RequestLine::Probe("/a", true, 10240, false, false, true, true, "\"v1\"\r\nX: 1"),
              "GET /a HTTP/1.1\r\nRange: bytes=10240-\r\nIf-Range: \"v1\"X: 1\r\n");
    // The same version is passed, but without a resume it is left out.
    EXPECT_EQ(RequestLine::Probe("/a", false, 0, false, false, true, true, "\"v1\""),
              "GET /a HTTP/1.1\r\nRange: bytes=0-\r\nConnection: Close\r\n");
    EXPECT_EQ(RequestLine::Probe("/a", false, 0, false, false, true, true),
              "GET /a HTTP/1.1\r\nRange: bytes=0-\r\nConnection: Close\r\n");
    // The flags for HEAD and POST are both set, and HEAD wins.
    EXPECT_EQ(RequestLine::Probe("/a", false, 0, true, true, true, false),
              "HEAD /a HTTP/1.1\r\nConnection: Close\r\n");
    // The range flag is set here, but without HTTP/1.1 it adds no line.
    EXPECT_EQ(RequestLine::Probe("/a", false, 0, false, true, false, true), "POST /a HTTP/1.0\r\n");
    // The line break in the target is removed, so X: 1 stays part of the request line.
    EXPECT_EQ(RequestLine::Probe("/a\r\nX: 1", false, 0, false, false, false, false),
              "GET /aX: 1 HTTP/1.0\r\n");
}

// The new text may be several lines and brings its own line breaks; just the old first line, its
// break included, gives way to it.
TEST(RequestLine, ReplaceKeepsEverythingAfterTheFirstLine) {
    EXPECT_EQ(RequestLine::Replace("POST /a HTTP/1.0\r\nHost: h\r\n\r\nbody",
                                   "HEAD /a HTTP/1.1\r\nRange: bytes=0-\r\n"),
              "HEAD /a HTTP/1.1\r\nRange: bytes=0-\r\nHost: h\r\n\r\nbody");
}

} // namespace
