#include "runtime/ByteBlocks.h"

#include <mutex>
#include <vector>

namespace rt::ByteBlocks {

namespace {

struct Kept {
    std::mutex m;
    std::vector<std::string> blocks;
};

Kept& kept() {
    static Kept* k = new Kept; // never destroyed: threads may give blocks at exit
    return *k;
}

} // namespace

std::string Take(std::size_t bytes) {
    if (bytes >= kSmallest) {
        Kept& k = kept();
        std::lock_guard lock(k.m);
        for (std::size_t i = 0; i < k.blocks.size(); ++i) {
            if (k.blocks[i].capacity() >= bytes) {
                std::string block = std::move(k.blocks[i]);
                k.blocks.erase(k.blocks.begin() + static_cast<std::ptrdiff_t>(i));
                return block;
            }
        }
    }
    std::string block;
    block.reserve(bytes);
    return block;
}

void Give(std::string&& block) {
    std::string taken = std::move(block);
    if (taken.capacity() < kSmallest || taken.capacity() > kLargest)
        return;
    taken.clear();
    Kept& k = kept();
    std::lock_guard lock(k.m);
    if (k.blocks.size() < kHeld)
        k.blocks.push_back(std::move(taken));
}

void Extend(std::string& block, std::size_t more) {
#if defined(__cpp_lib_string_resize_and_overwrite)
    // The operation keeps every byte: those in front are the block's, the
    // new ones the caller's read overwrites.
    block.resize_and_overwrite(block.size() + more, [](char*, std::size_t n) { return n; });
#else
    block.resize(block.size() + more);
#endif
}

} // namespace rt::ByteBlocks
