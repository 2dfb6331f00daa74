/*
 * Finds URLs by alternating between two states, searching for the scheme and collecting bytes up
 * to a terminator. Feed may leave either state open at the end of a chunk, with a partial scheme
 * in carry_ or a partial URL in url_; Finish must follow the last chunk to release an open URL.
 */
#include "extract/PlainURLScanner.h"

#include <algorithm>
#include <utility>

PlainURLScanner::PlainURLScanner(std::string scheme, Terminators terminators)
    : scheme_(std::move(scheme)), terminators_(terminators) {}

bool PlainURLScanner::IsTerminator(unsigned char byte, Terminators terminators) {
    if (byte >= 128)
        return true;
    switch (byte) {
    case ' ':
    case '\r':
    case '\n':
    case '\t':
    case '\v':
    case 23:
    case '"':
    case '\'':
    case '<':
    case '>':
    case ',':
        return true;
    case '(':
    case ')':
        return terminators == Terminators::Page;
    default:
        return false;
    }
}

bool PlainURLScanner::Feed(std::string_view chunk, const Sink& sink) {
    std::size_t pos = 0;
    while (pos < chunk.size()) {
        if (inURL_) {
            std::size_t end = pos;
            while (end < chunk.size() &&
                   !IsTerminator(static_cast<unsigned char>(chunk[end]), terminators_))
                ++end;
            url_.append(chunk.substr(pos, end - pos));
            if (end == chunk.size())
                return true;
            // The state is reset before the sink runs, so a sink that ends the scan leaves no
            // half-open URL behind.
            inURL_ = false;
            pos = end;
            std::string url = std::move(url_);
            url_.clear();
            if (!sink(url))
                return false;
            continue;
        }
        // The scheme may straddle the chunk boundary: the carried bytes are
        // searched together with the start of the chunk first.
        const std::size_t len = scheme_.size();
        std::size_t after = std::string_view::npos; // chunk index past the scheme
        if (!carry_.empty()) {
            const std::string joint = carry_ + std::string(chunk.substr(pos, len - 1));
            const std::size_t h = joint.find(scheme_);
            if (h != std::string::npos)
                after = pos + h + len - carry_.size();
        }
        if (after == std::string_view::npos) {
            const std::size_t h = chunk.find(scheme_, pos);
            if (h != std::string_view::npos)
                after = h + len;
        }
        if (after == std::string_view::npos) {
            const std::size_t rest = chunk.size() - pos;
            // The old carry is kept in front because a chunk can be shorter than the scheme: "h"
            // followed by "t" must leave "ht".
            std::string tail =
                carry_ + std::string(chunk.substr(rest > len ? chunk.size() - len : pos));
            const std::size_t keep = std::min(tail.size(), len - 1);
            carry_ = tail.substr(tail.size() - keep);
            return true;
        }
        carry_.clear();
        ++found_;
        inURL_ = true;
        url_ = scheme_;
        pos = after;
    }
    return true;
}

bool PlainURLScanner::Finish(const Sink& sink) {
    carry_.clear();
    if (!inURL_)
        return true;
    inURL_ = false;
    std::string url = std::move(url_);
    url_.clear();
    return sink(url);
}
