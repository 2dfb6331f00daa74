/*
 * Checks that a body reader hands on exactly the body's bytes and ends in the right state for each
 * framing. Each row gives the bytes on the wire, the body within them and the final state. The
 * test plays a row through fresh readers at every cut into two parts, and then once more byte by
 * byte.
 */
#include "net/BodyReader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using Framing = BodyReader::Framing;
using State = BodyReader::State;

struct BodyCase {
    const char* name;
    Framing framing;
    double length;
    std::string wire;
    std::string body;
    State end;
};
void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << c.name;
}

// In the malformed row the first chunk is whole before the bad size "zz" is met, so its "hello" is
// still delivered. UntilClose stays at More, because no byte on the wire can end such a body.
const BodyCase kCases[] = {
    {"LengthEndsTheBody", Framing::Length, 5, "helloEXTRA-BYTES", "hello", State::Done},
    {"LengthNotReached", Framing::Length, 10, "hello", "hello", State::More},
    {"ZeroLengthIsCompleteAtOnce", Framing::Length, 0, "EXTRA", "", State::Done},
    {"ChunkedEndsAfterTheLastChunk", Framing::Chunked, 0, "5\r\nhello\r\n0\r\n\r\nEXTRA", "hello",
     State::Done},
    {"ChunkedMalformed", Framing::Chunked, 0, "5\r\nhello\r\nzz\r\n", "hello", State::Malformed},
    {"UntilCloseTakesEverything", Framing::UntilClose, 0, "helloEXTRA", "helloEXTRA", State::More},
};

class BodyReaderCases : public ::testing::TestWithParam<BodyCase> {};

// The same body, and the same verdict, wherever the reads cut the bytes, by
// both the copying and the in-place form.
TEST_P(BodyReaderCases, EndsWhereItsFramingSaysWhateverTheSplit) {
    const BodyCase& c = GetParam();
    // The cut runs from 0 to the full size inclusive, so at both ends one part is empty and the
    // readers must take an empty read.
    for (std::size_t cut = 0; cut <= c.wire.size(); ++cut) {
        BodyReader copying;
        BodyReader inPlace;
        copying.Start(c.framing, c.length);
        inPlace.Start(c.framing, c.length);
        std::string out;
        std::string taken;
        for (const std::string_view part :
             {std::string_view(c.wire).substr(0, cut), std::string_view(c.wire).substr(cut)}) {
            copying.Feed(part, out);
            std::string bytes(part);
            // Take strips `bytes` down to its body bytes in place, while Feed appends them to
            // `out`.
            inPlace.Take(bytes);
            taken += bytes;
        }
        EXPECT_EQ(out, c.body) << "cut at " << cut;
        EXPECT_EQ(taken, c.body) << "cut at " << cut;
        EXPECT_EQ(copying.state(), c.end) << "cut at " << cut;
        EXPECT_EQ(inPlace.state(), c.end) << "cut at " << cut;
        // Delivered counts body bytes and not wire bytes: 5 for the first chunked row, whose wire
        // is 20 bytes long.
        EXPECT_EQ(copying.Delivered(), static_cast<double>(c.body.size()));
    }
    BodyReader r;
    r.Start(c.framing, c.length);
    std::string out;
    for (const char ch : c.wire)
        r.Feed(std::string_view(&ch, 1), out);
    EXPECT_EQ(out, c.body) << "byte by byte";
    EXPECT_EQ(r.state(), c.end) << "byte by byte";
}

INSTANTIATE_TEST_SUITE_P(Bodies, BodyReaderCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
