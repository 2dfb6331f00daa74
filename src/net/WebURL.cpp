#include "net/WebURL.h"

#include "common/URIed.h"
#include "net/DownloadTarget.h"
#include "runtime/Text.h"
#include "runtime/TextEncoding.h"

#include <vector>

namespace WebURL {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool isAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isSchemeByte(char c) {
    return isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool isSlash(char c) {
    return c == '/' || c == '\\';
}

bool startsWithTwoSlashes(std::string_view s) {
    return s.size() >= 2 && isSlash(s[0]) && isSlash(s[1]);
}

// Blanks and control bytes around the text dropped, tabs and line breaks
// inside it removed, as a browser cleans a URL attribute before reading it.
std::string cleaned(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20)
        --end;
    std::string out;
    out.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i)
        if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r')
            out += text[i];
    return out;
}

bool isUTF8(std::string_view charset) {
    return charset.empty() || rt::CanonicalCharset(charset) == "UTF-8";
}

bool hasHighBytes(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

// The bytes past ASCII of a query in a page's legacy encoding escaped: they
// stand in that encoding, which no reader of the URL could tell.
std::string legacyEscaped(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

// A path written in the page's encoding, taken into UTF-8.
std::string pathInUTF8(std::string_view path, std::string_view charset) {
    if (isUTF8(charset) || !hasHighBytes(path))
        return std::string(path);
    return rt::ToUTF8(path, charset);
}

// A query written in the page's encoding: kept in it, escaped where it is not
// UTF-8.
std::string queryOf(std::string_view query, std::string_view charset) {
    return isUTF8(charset) ? std::string(query) : legacyEscaped(query);
}

bool isSingleDot(std::string_view s) {
    return s == "." || rt::EqualsCI(s, "%2e");
}

bool isDoubleDot(std::string_view s) {
    return s == ".." || rt::EqualsCI(s, ".%2e") || rt::EqualsCI(s, "%2e.") ||
           rt::EqualsCI(s, "%2e%2e");
}

// How a path's "." and ".." segments are read.
enum class Levels { Removed, Kept };

// A path beginning with "/" or a backslash: backslashes as "/", then its dot
// segments removed (the empty path is "/"), or kept as written.
std::string finishedPath(std::string_view path, Levels levels = Levels::Removed) {
    std::string slashes(path);
    for (char& c : slashes)
        if (c == '\\')
            c = '/';
    return levels == Levels::Kept ? slashes : RemoveDotSegments(slashes);
}

// The parts of a URL as read.
struct Reading {
    std::string scheme;
    std::string authority;
    std::string path; // finished
    bool hasQuery = false;
    std::string query; // without "?"
    bool hasFragment = false;
    std::string fragment; // without "#"

    std::string Text() const {
        std::string out = scheme;
        out += "://";
        out += authority;
        out += path;
        if (hasQuery) {
            out += '?';
            out += query;
        }
        if (hasFragment) {
            out += '#';
            out += fragment;
        }
        return out;
    }
};

// The authority of a web URL is usable: a host, and a port that is none, the
// empty text or 1 to 65535.
bool usableAuthority(std::string_view scheme, std::string_view authority) {
    const std::string url = std::string(scheme) + "://" + std::string(authority) + "/";
    const URIed::URLParts parts = URIed::SplitURL(url);
    if (!parts.valid || parts.host.empty())
        return false;
    return !parts.hasPort || parts.port.empty() || DownloadTarget::PortOf(parts.port) > 0;
}

// What follows "scheme://" (or its backslash spellings): the authority up to
// the first "/", "\", "?" or "#", then the path, query and fragment.
bool readAbsolute(std::string_view scheme, std::string_view rest, std::string_view charset,
                  Reading& out, Levels levels = Levels::Removed) {
    const std::size_t end = rest.find_first_of("/\\?#");
    const std::string_view authority = rest.substr(0, end);
    if (!usableAuthority(scheme, authority))
        return false;
    const URIed::URLTail t =
        URIed::SplitTail(end == std::string_view::npos ? std::string_view() : rest.substr(end));
    out.scheme = std::string(scheme);
    out.authority = std::string(authority);
    out.path = finishedPath(pathInUTF8(t.path, charset), levels);
    out.hasQuery = t.hasQuery;
    out.query = queryOf(t.query, charset);
    out.hasFragment = t.hasFragment;
    out.fragment = std::string(t.fragment);
    return true;
}

bool readURL(std::string_view text, std::string_view charset, Reading& out,
             Levels levels = Levels::Removed) {
    const std::string url = cleaned(text);
    const std::string_view scheme = SchemeOf(url);
    if (!IsWebScheme(scheme))
        return false;
    const std::string_view rest = std::string_view(url).substr(scheme.size() + 1);
    if (!startsWithTwoSlashes(rest))
        return false;
    return readAbsolute(scheme, rest.substr(2), charset, out, levels);
}

} // namespace

bool IsWebScheme(std::string_view scheme) {
    return rt::EqualsCI(scheme, "http") || rt::EqualsCI(scheme, "https");
}

std::string_view SchemeOf(std::string_view text) {
    if (text.empty() || !isAlpha(text.front()))
        return {};
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == ':')
            return text.substr(0, i);
        if (!isSchemeByte(text[i]))
            return {};
    }
    return {};
}

std::string RemoveDotSegments(std::string_view path) {
    std::string_view rest = path;
    if (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    std::vector<std::string_view> segments;
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        const bool last = slash == std::string_view::npos;
        if (isDoubleDot(segment)) {
            if (!segments.empty())
                segments.pop_back();
            if (last)
                segments.emplace_back();
        } else if (isSingleDot(segment)) {
            if (last)
                segments.emplace_back();
        } else {
            segments.push_back(segment);
        }
        if (last)
            break;
        rest.remove_prefix(slash + 1);
    }
    std::string out;
    out.reserve(path.size() + 1);
    for (const std::string_view segment : segments) {
        out += '/';
        out += segment;
    }
    return out.empty() ? std::string("/") : out;
}

std::string Read(std::string_view url) {
    Reading r;
    return readURL(url, {}, r) ? r.Text() : std::string();
}

std::string ReadKeepingLevels(std::string_view url) {
    Reading r;
    return readURL(url, {}, r, Levels::Kept) ? r.Text() : std::string(url);
}

std::string AsAsked(std::string_view url) {
    const URIed::URLParts written = URIed::SplitURL(url);
    if (!IsWebScheme(written.scheme) ||
        (!written.hasPort && written.path.empty() && written.query.empty()))
        return std::string(url);
    const std::string read = Read(url);
    return read.empty() ? std::string(url) : read;
}

std::string Sendable(std::string_view url) {
    const URIed::URLParts parts = URIed::SplitURL(url);
    if (!parts.valid)
        return std::string(url);
    return std::string(url.substr(0, parts.authorityEnd)) +
           rt::EncodeUnsafeBytes(std::string(parts.path) + std::string(parts.query));
}

std::string Resolve(std::string_view base, std::string_view input, std::string_view charset) {
    const std::string whole = cleaned(input);
    std::string_view reference = whole;
    const std::string_view scheme = SchemeOf(reference);
    Reading b;
    const bool baseRead = readURL(base, {}, b);
    if (!scheme.empty()) {
        if (!IsWebScheme(scheme))
            return {};
        const std::string_view rest = reference.substr(scheme.size() + 1);
        if (startsWithTwoSlashes(rest)) {
            Reading r;
            return readAbsolute(scheme, rest.substr(2), charset, r) ? r.Text() : std::string();
        }
        // "http:a.zip": a relative reference in a scheme's clothes, read so
        // against a base of the same scheme only.
        if (!baseRead || !rt::EqualsCI(scheme, b.scheme))
            return {};
        reference = rest;
    }
    if (!baseRead)
        return {};
    if (startsWithTwoSlashes(reference)) {
        Reading r;
        return readAbsolute(b.scheme, reference.substr(2), charset, r) ? r.Text() : std::string();
    }
    const URIed::URLTail t = URIed::SplitTail(reference);
    Reading r;
    r.scheme = b.scheme;
    r.authority = b.authority;
    r.hasFragment = t.hasFragment;
    r.fragment = std::string(t.fragment);
    if (t.path.empty()) {
        r.path = b.path;
        r.hasQuery = t.hasQuery || b.hasQuery;
        r.query = t.hasQuery ? queryOf(t.query, charset) : b.query;
        return r.Text();
    }
    const std::string path = pathInUTF8(t.path, charset);
    if (isSlash(path.front())) {
        r.path = finishedPath(path);
    } else {
        // RFC 3986 5.2.3: the reference after the base's last "/".
        r.path = finishedPath(b.path.substr(0, b.path.rfind('/') + 1) + path);
    }
    r.hasQuery = t.hasQuery;
    r.query = queryOf(t.query, charset);
    return r.Text();
}

} // namespace WebURL
