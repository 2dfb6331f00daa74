#include "net/ResponseHead.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::string_view kPrefix = "HTTP";
constexpr std::string_view kBlankLine = "\r\n\r\n";

bool prefixMatches(std::string_view head) {
    const std::size_t n = std::min(head.size(), kPrefix.size());
    for (std::size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(head[i])) != kPrefix[i])
            return false;
    return true;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

ResponseHead::State ResponseHead::Feed(std::string_view bytes) {
    if (state_ == State::Complete) {
        body_.append(bytes);
        return state_;
    }
    // The bytes after an interim head, read again as the start of the next.
    std::string after;
    while (state_ == State::NeedMore) {
        // Never more than one byte past the limit is kept as head: enough to
        // tell a head that is too long, whatever the size of the read that
        // brought it.
        const std::size_t room = kMaxHeadBytes + 1 - skipped_ - head_.size();
        const std::string_view part = bytes.substr(0, room);
        const std::string_view rest = bytes.substr(part.size());
        head_.append(part);
        if (!prefixMatches(head_)) {
            state_ = State::NotHTTP;
            break;
        }
        // The blank line may straddle the previous read: look again from
        // three bytes before where the last search ended.
        const std::size_t from = scanned_ >= 3 ? scanned_ - 3 : 0;
        const std::size_t end = head_.find(kBlankLine, from);
        if (end == std::string::npos) {
            scanned_ = head_.size();
            if (skipped_ + head_.size() > kMaxHeadBytes)
                state_ = State::TooLong;
            break;
        }
        const std::size_t headSize = end + kBlankLine.size();
        if (skipped_ + headSize > kMaxHeadBytes) {
            state_ = State::TooLong;
            break;
        }
        // Read from this head alone: the bytes after its blank line may hold
        // what looks like a status.
        const int status = StatusOf(std::string_view(head_).substr(0, headSize));
        if (Interim(status)) {
            after = head_.substr(headSize) + std::string(rest);
            bytes = after;
            skipped_ += headSize;
            head_.clear();
            scanned_ = 0;
            continue;
        }
        body_.assign(head_, headSize);
        body_.append(rest);
        head_.resize(headSize);
        state_ = status == 0 ? State::NotHTTP : State::Complete;
    }
    return state_;
}

std::string ResponseHead::TakeBody() {
    std::string out;
    out.swap(body_);
    return out;
}

int ResponseHead::Status() const {
    return StatusOf(head_);
}

int ResponseHead::StatusOf(std::string_view response) {
    if (response.size() < 12)
        return 0;
    const std::string_view code = response.substr(9, 3);
    if (!std::all_of(code.begin(), code.end(), isDigit))
        return 0;
    if (response.size() > 12) {
        const char after = response[12];
        if (after != ' ' && after != '\r' && after != '\n')
            return 0;
    }
    return (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}

bool ResponseHead::Interim(int status) {
    return status >= 100 && status <= 199 && status != 101;
}

std::size_t ResponseHead::InterimLength(std::string_view bytes) {
    std::size_t length = 0;
    for (;;) {
        const std::string_view rest = bytes.substr(length);
        const std::size_t end = rest.find(kBlankLine);
        if (end == std::string_view::npos || !prefixMatches(rest) || !Interim(StatusOf(rest)))
            return length;
        length += end + kBlankLine.size();
    }
}

void ResponseHead::Reset() {
    skipped_ = 0;
    head_.clear();
    body_.clear();
    scanned_ = 0;
    state_ = State::NeedMore;
}
