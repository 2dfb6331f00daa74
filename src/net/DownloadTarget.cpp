#include "net/DownloadTarget.h"

#include "common/URIed.h"

#include "runtime/Text.h"

namespace {

std::string_view field1(std::string_view s, char sep) {
    return s.substr(0, s.find(sep));
}

// The text behind the first occurrence of `sep`; "" when there is none.
std::string_view behind(std::string_view s, std::string_view sep) {
    const std::size_t at = s.find(sep);
    return at == std::string_view::npos ? std::string_view() : s.substr(at + sep.size());
}

} // namespace

int DownloadTarget::PortOf(std::string_view digits) {
    if (digits.empty())
        return 0;
    int port = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        port = port * 10 + (c - '0');
        if (port > kMaxPort)
            return -1;
    }
    return port == 0 ? -1 : port;
}

DownloadTarget::Split DownloadTarget::Parse(std::string_view url, std::string_view proxy,
                                            int proxyPort, bool wasSecure) {
    Split s;
    s.secure = wasSecure;
    s.work = std::string(url);
    std::string_view prefix;
    if (rt::StartsWithCI(url, "http://"))
        prefix = "http://";
    else if (rt::StartsWithCI(url, "https://"))
        prefix = "https://";
    if (!prefix.empty()) {
        s.schemeKnown = true;
        s.secure = prefix == "https://";
        const std::string_view tail = url.substr(prefix.size());
        const std::string_view hostPart = field1(tail, '/');
        if (hostPart.find('@') != std::string_view::npos) {
            const std::string_view cred = field1(hostPart, '@');
            if (!cred.empty()) {
                s.credentials = true;
                // A URL carries its user information percent-encoded (a
                // password may hold ":", "@" or blanks only that way): send
                // what it stands for, as curl does.
                s.id = URIed::MG_URLDecode(field1(cred, ':'));
                const std::size_t colon = cred.find(':');
                s.pass = colon == std::string_view::npos
                             ? std::string()
                             : URIed::MG_URLDecode(field1(cred.substr(colon + 1), ':'));
                s.work = std::string(prefix) + std::string(behind(tail, "@"));
            }
        }
    }
    const std::string rest(behind(s.work, "://"));

    if (!proxy.empty() && proxyPort > 0) {
        s.proxy = true;
        s.host = std::string(proxy);
    } else if (ProxyRefused(proxy, proxyPort)) {
        s.error = 10;
        return s;
    } else {
        s.host = std::string(field1(field1(rest, '/'), ':'));
    }
    const std::string_view hostPort = field1(rest, '/');
    s.trueHost = std::string(field1(hostPort, ':'));
    if (s.host.empty())
        s.host = rest;
    if (s.trueHost.empty())
        s.trueHost = rest;
    if (s.trueHost.size() >= rest.size()) {
        s.error = 2;
        return s;
    }
    const std::size_t colon = hostPort.find(':');
    if (colon != std::string_view::npos) {
        s.truePort = PortOf(field1(hostPort.substr(colon + 1), ':'));
        if (s.truePort < 0) {
            s.truePort = 0;
            s.error = 2;
            return s;
        }
    }
    const std::size_t slash = rest.find('/');
    const std::string path = slash == std::string::npos ? std::string("/") : rest.substr(slash);
    s.target = s.proxy && !s.secure ? s.work : path;
    s.rawFileName = path.substr(path.rfind('/') + 1);
    return s;
}
