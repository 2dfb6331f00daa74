/*
 * Keeps one anonymous in-memory file open for the object's life; path, size and content are all
 * taken from that single descriptor.
 */
#include "runtime/MemoryFile.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rt {

MemoryFile::MemoryFile(const std::string& name) : fd_(::memfd_create(name.c_str(), MFD_CLOEXEC)) {}

MemoryFile::~MemoryFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::string MemoryFile::Path() const {
    return "/proc/self/fd/" + std::to_string(fd_);
}

std::size_t MemoryFile::Size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_size <= 0)
        return 0;
    return static_cast<std::size_t>(st.st_size);
}

std::string MemoryFile::ReadAll() const {
    std::string out(Size(), '\0');
    std::size_t got = 0;
    while (got < out.size()) {
        // Reads at explicit offsets, so the descriptor's file position neither matters nor moves;
        // an error or early end keeps what was read.
        const ssize_t n = ::pread(fd_, out.data() + got, out.size() - got, static_cast<off_t>(got));
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return out;
}

} // namespace rt
