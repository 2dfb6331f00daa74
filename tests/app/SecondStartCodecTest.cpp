/*
 * Feeds SecondStartCodec byte strings and checks what comes out: messages, the end of a batch, or
 * a refusal with its reason. Encode and EncodeEnd build the wire form, Feed takes it in pieces of
 * any size, and Next is called until it wants more bytes, ends or refuses. The checks a sender can
 * make beforehand, Check and CheckBatch, are held to the same limits as the reader. Tables of
 * cases cover the bounds of a batch and the records that must be refused.
 */
#include "app/SecondStartCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using app::SecondStartCodec;
using app::SecondStartMessage;
using Status = SecondStartCodec::Status;

// Feeds `bytes` in pieces of `step` bytes and collects what the reader
// answers, up to the end of the batch or a refusal.
struct Reading {
    // Messages decoded before a refusal stay in here: the codec hands records out as it goes, so
    // holding a batch back until its end is the caller's task.
    std::vector<SecondStartMessage> messages;
    bool ended = false;
    std::string refusal;
};

// `step` must be at least 1, or the loop never advances. A step past the end makes a single Feed,
// since substr clips the piece.
Reading read(const std::string& bytes, std::size_t step) {
    SecondStartCodec codec;
    Reading r;
    for (std::size_t at = 0; at < bytes.size() && !r.ended && r.refusal.empty(); at += step) {
        codec.Feed(std::string_view(bytes).substr(at, step));
        // One piece may complete several records or none, so Next is drained before the next Feed.
        // With a step of 7, a record of 19 bytes gives NeedMore twice and comes out after the
        // third piece.
        for (;;) {
            SecondStartCodec::Result next = codec.Next();
            if (next.status == Status::NeedMore)
                break;
            if (next.status == Status::Message) {
                r.messages.push_back(next.message);
                continue;
            }
            // Only End and Refused get this far. An end stops the outer loop through the flag, a
            // refusal through its reason, which therefore must not be empty.
            r.ended = next.status == Status::End;
            r.refusal = next.reason;
            break;
        }
    }
    return r;
}

// A step of 1 cuts inside the length prefixes and the multi-byte characters; the last step hands
// over the whole batch at once. The empty argument of extu must come out as a message, not pass
// for the end.
TEST(SecondStartCodec, ABatchReadsTheSameWhereverItIsCut) {
    const std::vector<SecondStartMessage> batch = {
        {"uasw", "http://127.0.0.1/a"},
        {"uamw", "https://例え.jp/ファイル 1.zip"},
        {"extu", ""},
        {"odoc", "/home/u/URL リスト.txt"},
    };
    std::string bytes;
    for (const auto& m : batch)
        bytes += SecondStartCodec::Encode(m);
    bytes += SecondStartCodec::EncodeEnd();
    for (std::size_t step = 1; step <= bytes.size(); ++step) {
        const Reading r = read(bytes, step);
        ASSERT_TRUE(r.ended) << "step " << step;
        ASSERT_EQ(r.messages, batch) << "step " << step;
    }
}

// kMaxRecord counts the verb, the tab and the argument, not the four length bytes: less the five
// bytes of "uasw" and its tab, the argument fills the record exactly.
TEST(SecondStartCodec, ARecordOfTheLargestSizeIsAcceptedAndOneByteMoreIsNot) {
    const std::string verbTab = "uasw\t";
    SecondStartMessage largest{"uasw",
                               std::string(SecondStartCodec::kMaxRecord - verbTab.size(), 'a')};
    EXPECT_EQ(SecondStartCodec::Check(largest), "");
    Reading r = read(SecondStartCodec::Encode(largest) + SecondStartCodec::EncodeEnd(), 4096);
    EXPECT_TRUE(r.ended);
    ASSERT_EQ(r.messages.size(), 1u);

    largest.argument += 'a';
    // Encode writes the oversized record all the same; it is the reader that refuses it.
    EXPECT_EQ(read(SecondStartCodec::Encode(largest), 4096).refusal, "record too long");
}

// Several URLs for one download window travel as one text, a URL a line.
TEST(SecondStartCodec, AWindowsTextOfSeveralLinesIsAccepted) {
    for (const char* verb : {"uamw", "uasw"}) {
        // A carriage return parts the lines. These two verbs may carry it, while kRefused has extu
        // turned down for the same character.
        const SecondStartMessage m{verb, "http://h/1\rhttp://h/2\rhttp://h/3"};
        EXPECT_EQ(SecondStartCodec::Check(m), "") << verb;
        const Reading r = read(SecondStartCodec::Encode(m) + SecondStartCodec::EncodeEnd(), 7);
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(r.messages, std::vector<SecondStartMessage>{m});
    }
}

// The four bytes announce 2147483647 bytes and no body follows. An answer of NeedMore here would
// have the reader go on gathering a record it can never accept.
TEST(SecondStartCodec, AnOversizedRecordIsRefusedOnItsLengthAlone) {
    SecondStartCodec codec;
    codec.Feed(std::string("\x7f\xff\xff\xff", 4));
    const auto r = codec.Next();
    EXPECT_EQ(r.status, Status::Refused);
    EXPECT_EQ(r.reason, "record too long");
}

// A batch is bounded in records and in bytes, however it arrives: a running
// copy never holds more of one connection than that.
struct BatchCase {
    const char* name;
    std::vector<SecondStartMessage> batch;
    const char* refusal; // "" when the batch is accepted
};

// `count` records of `wire` bytes each, length prefix included.
std::vector<SecondStartMessage> records(std::size_t count, std::size_t wire) {
    // The length prefix takes 4 bytes and the verb with its tab 5, so `wire` must be at least 9 or
    // the subtraction wraps round. 9 gives an empty argument, 65536 one of 65527 bytes.
    const std::size_t verbTab = 5;
    return std::vector<SecondStartMessage>(count, {"uasw", std::string(wire - 4 - verbTab, 'a')});
}

std::vector<SecondStartMessage> withOneMore(std::vector<SecondStartMessage> batch,
                                            SecondStartMessage more) {
    batch.push_back(std::move(more));
    return batch;
}

const std::size_t kRecordWire = 65536;
// Records of 9 bytes meet the count limit first, records of 65536 the byte limit. The extra 9-byte
// record tips the total only while kMaxBatch divided by kRecordWire leaves less than 9 over, so a
// change of that limit may need another kRecordWire.
const BatchCase kBatches[] = {
    {"AsManyRecordsAsAllowed", records(SecondStartCodec::kMaxMessages, 9), ""},
    {"OneRecordTooMany", records(SecondStartCodec::kMaxMessages + 1, 9), "too many records"},
    {"AsManyBytesAsAllowed", records(SecondStartCodec::kMaxBatch / kRecordWire, kRecordWire), ""},
    {"OneRecordPastTheBytesAllowed",
     withOneMore(records(SecondStartCodec::kMaxBatch / kRecordWire, kRecordWire), {"uasw", ""}),
     "batch too long"},
};

class SecondStartBatch : public ::testing::TestWithParam<BatchCase> {};

TEST_P(SecondStartBatch, IsBounded) {
    const BatchCase& c = GetParam();
    // Sender and reader must give the same words for the same batch, so one expected text serves
    // both.
    EXPECT_EQ(SecondStartCodec::CheckBatch(c.batch), c.refusal) << "the sender's own check";
    std::string bytes;
    for (const SecondStartMessage& m : c.batch)
        bytes += SecondStartCodec::Encode(m);
    bytes += SecondStartCodec::EncodeEnd();
    const Reading r = read(bytes, 100000);
    EXPECT_EQ(r.refusal, c.refusal);
    EXPECT_EQ(r.ended, std::string(c.refusal).empty());
    if (r.ended) {
        EXPECT_EQ(r.messages.size(), c.batch.size());
    }
}

// GoogleTest builds test names from these, so a row's name must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(SecondStartCodec, SecondStartBatch, ::testing::ValuesIn(kBatches),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    std::string body; // the record without its length
    const char* reason;
};

// The Nul row gives its length, 16, because the literal would otherwise stop at the zero byte: 14
// bytes up to the last slash, the zero and the x. The bytes c2 85 are valid UTF-8 for U+0085 and
// so fail as a control character, while a lone ff fails as UTF-8.
const RefusedCase kRefused[] = {
    {"UnknownVerb", "open\thttp://h/", "unknown verb"},
    {"VerbInOtherCase", "UASW\thttp://h/", "unknown verb"},
    {"NoTab", "uasw http://h/", "record without a verb"},
    {"LineFeed", "uasw\thttp://h/\nrm", "control character in argument"},
    {"CarriageReturnOutsideAWindowsText", "extu\thttp://h/\rhttp://h/2",
     "control character in argument"},
    {"LineFeedInAWindowsText", "uamw\thttp://h/1\nhttp://h/2", "control character in argument"},
    {"TabInALineOfAWindowsText", "uasw\thttp://h/1\rhttp://h/\t2", "control character in argument"},
    {"Nul", std::string("extu\thttp://h/\0x", 16), "control character in argument"},
    {"TabInArgument", "uasw\thttp://h/\tx", "control character in argument"},
    {"Delete", "uasw\thttp://h/\x7f", "control character in argument"},
    {"C1NextLine", "uasw\thttp://h/\xc2\x85", "control character in argument"},
    {"Escape", "odoc\t/tmp/\x1b[31m", "control character in argument"},
    {"NotUTF8", "uasw\thttp://h/\xff", "argument is not UTF-8"},
    {"RelativeDocument", "odoc\tlist.txt", "document path is not absolute"},
    {"EmptyDocument", "odoc\t", "document path is not absolute"},
};

class SecondStartRefusal : public ::testing::TestWithParam<RefusedCase> {};

// A record of any body, as a sender that does not check would write it.
std::string record(const std::string& body) {
    std::string out(4, '\0');
    std::size_t n = body.size();
    // Filled from the last byte back, which puts the highest byte first: a body of 300 bytes gets
    // the length 00 00 01 2C.
    for (int i = 3; i >= 0; --i, n >>= 8)
        out[static_cast<std::size_t>(i)] = static_cast<char>(n & 0xFF);
    return out + body;
}

TEST_P(SecondStartRefusal, EndsTheReadingForGood) {
    const RefusedCase& c = GetParam();
    std::string bytes = SecondStartCodec::Encode({"uasw", "http://h/before"});
    bytes += record(c.body);
    bytes += SecondStartCodec::Encode({"uasw", "http://h/after"}) + SecondStartCodec::EncodeEnd();

    SecondStartCodec codec;
    // The good record behind the refused one is already buffered here, so the last check shows
    // that neither it nor a fresh Feed revives the reading.
    codec.Feed(bytes);
    auto first = codec.Next();
    ASSERT_EQ(first.status, Status::Message);
    auto second = codec.Next();
    EXPECT_EQ(second.status, Status::Refused);
    EXPECT_EQ(second.reason, c.reason);
    codec.Feed(SecondStartCodec::Encode({"uasw", "http://h/later"}));
    EXPECT_EQ(codec.Next().status, Status::Refused) << "nothing after a refusal is read";
}

INSTANTIATE_TEST_SUITE_P(SecondStartCodec, SecondStartRefusal, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
