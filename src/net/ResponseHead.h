#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Gathers the head of one HTTP response from the bytes of its connection as
// they arrive, however the reads cut it: the head is complete at the first
// CR LF CR LF, and no byte of it ever counts as body. Owns no socket; one
// object per response (Reset for the next).
//
// An answer whose first bytes are not "HTTP" (letter case ignored) is told as
// soon as they arrive, and a head that goes on past kMaxHeadBytes without its
// blank line is refused, so a peer cannot make the head grow without bound.
class ResponseHead {
public:
    enum class State { NeedMore, Complete, NotHTTP, TooLong };

    static constexpr std::size_t kMaxHeadBytes = 64 * 1024;

    // Takes the next bytes of the connection. Until the head is complete they
    // are added to it; the bytes after its blank line, and everything fed
    // once it is complete, are body (see Body). NotHTTP and TooLong are final.
    State Feed(std::string_view bytes);
    State state() const { return state_; }
    bool Complete() const { return state_ == State::Complete; }

    // The head: status line and header lines, up to and including the first
    // CR LF CR LF. What has arrived so far before it is complete.
    const std::string& Head() const { return head_; }
    // The body bytes received with or after the head, not taken yet.
    const std::string& Body() const { return body_; }
    std::string TakeBody();

    // The status: the three bytes at positions 10 to 12 of the head read as a
    // number, truncated to a whole number; 0 when they are no number.
    int Status() const;

    void Reset();

private:
    std::string head_;
    std::string body_;
    std::size_t scanned_ = 0;
    State state_ = State::NeedMore;
};
