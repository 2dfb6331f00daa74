#include "extract/URLPath.h"

#include "common/URIed.h"
#include "common/WebURL.h"

#include <string_view>

namespace URLALL {

namespace {

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The parts of a URL or reference, each as written: the authority, when
// there is one, then the path, query and fragment as every reader of a URL
// splits them (URIed::SplitTail).
struct Parts : URIed::URLTail {
    bool hasAuthority = false;
    std::string_view authority;
};

// Splits what follows the scheme (and, for a URL, its "//"); the authority,
// when present, runs to the first "/", "?" or "#".
Parts split(std::string_view s, bool withAuthority) {
    Parts p;
    if (withAuthority) {
        const std::size_t end = s.find_first_of("/?#");
        p.hasAuthority = true;
        p.authority = s.substr(0, end);
        s = end == std::string_view::npos ? std::string_view() : s.substr(end);
    }
    static_cast<URIed::URLTail&>(p) = URIed::SplitTail(s);
    return p;
}

} // namespace

bool MG_HasScheme(const std::string& text) {
    if (text.empty() || !isAlpha(text[0]))
        return false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':')
            return true;
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

std::string MP_URLPath(const std::string& base, const std::string& rel,
                       const std::string& charset) {
    if (MG_HasScheme(rel)) {
        if (!WebURL::IsWebScheme(WebURL::SchemeOf(rel)))
            return rel;
        return WebURL::Resolve(base, rel, charset);
    }
    if (WebURL::IsWebScheme(WebURL::SchemeOf(base)))
        return WebURL::Resolve(base, rel, charset);
    const std::size_t mark = base.find("://");
    if (mark == std::string::npos)
        return rel;
    const std::string_view scheme = std::string_view(base).substr(0, mark);
    const Parts b = split(std::string_view(base).substr(mark + 3), true);

    const std::string_view r = rel;
    Parts t;
    std::string path;
    if (r.starts_with("//")) {
        t = split(r.substr(2), true);
        path = WebURL::RemoveDotSegments(t.path);
    } else {
        const Parts p = split(r, false);
        t.hasAuthority = true;
        t.authority = b.authority;
        t.hasFragment = p.hasFragment;
        t.fragment = p.fragment;
        if (p.path.empty()) {
            path = std::string(b.path);
            t.hasQuery = p.hasQuery || b.hasQuery;
            t.query = p.hasQuery ? p.query : b.query;
        } else {
            if (p.path.starts_with('/')) {
                path = WebURL::RemoveDotSegments(p.path);
            } else {
                // Merge: the base's directory, "/" for a base without a path.
                std::string merged;
                if (b.path.empty()) {
                    merged = "/";
                } else {
                    const std::size_t slash = b.path.rfind('/');
                    if (slash != std::string_view::npos)
                        merged = std::string(b.path.substr(0, slash + 1));
                }
                merged.append(p.path);
                path = WebURL::RemoveDotSegments(merged);
            }
            t.hasQuery = p.hasQuery;
            t.query = p.query;
        }
    }

    std::string out;
    out.reserve(base.size() + rel.size());
    out.append(scheme);
    out += "://";
    out.append(t.authority);
    out += path;
    if (t.hasQuery) {
        out += '?';
        out.append(t.query);
    }
    if (t.hasFragment) {
        out += '#';
        out.append(t.fragment);
    }
    return out;
}

std::string MG_Domain(const std::string& url) {
    if (url.find("://") == std::string::npos)
        return {};
    return std::string(URIed::SplitURL(url).host);
}

std::string MG_DirectoryURL(const std::string& url) {
    if (url.find("://") == std::string::npos)
        return url;
    return MP_URLPath(url, "./");
}

} // namespace URLALL
