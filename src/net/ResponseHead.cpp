#include "net/ResponseHead.h"

#include "runtime/Text.h"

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

} // namespace

ResponseHead::State ResponseHead::Feed(std::string_view bytes) {
    if (state_ == State::Complete) {
        body_.append(bytes);
        return state_;
    }
    if (state_ != State::NeedMore)
        return state_;
    head_.append(bytes);
    if (!prefixMatches(head_)) {
        state_ = State::NotHTTP;
        return state_;
    }
    // The blank line may straddle the previous read: look again from three
    // bytes before where the last search ended.
    const std::size_t from = scanned_ >= 3 ? scanned_ - 3 : 0;
    const std::size_t end = head_.find(kBlankLine, from);
    if (end == std::string::npos) {
        scanned_ = head_.size();
        if (head_.size() > kMaxHeadBytes)
            state_ = State::TooLong;
        return state_;
    }
    const std::size_t headSize = end + kBlankLine.size();
    body_.assign(head_, headSize);
    head_.resize(headSize);
    state_ = State::Complete;
    return state_;
}

std::string ResponseHead::TakeBody() {
    std::string out;
    out.swap(body_);
    return out;
}

int ResponseHead::Status() const {
    if (head_.size() < 10)
        return 0;
    return static_cast<int>(rt::Val(std::string_view(head_).substr(9, 3)));
}

void ResponseHead::Reset() {
    head_.clear();
    body_.clear();
    scanned_ = 0;
    state_ = State::NeedMore;
}
