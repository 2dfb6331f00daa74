#include "net/DownloadTarget.h"

#include "common/URIed.h"
#include "common/WebURL.h"

#include "runtime/Text.h"

#include <cctype>

namespace {

std::string_view field1(std::string_view s, char sep) {
    return s.substr(0, s.find(sep));
}

} // namespace

int DownloadTarget::PortOf(std::string_view digits) {
    return URIed::PortOf(digits);
}

bool DownloadTarget::DamagedHttps(std::string_view scheme) {
    if (scheme.size() != 4 || (scheme[3] != 's' && scheme[3] != 'S'))
        return false;
    // "h" and two damaged or masked letters ("htps", "htts", "h??s",
    // "hxxs"), or "ttp" with any of its letters masked by "?" ("ttps",
    // "?tps").
    if (scheme[0] == 'h' || scheme[0] == 'H')
        return true;
    constexpr std::string_view stem = "ttp";
    for (std::size_t i = 0; i < stem.size(); ++i)
        if (scheme[i] != '?' && std::tolower(static_cast<unsigned char>(scheme[i])) != stem[i])
            return false;
    return true;
}

bool DownloadTarget::NamesSecureTransport(std::string_view scheme) {
    if (!scheme.empty() && (scheme.back() == 's' || scheme.back() == 'S'))
        return true;
    return rt::EqualsCI(scheme, "sftp") || rt::EqualsCI(scheme, "ssh") ||
           rt::EqualsCI(scheme, "scp");
}

DownloadTarget::Split DownloadTarget::Parse(std::string_view url, std::string_view proxy,
                                            int proxyPort, bool wasSecure) {
    Split s;
    s.secure = wasSecure;
    // An http or https URL is asked for as a browser reads it (backslashes,
    // dot segments); one a browser refuses is no URL to fetch.
    const bool web = WebURL::IsWebScheme(WebURL::SchemeOf(url));
    const std::string read = web ? WebURL::Read(url) : std::string();
    const bool nothingBehind = [&] {
        const URIed::URLParts written = URIed::SplitURL(url);
        return !written.hasPort && written.path.empty() && written.query.empty();
    }();
    if (!read.empty())
        url = read;
    s.work = std::string(url);
    const URIed::URLParts parts = URIed::SplitURL(url);
    std::string_view prefix;
    if (rt::StartsWithCI(url, "http://"))
        prefix = "http://";
    else if (rt::StartsWithCI(url, "https://"))
        prefix = "https://";
    if (!prefix.empty()) {
        s.schemeKnown = true;
        s.secure = prefix == "https://";
        if (parts.hasUserInfo && !parts.userInfo.empty()) {
            s.credentials = true;
            // A URL carries its user information percent-encoded (a password
            // may hold ":", "@" or blanks only that way): send what it stands
            // for, as curl does. The password is everything after the first
            // ":".
            const std::string_view cred = parts.userInfo;
            s.id = URIed::MG_URLDecode(field1(cred, ':'));
            const std::size_t colon = cred.find(':');
            s.pass = colon == std::string_view::npos ? std::string()
                                                     : URIed::MG_URLDecode(cred.substr(colon + 1));
            s.work = std::string(prefix) + std::string(url.substr(parts.hostBegin));
        }
    }

    if (!proxy.empty() && proxyPort > 0) {
        s.proxy = true;
        s.host = std::string(proxy);
    } else if (ProxyRefused(proxy, proxyPort)) {
        s.error = 10;
        return s;
    } else {
        s.host = std::string(parts.host);
    }
    s.trueHost = std::string(parts.host);
    // Nothing behind the host (a fragment is nothing that is asked for), or
    // no host at all: no URL to fetch.
    if (!parts.valid || parts.host.empty() || nothingBehind || (web && read.empty())) {
        s.error = 2;
        return s;
    }
    if (parts.hasPort) {
        s.truePort = PortOf(parts.port);
        if (s.truePort < 0) {
            s.truePort = 0;
            s.error = 2;
            return s;
        }
    }
    const std::string path = URIed::PathAndQuery(parts);
    s.target = s.proxy && !s.secure ? std::string(URIed::WithoutFragment(s.work)) : path;
    s.rawFileName = path.substr(path.rfind('/') + 1);
    return s;
}
