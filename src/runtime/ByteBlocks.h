#pragma once
#include <cstddef>
#include <string>

// Memory of large byte blocks kept for the next one. A download's received
// bytes travel in blocks of up to a megabyte from the socket to the thread
// that writes them; freed there and allocated anew at the socket, every block
// would cost the system's page faults and zeroing again. Safe on any thread.
namespace rt::ByteBlocks {

// Blocks held at most, and the smallest and largest block held: smaller
// blocks are cheap to allocate, larger ones too much to hold on to.
inline constexpr std::size_t kHeld = 8;
inline constexpr std::size_t kSmallest = 128 * 1024;
inline constexpr std::size_t kLargest = 2 << 20;

// An empty string with room for at least `bytes`: a kept block when one is
// large enough, else a new one.
std::string Take(std::size_t bytes);

// Keeps the memory of `block` (its bytes are dropped) unless enough blocks
// are kept already or it is too large or too small to be worth keeping.
void Give(std::string&& block);

// Lengthens `block` by `more` bytes whose values are left as the memory
// holds them, for a read that overwrites them at once: a fill with zeros
// first would be a pass over every byte received for nothing.
void Extend(std::string& block, std::size_t more);

} // namespace rt::ByteBlocks
