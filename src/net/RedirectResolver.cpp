#include "net/RedirectResolver.h"

#include "common/WebURL.h"
#include "runtime/Text.h"

#include <optional>

namespace {

// The schemes a redirect may lead to: http and https, and ftp, which the
// probe reports and the curl engine fetches (the socket engine refuses it).
bool isFollowed(std::string_view scheme) {
    return rt::EqualsCI(scheme, "http") || rt::EqualsCI(scheme, "https") ||
           rt::EqualsCI(scheme, "ftp");
}

// The parts of a URL or reference without its scheme: an authority when it
// begins with "//", the path, the query when it has a "?".
struct Parts {
    std::optional<std::string_view> authority;
    std::string_view path;
    std::optional<std::string_view> query;
};

Parts split(std::string_view s) {
    s = s.substr(0, s.find('#'));
    Parts p;
    if (s.starts_with("//")) {
        s.remove_prefix(2);
        const std::size_t end = s.find_first_of("/?");
        p.authority = s.substr(0, end);
        s = end == std::string_view::npos ? std::string_view() : s.substr(end);
    }
    const std::size_t q = s.find('?');
    p.path = s.substr(0, q);
    if (q != std::string_view::npos)
        p.query = s.substr(q + 1);
    return p;
}

std::string joined(std::string_view scheme, std::string_view authority, std::string_view path,
                   const std::optional<std::string_view>& query) {
    std::string out(scheme);
    out += "://";
    out += authority;
    out += rt::EncodeUnsafeBytes(path.empty() ? std::string_view("/") : path);
    if (query) {
        out += '?';
        out += rt::EncodeUnsafeBytes(*query);
    }
    return out;
}

} // namespace

std::string RedirectResolver::Resolve(std::string_view value, std::string_view base, bool secure,
                                      std::string_view charset) {
    const std::string whole = rt::Trim(value);
    const std::string_view reference = whole;
    const std::string_view scheme = WebURL::SchemeOf(reference);
    if (!scheme.empty() && !isFollowed(scheme))
        return {};
    if (!scheme.empty() && !WebURL::IsWebScheme(scheme)) {
        // ftp: read as written, its path cleaned of dot segments.
        const std::string_view rest = reference.substr(scheme.size() + 1);
        if (!rest.starts_with("//"))
            return {};
        const Parts r = split(rest);
        if (r.authority->empty())
            return {};
        return joined(scheme, *r.authority, WebURL::RemoveDotSegments(r.path), r.query);
    }
    // http and https are read as a browser reads them, against the base in
    // the scheme of the connection in use.
    const std::string_view baseScheme = WebURL::SchemeOf(base);
    const std::string connectionBase =
        std::string(secure ? "https" : "http") + ":" +
        std::string(baseScheme.empty() ? base : base.substr(baseScheme.size() + 1));
    const std::string target = WebURL::Resolve(connectionBase, reference, charset);
    return target.empty() ? std::string() : WebURL::Sendable(target);
}
