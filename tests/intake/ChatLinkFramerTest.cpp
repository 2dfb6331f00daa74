// The chat link's framing: every frame once, in order, however the bytes
// were cut into chunks.
#include "intake/ChatLinkFramer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using intake::ChatLinkFramer;

// Next hands out one whole frame per call and returns false when none is left, so an empty result
// means that only an unfinished frame, or nothing, is waiting.
std::vector<std::string> drain(ChatLinkFramer& f) {
    std::vector<std::string> out;
    std::string frame;
    while (f.Next(frame))
        out.push_back(frame);
    return out;
}

// Four frames of 7, 19, 4 and 7 bytes, each with its two LFs, 45 bytes in all. The third is a bare
// code without a body and must still come out as a frame.
const std::string kStream = "MSOK1\t2\n\nMSCChello http://a/\n\nMSCC\n\nMSLI1\t2\n\n";
const std::vector<std::string> kFrames = {"MSOK1\t2", "MSCChello http://a/", "MSCC", "MSLI1\t2"};

TEST(ChatLinkFramer, EveryFrameOnceWhereverTheStreamIsCut) {
    // Both ends are included, so an empty chunk comes first at 0 and last at 45. A cut at 8 falls
    // between the two LFs of the first frame: the first drain gives nothing, the second all four.
    for (std::size_t cut = 0; cut <= kStream.size(); ++cut) {
        SCOPED_TRACE(cut);
        ChatLinkFramer f;
        f.Feed(kStream.substr(0, cut));
        std::vector<std::string> got = drain(f);
        f.Feed(kStream.substr(cut));
        for (const std::string& frame : drain(f))
            got.push_back(frame);
        EXPECT_EQ(got, kFrames);
        EXPECT_EQ(f.Pending(), 0u);
    }
}

TEST(ChatLinkFramer, ByteByByte) {
    ChatLinkFramer f;
    std::vector<std::string> got;
    for (char c : kStream) {
        f.Feed(std::string(1, c));
        for (const std::string& frame : drain(f))
            got.push_back(frame);
    }
    EXPECT_EQ(got, kFrames);
}

TEST(ChatLinkFramer, PartialFrameWaitsAndCompleteOnesBeforeItAreTaken) {
    ChatLinkFramer f;
    f.Feed("MSCCone\n\nMSCCtw");
    EXPECT_EQ(drain(f), std::vector<std::string>{"MSCCone"});
    f.Feed("o\n\n");
    EXPECT_EQ(drain(f), std::vector<std::string>{"MSCCtwo"});
}

TEST(ChatLinkFramer, SpareLineFeedsBetweenFramesHideNoCode) {
    // A body ending in LF loses it; extra terminators give nothing.
    ChatLinkFramer f;
    f.Feed("MSCCa\n\n\nMSCCb\n\n\n\nMSCCc\n\n");
    EXPECT_EQ(drain(f), (std::vector<std::string>{"MSCCa", "MSCCb", "MSCCc"}));
}

TEST(ChatLinkFramer, UnterminatedFloodOverflows) {
    ChatLinkFramer f;
    // Exactly kMaxPending bytes are still allowed; the limit is passed by the next byte.
    f.Feed(std::string(ChatLinkFramer::kMaxPending, 'x'));
    EXPECT_FALSE(f.Overflowed());
    f.Feed("y");
    EXPECT_TRUE(f.Overflowed());
}

} // namespace
