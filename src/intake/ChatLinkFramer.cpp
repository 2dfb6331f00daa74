/*
 * Bytes are appended to one buffer and taken frames only advance pos_; the next Feed erases them
 * together.
 */
#include "intake/ChatLinkFramer.h"

namespace intake {

void ChatLinkFramer::Feed(const std::string& bytes) {
    compact();
    buf_ += bytes;
}

bool ChatLinkFramer::Next(std::string& frame) {
    // This skip lasts even when no frame is complete, so Pending() shrinks too.
    while (pos_ < buf_.size() && buf_[pos_] == '\n')
        ++pos_;
    const std::size_t end = buf_.find("\n\n", pos_);
    if (end == std::string::npos)
        return false;
    frame.assign(buf_, pos_, end - pos_);
    pos_ = end + 2;
    return true;
}

void ChatLinkFramer::Clear() {
    buf_.clear();
    pos_ = 0;
}

void ChatLinkFramer::compact() {
    if (pos_ > 0) {
        buf_.erase(0, pos_);
        pos_ = 0;
    }
}

} // namespace intake
