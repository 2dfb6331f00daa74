#include "transfer/CurlURL.h"

#include "common/URIed.h"
#include "common/WebURL.h"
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
    // The user information stands before the host the fetch goes to: a
    // backslash ends the authority of an http or https URL.
    const std::string read = WebURL::ReadKeepingLevels(url);
    const URIed::URLParts parts = URIed::SplitURL(read);
    if (!parts.hasUserInfo || parts.userInfo.empty())
        return c;
    const std::string_view info = parts.userInfo;
    const std::size_t colon = info.find(':');
    c.found = true;
    c.id = URIed::MG_URLDecode(info.substr(0, colon));
    c.pass = colon == std::string_view::npos ? std::string()
                                             : URIed::MG_URLDecode(info.substr(colon + 1));
    c.url = std::string(prefix) + read.substr(parts.hostBegin);
    return c;
}

std::string CurlURL::LastPart(std::string_view url) {
    const std::string read = WebURL::ReadKeepingLevels(url);
    const std::string_view asked = URIed::WithoutFragment(read);
    const URIed::URLParts parts = URIed::SplitURL(asked);
    if (parts.valid && (!parts.path.empty() || !parts.query.empty())) {
        const std::string target = URIed::PathAndQuery(parts);
        return target.substr(target.rfind('/') + 1);
    }
    const std::size_t slash = asked.rfind('/');
    return std::string(slash == std::string_view::npos ? asked : asked.substr(slash + 1));
}

bool CurlURL::PortUsable(std::string_view url) {
    const URIed::URLParts parts = URIed::SplitURL(url);
    return !parts.hasPort || DownloadTarget::PortOf(parts.port) >= 0;
}

std::string CurlURL::Origin(std::string_view url) {
    return WebURL::ReadingOf(url).Origin();
}
