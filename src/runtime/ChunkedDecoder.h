#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

// Decodes a body in the chunked transfer coding of HTTP/1.1 as its bytes
// arrive, cut anywhere: each chunk is a size line (hex digits in either letter
// case, blanks, and after a ";" a chunk extension, up to CR LF), that many
// data bytes and their CR LF; a size of 0 ends the body, and what follows it
// (trailer fields) is discarded. Data bytes are handed on as soon
// as they arrive, so a chunk of any size costs no memory of its own. Owns no
// socket or file; a copy carries the decoding on where the original left it
// (the body's reader hands it to the thread that reads the rest).
//
// The body is complete only after its last chunk. A size line that starts
// with no hex digit, holds a size too large to be one, has other bytes after
// its digits ("0zz", "0x10", "0.5"), ends in a LF without its CR, or runs on
// past kMaxLineBytes without its CR LF, and data followed by anything but CR
// LF, make the body Malformed: its end cannot be known, so it is never taken
// as complete. A size line counts with its CR LF,
// and the verdict on its length is the same however the reads cut it.
class ChunkedDecoder {
public:
    enum class State { SizeLine, Data, DataEnd, Done, Malformed };

    static constexpr std::size_t kMaxLineBytes = 4096;

    // Appends the data bytes found in `bytes` to `out`. Bytes after the last
    // chunk, and all bytes once Malformed, are dropped.
    void Feed(std::string_view bytes, std::string& out);
    // The same in place: the data bytes of the `size` bytes at `bytes` move
    // to their front (never behind where they were), and their count is
    // returned. The bytes after them are left as they are.
    std::size_t Decode(char* bytes, std::size_t size);

    State state() const { return state_; }
    bool Done() const { return state_ == State::Done; }
    bool Malformed() const { return state_ == State::Malformed; }

    void Reset();

private:
    void sizeLineEnded();

    std::string line_;
    std::uint64_t remaining_ = 0;
    std::uint64_t endBytes_ = 0;
    State state_ = State::SizeLine;
};

} // namespace rt
