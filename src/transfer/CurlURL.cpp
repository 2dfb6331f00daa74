#include "transfer/CurlURL.h"

#include "common/URIed.h"
#include "net/DownloadTarget.h"
#include "runtime/Text.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 3> kPrefixes = {"http://", "ftp://", "https://"};

std::string_view prefixOf(std::string_view url) {
    for (const std::string_view p : kPrefixes)
        if (rt::StartsWithCI(url, p))
            return p;
    return {};
}

} // namespace

CurlURL::Credentials CurlURL::TakeCredentials(std::string_view url) {
    Credentials c;
    c.url = std::string(url);
    const std::string_view prefix = prefixOf(url);
    if (prefix.empty())
        return c;
    const std::string_view rest = url.substr(prefix.size());
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos || at == 0)
        return c;
    const std::string_view info = authority.substr(0, at);
    const std::size_t colon = info.find(':');
    c.found = true;
    c.id = URIed::MG_URLDecode(info.substr(0, colon));
    c.pass = colon == std::string_view::npos ? std::string()
                                             : URIed::MG_URLDecode(info.substr(colon + 1));
    c.url = std::string(prefix) + std::string(rest.substr(at + 1));
    return c;
}

std::string CurlURL::LastPart(std::string_view url) {
    const std::size_t slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

namespace {

// The authority's port text: after the user information, behind the last ":"
// that is not inside an IPv6 literal; "" when none is written.
std::string_view portText(std::string_view url) {
    const std::size_t sep = url.find("://");
    if (sep == std::string_view::npos)
        return {};
    std::string_view authority = url.substr(sep + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    const std::size_t colon = authority.rfind(':');
    if (colon == std::string_view::npos || authority.find(']', colon) != std::string_view::npos)
        return {};
    return authority.substr(colon + 1);
}

} // namespace

bool CurlURL::PortUsable(std::string_view url) {
    return DownloadTarget::PortOf(portText(url)) >= 0;
}

std::string CurlURL::Origin(std::string_view url) {
    return URIed::Origin(url);
}
