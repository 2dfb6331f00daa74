#include "common/WebURL.h"

#include "common/HtmlTags.h"
#include "common/URIed.h"
#include "runtime/Text.h"
#include "runtime/TextEncoding.h"
#include "runtime/WebEncoding.h"

#include <unordered_map>
#include <vector>

namespace WebURL {

namespace {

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

// A query is sent in the page's encoding, as a browser sends it: in UTF-8
// (a UTF-8 or UTF-16 page, a header's bytes) it stays as written, for the
// request line to encode; in a legacy encoding it goes encoded in it and
// percent-encoded, a character the encoding lacks as its reference.
bool queryStaysAsWritten(std::string_view charset) {
    if (charset.empty())
        return true;
    const std::string canonical = rt::CanonicalCharset(charset);
    return canonical == "UTF-8" || canonical.starts_with("UTF-16");
}

std::string queryOf(std::string_view query, std::string_view charset) {
    return queryStaysAsWritten(charset)
               ? std::string(query)
               : rt::PercentEncodeAfterEncoding(query, charset, rt::PercentSet::Unsafe);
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
struct Parsed {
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

// The authority of a web URL as a browser reads it, "" when it is unusable
// (no host, or a port that is not 1 to 65535): the user information and host
// as written, the port in decimal without leading zeros, and no port at all
// where it is empty or the scheme's own ("h:", "h:80", "h:00080" are "h"), so
// that one resource has one spelling.
std::string readAuthority(std::string_view scheme, std::string_view authority) {
    const std::string url = std::string(scheme) + "://" + std::string(authority) + "/";
    const URIed::URLParts parts = URIed::SplitURL(url);
    if (!parts.valid || parts.host.empty())
        return {};
    std::string out = parts.hasUserInfo ? std::string(parts.userInfo) + "@" : std::string();
    out += parts.host;
    if (!parts.hasPort || parts.port.empty())
        return out;
    const int port = URIed::PortOf(parts.port);
    if (port <= 0)
        return {};
    if (port != (rt::EqualsCI(scheme, "https") ? 443 : 80))
        out += ':' + std::to_string(port);
    return out;
}

// What follows "scheme:" and the slashes of an absolute URL: the authority up
// to the first "/", "\", "?" or "#", then the path, query and fragment.
bool readAbsolute(std::string_view scheme, std::string_view rest, std::string_view charset,
                  Parsed& out, Levels levels = Levels::Removed) {
    const std::size_t end = rest.find_first_of("/\\?#");
    std::string authority = readAuthority(scheme, rest.substr(0, end));
    if (authority.empty())
        return false;
    const URIed::URLTail t =
        URIed::SplitTail(end == std::string_view::npos ? std::string_view() : rest.substr(end));
    out.scheme = std::string(scheme);
    out.authority = std::move(authority);
    out.path = finishedPath(t.path, levels);
    out.hasQuery = t.hasQuery;
    out.query = queryOf(t.query, charset);
    out.hasFragment = t.hasFragment;
    out.fragment = std::string(t.fragment);
    return true;
}

// A web URL's text after "scheme:" without the slashes before its
// authority: a browser passes over as many "/" and "\\" as are written
// ("http:///x" names host "x"), and a URL with none has its authority right
// after the ":" ("https:x" is "https://x/").
std::string_view afterSlashes(std::string_view rest) {
    while (!rest.empty() && isSlash(rest.front()))
        rest.remove_prefix(1);
    return rest;
}

bool readURL(std::string_view text, std::string_view charset, Parsed& out,
             Levels levels = Levels::Removed) {
    const std::string url = HtmlTags::URLText(text);
    const std::string_view scheme = SchemeOf(url);
    if (!IsWebScheme(scheme))
        return false;
    const std::string_view rest = std::string_view(url).substr(scheme.size() + 1);
    return readAbsolute(scheme, afterSlashes(rest), charset, out, levels);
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
    Parsed r;
    return readURL(url, {}, r) ? r.Text() : std::string();
}

std::string ReadKeepingLevels(std::string_view url) {
    Parsed r;
    return readURL(url, {}, r, Levels::Kept) ? r.Text() : std::string(url);
}

Reading ReadingOf(std::string_view url) {
    Reading r;
    r.text = ReadKeepingLevels(url);
    const URIed::URLParts p = URIed::SplitURL(r.text);
    if (!p.valid)
        return r;
    r.valid = true;
    r.scheme = p.scheme;
    r.hasUserInfo = p.hasUserInfo;
    r.userInfo = p.userInfo;
    r.host = p.host;
    r.asciiHost = URIed::AceHost(p.host);
    r.hasPort = p.hasPort;
    r.port = p.port;
    r.path = p.path;
    r.query = p.query;
    r.fragment = p.fragment;
    return r;
}

std::shared_ptr<const Reading> KeptReadingOf(std::string_view url) {
    // Bounded: a full memo starts over, so it never holds more than the
    // lists of a few windows at once, whatever was read before; a URL of
    // more than a few kilobytes is read each time.
    constexpr std::size_t kMost = 128;
    constexpr std::size_t kLongest = 2048;
    if (url.size() > kLongest)
        return std::make_shared<const Reading>(ReadingOf(url));
    thread_local std::unordered_map<std::string, std::shared_ptr<const Reading>> kept;
    const std::string key(url);
    if (const auto found = kept.find(key); found != kept.end())
        return found->second;
    if (kept.size() >= kMost)
        kept.clear();
    auto read = std::make_shared<const Reading>(ReadingOf(url));
    kept.emplace(key, read);
    return read;
}

std::string Reading::Origin() const {
    if (!valid)
        return {};
    const std::string lower = rt::Lowercase(scheme);
    const std::string origin = lower + "://" + rt::Lowercase(asciiHost) + ":";
    if (!port.empty())
        return origin + port;
    return origin + (lower == "https" ? "443" : lower == "ftp" ? "21" : "80");
}

std::string Reading::Rest() const {
    return (path.empty() ? std::string("/") : path) + query + fragment;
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
    const std::string whole = HtmlTags::URLText(input);
    std::string_view reference = whole;
    const std::string_view scheme = SchemeOf(reference);
    Parsed b;
    const bool baseRead = readURL(base, {}, b);
    if (!scheme.empty()) {
        if (!IsWebScheme(scheme))
            return {};
        const std::string_view rest = reference.substr(scheme.size() + 1);
        // "http:a.zip" and "http:/a.zip" against a base of the same scheme
        // are relative references in a scheme's clothes; against any other
        // base, or none, the authority follows whatever slashes there are.
        if (startsWithTwoSlashes(rest) || !baseRead || !rt::EqualsCI(scheme, b.scheme)) {
            Parsed r;
            return readAbsolute(scheme, afterSlashes(rest), charset, r) ? r.Text() : std::string();
        }
        reference = rest;
    }
    if (!baseRead)
        return {};
    if (startsWithTwoSlashes(reference)) {
        Parsed r;
        return readAbsolute(b.scheme, reference.substr(2), charset, r) ? r.Text() : std::string();
    }
    const URIed::URLTail t = URIed::SplitTail(reference);
    Parsed r;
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
    if (isSlash(t.path.front())) {
        r.path = finishedPath(t.path);
    } else {
        // RFC 3986 5.2.3: the reference after the base's last "/".
        r.path = finishedPath(b.path.substr(0, b.path.rfind('/') + 1) + std::string(t.path));
    }
    r.hasQuery = t.hasQuery;
    r.query = queryOf(t.query, charset);
    return r.Text();
}

} // namespace WebURL
