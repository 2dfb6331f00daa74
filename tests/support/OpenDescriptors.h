#pragma once
#include <cstddef>
#include <filesystem>
#include <system_error>

namespace bm::test {

// How many descriptors this process has open, of any kind: a connection, a
// file or a wake-up kept by something that has ended shows as one more.
inline std::size_t OpenDescriptorCount() {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

} // namespace bm::test
