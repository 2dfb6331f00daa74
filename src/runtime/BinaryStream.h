#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace rt {

// The class library's BinaryStream over a file, made by FolderItem's
// OpenAsBinaryFile and CreateBinaryFile. Position is a byte offset from the
// start of the file (0 = first byte), as the class library counted it. Reads
// and writes may be mixed freely. The stream closes itself when destroyed.
class BinaryStream {
public:
    ~BinaryStream();
    BinaryStream(const BinaryStream&) = delete;
    BinaryStream& operator=(const BinaryStream&) = delete;

    // Up to `count` bytes from the position on; fewer at the end of the file.
    std::string Read(std::int64_t count);
    // Writes at the position, overwriting or extending the file. Fails on a
    // stream opened for reading only.
    bool Write(std::string_view bytes);

    std::int64_t Position() const;
    bool SetPosition(std::int64_t position);
    // The size of the file, bytes written but not yet flushed included.
    std::int64_t Length() const;
    // EOF is a macro of <cstdio>, so the class library's EOF is spelt out.
    bool EndOfFile() const;
    bool IsWriteable() const { return writeable_; }

    bool Flush();
    // Closes the file; false when bytes held back could not be written. Any
    // later call fails.
    bool Close();

private:
    friend class FolderItem;
    BinaryStream(std::FILE* file, bool writeable);
    enum class Last { None, Reading, Writing };
    // C stdio requires a seek or a flush between reading and writing.
    void switchTo(Last next);

    std::FILE* file_;
    bool writeable_;
    Last last_ = Last::None;
};

} // namespace rt
