#pragma once
#include <string>

namespace rt {

// A file that lives in memory and has no name in any folder: a child program
// writes it through the path of its descriptor (Shell::InheritedDescriptors),
// and the system frees it with its last descriptor, so nothing is left
// behind however the program ends.
class MemoryFile {
public:
    // `name` only labels it for the system's tools.
    explicit MemoryFile(const std::string& name);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // Close-on-exec: a child gets it only when it is handed over.
    int Descriptor() const { return fd_; }
    // The path under which the process holding the descriptor (this program,
    // or a child it was handed to) opens the file.
    std::string Path() const;
    // The length in bytes, and the whole content.
    std::size_t Size() const;
    std::string ReadAll() const;

private:
    int fd_ = -1;
};

} // namespace rt
