#include "common/PlainURLScanner.h"

#include <algorithm>
#include <utility>

namespace {

bool endsHost(unsigned char byte) {
    return byte == '/' || byte == '?' || byte == '#';
}

// Where running text takes over from a host written without a path: in the
// host's last label (its top-level domain, or its port), the first non-ASCII
// byte after an ASCII one ("example.comから", "日本語.jpです"); npos when the
// host is whole. A label of non-ASCII characters alone is an internationalised
// name and stays.
std::size_t textAfterHost(std::string_view url, std::size_t hostStart) {
    std::size_t label = url.rfind('.');
    label = label == std::string_view::npos || label < hostStart ? hostStart : label + 1;
    bool ascii = false;
    for (std::size_t i = label; i < url.size(); ++i) {
        if (static_cast<unsigned char>(url[i]) < 128)
            ascii = true;
        else if (ascii)
            return i;
    }
    return std::string_view::npos;
}

// The signs a sentence ends a written URL with: a final ".", "," or a ")"
// that closes no "(" of the URL are the sentence's, not the URL's.
void trimSentenceEnd(std::string& url, std::size_t schemeEnd) {
    const auto from = url.begin() + static_cast<std::ptrdiff_t>(schemeEnd);
    std::ptrdiff_t unmatched = std::count(from, url.end(), ')') - std::count(from, url.end(), '(');
    while (url.size() > schemeEnd) {
        const char last = url.back();
        if (last == '.' || last == ',') {
            url.pop_back();
        } else if (last == ')' && unmatched > 0) {
            url.pop_back();
            --unmatched;
        } else {
            return;
        }
    }
}

// Whether the URL names a host: its authority, without user information and
// port, is not empty.
bool hasHost(std::string_view url, std::size_t schemeEnd) {
    std::string_view authority = url.substr(schemeEnd);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    if (!authority.starts_with('['))
        authority = authority.substr(0, authority.find(':'));
    return !authority.empty();
}

} // namespace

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
    case '<':
    case '>':
    case ',':
        return true;
    case '\'':
        return terminators != Terminators::ToolList;
    case '(':
    case ')':
        return terminators != Terminators::ListUp;
    default:
        return false;
    }
}

bool PlainURLScanner::endURL(const Sink& sink) {
    inURL_ = false;
    std::string url = std::move(url_);
    url_.clear();
    if (inHost_)
        if (const std::size_t cut = textAfterHost(url, scheme_.size()); cut != std::string::npos)
            url.erase(cut);
    trimSentenceEnd(url, scheme_.size());
    // A scheme without a host names nothing to fetch.
    if (!hasHost(url, scheme_.size()))
        return true;
    return sink(url);
}

bool PlainURLScanner::Feed(std::string_view chunk, const Sink& sink) {
    std::size_t pos = 0;
    while (pos < chunk.size()) {
        if (inURL_) {
            const unsigned char byte = static_cast<unsigned char>(chunk[pos]);
            if (inHost_ && endsHost(byte)) {
                // Text run on into a host ends the URL there; the search
                // goes on from this byte.
                if (textAfterHost(url_, scheme_.size()) != std::string::npos) {
                    if (!endURL(sink))
                        return false;
                    continue;
                }
                inHost_ = false;
            } else if (IsTerminator(byte, terminators_) && !(inHost_ && byte >= 128)) {
                // A host may be written in any script; a path or a query
                // ends at the first non-ASCII byte, where text resumes.
                if (!endURL(sink))
                    return false;
                continue;
            }
            url_ += static_cast<char>(byte);
            ++pos;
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
            std::string tail =
                carry_ + std::string(chunk.substr(rest > len ? chunk.size() - len : pos));
            const std::size_t keep = std::min(tail.size(), len - 1);
            carry_ = tail.substr(tail.size() - keep);
            return true;
        }
        carry_.clear();
        ++found_;
        inURL_ = true;
        inHost_ = scheme_.ends_with("//");
        url_ = scheme_;
        pos = after;
    }
    return true;
}

bool PlainURLScanner::Finish(const Sink& sink) {
    carry_.clear();
    if (!inURL_)
        return true;
    return endURL(sink);
}
