#include "runtime/ChunkedDecoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace rt {
// The state by its name in a failure's message.
void PrintTo(ChunkedDecoder::State s, std::ostream* os) {
    static const char* const kNames[] = {"SizeLine", "Data", "DataEnd", "Done", "Malformed"};
    *os << kNames[static_cast<int>(s)];
}
} // namespace rt

namespace {

using rt::ChunkedDecoder;

using ChunkState = ChunkedDecoder::State;

struct ChunkCase {
    const char* name;
    std::string encoded;
    std::string decoded;
    ChunkState end;
};
void PrintTo(const ChunkCase& c, std::ostream* os) {
    *os << c.name;
}

const ChunkCase kChunkCases[] = {
    {"TwoChunks", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", "hello world", ChunkState::Done},
    {"SizeInEitherLetterCase",
     "1A\r\n" + std::string(26, 'x') + "\r\n1a\r\n" + std::string(26, 'y') + "\r\n0\r\n\r\n",
     std::string(26, 'x') + std::string(26, 'y'), ChunkState::Done},
    {"ChunkExtensionIgnored", "1a;name=value\r\n" + std::string(26, 'z') + "\r\n0\r\n\r\n",
     std::string(26, 'z'), ChunkState::Done},
    {"DataHoldsLineBreaks", "4\r\n\r\n\r\n\r\n0\r\n\r\n", "\r\n\r\n", ChunkState::Done},
    {"TrailerFieldsDropped", "3\r\nabc\r\n0\r\nExpires: never\r\n\r\nleftover", "abc",
     ChunkState::Done},
    {"CutInsideData", "5\r\nhel", "hel", ChunkState::Data},
    {"CutBeforeLastChunk", "5\r\nhello\r\n", "hello", ChunkState::SizeLine},
    {"CutInsideSizeLine", "5\r\nhello\r\n0", "hello", ChunkState::SizeLine},
    {"SizeLineWithoutDigits", "5\r\nhello\r\nzz\r\nmore\r\n0\r\n\r\n", "hello",
     ChunkState::Malformed},
    {"EmptySizeLine", "\r\n", "", ChunkState::Malformed},
    {"SizeTooLarge", "10000000000000000\r\nx", "", ChunkState::Malformed},
    // After the size's digits only blanks, an extension after ";" and the
    // line's CR LF may come: a "0" followed by anything else is no last
    // chunk, and the bytes that follow it cannot be read as the body's end.
    {"BlanksBeforeTheLineEndAndAnExtension", "5 \t;a=b\r\nhello\r\n0 \r\n\r\n", "hello",
     ChunkState::Done},
    {"ZeroFollowedByAHexPrefix",
     "5\r\nhello\r\n0xbb8\r\n" + std::string(3000, 'A') + "\r\n0\r\n\r\n", "hello",
     ChunkState::Malformed},
    {"ZeroFollowedByLetters", "5\r\nhello\r\n0zz\r\n\r\n", "hello", ChunkState::Malformed},
    {"ZeroWithAFraction", "5\r\nhello\r\n0.5\r\n\r\n", "hello", ChunkState::Malformed},
    {"SizeFollowedByOtherBytes", "5x\r\nhello\r\n0\r\n\r\n", "", ChunkState::Malformed},
    {"SizeLineEndedByALoneLF", "5\nhello\r\n0\r\n\r\n", "", ChunkState::Malformed},
    {"BareCRInAnExtension", "5;a\rb\r\nhello\r\n0\r\n\r\n", "", ChunkState::Malformed},
    // The two bytes after a chunk's data are its CR LF, and nothing else.
    {"DataFollowedByOtherBytes", "5\r\nhelloXX0\r\n\r\n", "hello", ChunkState::Malformed},
    {"DataFollowedByALoneLF", "5\r\nhello\n0\r\n\r\n", "hello", ChunkState::Malformed},
    {"DataFollowedByALoneCR", "5\r\nhello\r0\r\n\r\n", "hello", ChunkState::Malformed},
    {"CutInsideTheDataEnd", "5\r\nhello\r", "hello", ChunkState::DataEnd},
};

class ChunkedDecoderCases : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkedDecoderCases, SameBytesWhereverTheReadsCutTheBody) {
    const ChunkCase& c = GetParam();
    for (std::size_t cut = 0; cut <= c.encoded.size(); ++cut) {
        ChunkedDecoder d;
        std::string out;
        d.Feed(std::string_view(c.encoded).substr(0, cut), out);
        d.Feed(std::string_view(c.encoded).substr(cut), out);
        EXPECT_EQ(out, c.decoded) << "cut at " << cut;
        EXPECT_EQ(d.state(), c.end) << "cut at " << cut;
    }
    ChunkedDecoder d;
    std::string out;
    for (const char ch : c.encoded)
        d.Feed(std::string_view(&ch, 1), out);
    EXPECT_EQ(out, c.decoded) << "byte by byte";
    EXPECT_EQ(d.state(), c.end) << "byte by byte";
}

// The reader hands its decoder on to another reader of the same stream,
// which decodes the rest in its own buffer, in place: together they hand on
// the same data, and end in the same state, wherever the hand-over falls.
TEST_P(ChunkedDecoderCases, ACopyDecodesTheRestInPlace) {
    const ChunkCase& c = GetParam();
    for (std::size_t cut = 0; cut <= c.encoded.size(); ++cut) {
        ChunkedDecoder first;
        std::string out;
        first.Feed(std::string_view(c.encoded).substr(0, cut), out);
        ChunkedDecoder rest = first;
        std::string buffer = c.encoded.substr(cut);
        out.append(buffer.data(), rest.Decode(buffer.data(), buffer.size()));
        EXPECT_EQ(out, c.decoded) << "handed over at " << cut;
        EXPECT_EQ(rest.state(), c.end) << "handed over at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Bodies, ChunkedDecoderCases, ::testing::ValuesIn(kChunkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChunkedDecoder, ASizeLineThatNeverEndsIsMalformed) {
    ChunkedDecoder d;
    std::string out;
    d.Feed(std::string(ChunkedDecoder::kMaxLineBytes + 10, '1'), out);
    EXPECT_TRUE(d.Malformed());
}

// The size-line limit holds however the reads cut the line: a line past it
// that arrives in one read is refused like one that arrives byte by byte.
struct LineLimitCase {
    const char* name;
    std::size_t lineBytes;
    ChunkState end;
};
void PrintTo(const LineLimitCase& c, std::ostream* os) {
    *os << c.name;
}

const LineLimitCase kLineLimits[] = {
    {"AtTheLimit", ChunkedDecoder::kMaxLineBytes, ChunkState::Done},
    {"OneByteOver", ChunkedDecoder::kMaxLineBytes + 1, ChunkState::Malformed},
    {"FiveThousandBytes", 5000, ChunkState::Malformed},
};

class ChunkedDecoderLineLimit : public ::testing::TestWithParam<LineLimitCase> {};

TEST_P(ChunkedDecoderLineLimit, SameVerdictInOneReadAndByteByByte) {
    const LineLimitCase& c = GetParam();
    // "3;" and a chunk extension filling the line to its size with its CR LF.
    const std::string body = "3;" + std::string(c.lineBytes - 4, 'e') + "\r\nabc\r\n0\r\n\r\n";
    const std::string decoded = c.end == ChunkState::Done ? "abc" : "";
    {
        ChunkedDecoder d;
        std::string out;
        d.Feed(body, out);
        EXPECT_EQ(d.state(), c.end) << "one read";
        EXPECT_EQ(out, decoded) << "one read";
    }
    for (const std::size_t cut : {std::size_t{1}, c.lineBytes - 1, c.lineBytes}) {
        ChunkedDecoder d;
        std::string out;
        d.Feed(std::string_view(body).substr(0, cut), out);
        d.Feed(std::string_view(body).substr(cut), out);
        EXPECT_EQ(d.state(), c.end) << "cut at " << cut;
        EXPECT_EQ(out, decoded) << "cut at " << cut;
    }
    ChunkedDecoder d;
    std::string out;
    for (const char ch : body)
        d.Feed(std::string_view(&ch, 1), out);
    EXPECT_EQ(d.state(), c.end) << "byte by byte";
    EXPECT_EQ(out, decoded) << "byte by byte";
}

INSTANTIATE_TEST_SUITE_P(Lines, ChunkedDecoderLineLimit, ::testing::ValuesIn(kLineLimits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChunkedDecoder, DataIsHandedOnBeforeItsChunkIsComplete) {
    // A chunk of any size costs no memory of its own.
    ChunkedDecoder d;
    std::string out;
    d.Feed("100000\r\n", out);
    d.Feed(std::string(1000, 'q'), out);
    EXPECT_EQ(out.size(), 1000u);
    EXPECT_EQ(d.state(), ChunkState::Data);
}

} // namespace
