#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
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
    bool Write(const char* bytes) { return Write(std::string_view(bytes)); }
    // The same; behind (see WriteBehind) the bytes are taken over, not copied.
    bool Write(std::string&& bytes);

    // From now on hands the writes to a thread of this stream's own, which
    // writes them in their order while the caller goes on: the kernel's copy
    // of a download into the page cache then runs beside the event loop, and
    // the five streams of a split download on five cores. At most
    // kBehindBytes wait; a write beyond them waits for room. A failed write
    // is reported by the next Write, Flush or Close (and nothing after it is
    // written). Every other call first waits until all handed bytes are
    // written, so Length, Position, Read and Close see the file as if each
    // write had been made at once. Without a thread to be had, writes stay
    // synchronous.
    void WriteBehind();
    static constexpr std::size_t kBehindBytes = 4 << 20;

    // Lends the file's descriptor, at the stream's position with every
    // byte written so far in the file, to a writer of the caller's own (a
    // body read on a thread of its own). The stream must not be used while
    // that writer runs; its next call takes up the position the writer left.
    // -1 without a file.
    int LendDescriptor();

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
    // Behind: the last write went to the writing thread; Lent: the
    // descriptor was lent, and its offset is newer than stdio's.
    enum class Last { None, Reading, Writing, Behind, Lent };
    // C stdio requires a seek or a flush between reading and writing.
    void switchTo(Last next);
    // Waits until the thread has written everything handed to it and puts
    // the stdio stream at the end of those bytes; false when one failed.
    bool settle() const;
    bool handOver(std::string bytes);

    struct Behind;

    std::FILE* file_;
    bool writeable_;
    mutable Last last_ = Last::None;
    std::unique_ptr<Behind> behind_;
};

} // namespace rt
