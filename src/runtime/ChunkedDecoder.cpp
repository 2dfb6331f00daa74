#include "runtime/ChunkedDecoder.h"

#include "runtime/Text.h"

#include <algorithm>
#include <cstring>

namespace rt {

namespace {

// Fifteen hex digits are far beyond any body; more may overflow.
constexpr std::size_t kMaxSizeDigits = 15;

} // namespace

void ChunkedDecoder::Feed(std::string_view bytes, std::string& out) {
    const std::size_t before = out.size();
    out.append(bytes);
    out.resize(before + Decode(out.data() + before, bytes.size()));
}

std::size_t ChunkedDecoder::Decode(char* bytes, std::size_t size) {
    // `at` reads the coded bytes, `kept` ends the data bytes moved to the
    // front: never past `at`, so the move needs no room of its own.
    std::size_t at = 0;
    std::size_t kept = 0;
    while (at < size) {
        const std::string_view rest(bytes + at, size - at);
        switch (state_) {
        case State::SizeLine: {
            // At most one byte past the limit is kept, and the limit is
            // judged before the line's end: a line too long is refused
            // whether it comes in one read or byte by byte.
            const std::size_t lf = rest.find('\n');
            const std::size_t toEnd = lf == std::string_view::npos ? rest.size() : lf + 1;
            const std::size_t take = std::min(toEnd, kMaxLineBytes + 1 - line_.size());
            line_.append(rest.substr(0, take));
            at += take;
            if (line_.size() > kMaxLineBytes)
                state_ = State::Malformed;
            else if (line_.back() == '\n')
                sizeLineEnded();
            break;
        }
        case State::Data: {
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, rest.size()));
            if (kept != at)
                std::memmove(bytes + kept, bytes + at, take);
            kept += take;
            at += take;
            remaining_ -= take;
            if (remaining_ == 0) {
                state_ = State::DataEnd;
                endBytes_ = 2;
            }
            break;
        }
        case State::DataEnd: {
            // The chunk's data ends with its CR LF and nothing else: other
            // bytes there mean the size was not the data's.
            if (rest.front() != (endBytes_ == 2 ? '\r' : '\n')) {
                state_ = State::Malformed;
                break;
            }
            ++at;
            if (--endBytes_ == 0)
                state_ = State::SizeLine;
            break;
        }
        case State::Done:
        case State::Malformed:
            return kept;
        }
    }
    return kept;
}

void ChunkedDecoder::sizeLineEnded() {
    // The line ends at its first LF, which its CR comes right before.
    const std::string_view line(line_);
    if (line.size() < 2 || line[line.size() - 2] != '\r') {
        state_ = State::Malformed;
        return;
    }
    const std::string_view text = line.substr(0, line.size() - 2);
    std::uint64_t size = 0;
    std::size_t digits = 0;
    for (const char c : text) {
        const int v = HexDigit(static_cast<unsigned char>(c));
        if (v < 0)
            break;
        if (++digits > kMaxSizeDigits) {
            state_ = State::Malformed;
            return;
        }
        size = size * 16 + static_cast<std::uint64_t>(v);
    }
    // After the digits only blanks, then nothing or an extension after ";"
    // that holds no CR: "0xbb8", "0zz" or "0.5" is no size of 0, and the
    // body's end cannot be known from it.
    std::size_t after = digits;
    while (after < text.size() && (text[after] == ' ' || text[after] == '\t'))
        ++after;
    const bool restFits = after == text.size() ||
                          (text[after] == ';' && text.find('\r', after) == std::string_view::npos);
    line_.clear();
    if (digits == 0 || !restFits) {
        state_ = State::Malformed;
        return;
    }
    if (size == 0) {
        state_ = State::Done;
        return;
    }
    remaining_ = size;
    state_ = State::Data;
}

void ChunkedDecoder::Reset() {
    line_.clear();
    remaining_ = 0;
    endBytes_ = 0;
    state_ = State::SizeLine;
}

} // namespace rt
