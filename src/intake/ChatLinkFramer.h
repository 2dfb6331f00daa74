#pragma once
#include <cstddef>
#include <string>

namespace intake {

// The byte stream of the chat link cut into frames: a frame is everything up
// to two LF bytes in a row, which end it and belong to no frame.
//
// Chunks are fed as they arrive; Next takes one complete frame off the front,
// so each frame leaves the buffer before anyone looks at it and is handed out
// exactly once, whatever the chunking, and the bytes after it (a partial frame
// included) stay for later. LF bytes at the start of a frame are dropped:
// they can only be left over from a body that ended in LF, or be extra
// terminators, and kept they would hide the next frame's code.
//
// The buffer is bounded: a peer that sends more than kMaxPending bytes
// without a terminator is not speaking the protocol (Overflowed()).
class ChatLinkFramer {
public:
    static constexpr std::size_t kMaxPending = 1024 * 1024;

    void Feed(const std::string& bytes);
    // The next complete frame, without its terminator; false when none is
    // complete yet.
    bool Next(std::string& frame);
    void Clear();

    std::size_t Pending() const { return buf_.size() - pos_; }
    bool Overflowed() const { return Pending() > kMaxPending; }

private:
    void compact();

    std::string buf_;
    // Where the unread part of buf_ begins; taken frames are erased in bulk.
    std::size_t pos_ = 0;
};

} // namespace intake
