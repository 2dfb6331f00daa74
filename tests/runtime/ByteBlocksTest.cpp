#include "runtime/ByteBlocks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A block comes back empty whatever it held, with room for what was asked,
// and a kept block is the one handed out again.
TEST(ByteBlocksTest, ABlockIsTakenEmptyWithTheRoomAsked) {
    // Blocks that other tests of this program left are taken out first.
    for (std::size_t i = 0; i < rt::ByteBlocks::kHeld; ++i)
        rt::ByteBlocks::Take(rt::ByteBlocks::kSmallest);
    for (const std::size_t size :
         {std::size_t{100}, std::size_t{256 * 1024}, std::size_t{1 << 20}}) {
        SCOPED_TRACE(size);
        std::string given(size, 'x');
        const char* memory = given.data();
        rt::ByteBlocks::Give(std::move(given));
        const std::string taken = rt::ByteBlocks::Take(size);
        EXPECT_TRUE(taken.empty());
        EXPECT_GE(taken.capacity(), size);
        if (size >= rt::ByteBlocks::kSmallest) {
            EXPECT_EQ(taken.data(), memory) << "the block given is kept";
        }
    }
}

// A read lengthens its block and overwrites the new bytes itself: they are
// not filled first. A block that held bytes before still holds them where it
// is lengthened, and what it held in front stays as it was.
TEST(ByteBlocksTest, ExtendLeavesTheNewBytesUnfilled) {
    std::string block(256 * 1024, 'x');
    block.resize(10);
    block.replace(0, 10, "0123456789");
    const char* memory = block.data();
    rt::ByteBlocks::Extend(block, 1000);
    ASSERT_EQ(block.size(), 1010u);
    EXPECT_EQ(block.data(), memory) << "lengthened within its room";
    EXPECT_EQ(block.substr(0, 10), "0123456789");
    // The first new byte is where the shorter string kept its terminator.
    EXPECT_EQ(block.substr(11), std::string(999, 'x')) << "the new bytes were filled";
    rt::ByteBlocks::Extend(block, 0);
    EXPECT_EQ(block.size(), 1010u);
}

} // namespace
