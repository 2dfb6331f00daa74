#pragma once
#include <cstddef>
#include <sys/types.h>

namespace rt {

// Writes all `size` bytes to `fd`: at `*at` when given (which then moves on
// past them), else at the descriptor's own offset. A write cut short goes on
// where it stopped, one interrupted by a signal is made again; false on any
// other failure, when part of the bytes may have been written.
bool WriteAll(int fd, const char* data, std::size_t size, off_t* at = nullptr);

} // namespace rt
