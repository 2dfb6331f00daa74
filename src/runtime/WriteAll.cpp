/*
 * Loops over pwrite or write until nothing is left; data, size and *at advance together, and a
 * result of zero counts as failure.
 */
#include "runtime/WriteAll.h"

#include <cerrno>
#include <unistd.h>

namespace rt {

bool WriteAll(int fd, const char* data, std::size_t size, off_t* at) {
    while (size > 0) {
        const ssize_t n = at ? ::pwrite(fd, data, size, *at) : ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        if (at)
            *at += n;
    }
    return true;
}

} // namespace rt
