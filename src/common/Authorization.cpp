#include "common/Authorization.h"

#include "base/myglobal.h"
#include "common/WebURL.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "settings/prefa.h"

#include <optional>
#include <string_view>
#include <vector>

namespace myglobal {

namespace {

struct Site {
    std::string scheme;
    std::string host;
    std::string port;
    std::string rest;
};

std::string defaultPort(const std::string& scheme) {
    if (scheme == "http")
        return "80";
    if (scheme == "https")
        return "443";
    if (scheme == "ftp")
        return "21";
    return {};
}

// Scheme, host and port in lower case, and the rest of the URL from the path
// on, beginning with "/": of the URL as it is fetched, so that an account
// goes to the server the request goes to (a backslash ends the host, a host
// is compared in its IDNA form, an IPv4 address in any of its forms as the
// address).
std::optional<Site> siteOf(const WebURL::Reading& url) {
    if (!url.valid || url.scheme.empty() || url.asciiHost.empty())
        return std::nullopt;
    // Text after an IPv6 address's "]" that is no port names no host.
    if (url.host.front() == '[' && url.host.back() != ']')
        return std::nullopt;
    Site site;
    site.scheme = rt::Lowercase(url.scheme);
    site.rest = url.Rest();
    site.host = rt::Lowercase(url.asciiHost);
    std::string_view port = url.port;
    while (port.size() > 1 && port.front() == '0')
        port.remove_prefix(1);
    site.port = port.empty() ? defaultPort(site.scheme) : rt::Lowercase(port);
    return site;
}

bool prefixMatches(const Site& url, std::string_view prefix) {
    const std::optional<Site> p = siteOf(*WebURL::KeptReadingOf(prefix));
    return p && p->scheme == url.scheme && p->host == url.host && p->port == url.port &&
           rt::StartsWithCI(url.rest, p->rest);
}

} // namespace

bool MG_Authorization(const std::string& url, std::string& id, std::string& pass) {
    if (Pref == nullptr || Pref->AuthorizationList.empty())
        return false;
    return MG_Authorization(WebURL::ReadingOf(url), id, pass);
}

bool MG_Authorization(const WebURL::Reading& url, std::string& id, std::string& pass) {
    if (Pref == nullptr || Pref->AuthorizationList.empty())
        return false;
    const std::optional<Site> site = siteOf(url);
    if (!site)
        return false;
    // A copy: the preferences window may replace the list while the walk
    // yields.
    const std::vector<std::string> entries = Pref->AuthorizationList;

    std::size_t bestLength = 0;
    const std::string* best = nullptr;
    for (const std::string& entry : entries) {
        const std::string prefix = rt::NthFieldB(entry, "\t", 1);
        if (prefix.size() > bestLength && prefixMatches(*site, prefix)) {
            bestLength = prefix.size();
            best = &entry;
        }
        rt::yieldToLoop();
    }
    if (best == nullptr)
        return false;
    id = rt::NthFieldB(*best, "\t", 2);
    pass = rt::NthFieldB(*best, "\t", 3);
    return true;
}

std::optional<std::string> MG_DefaultItemAccount() {
    const prefa* p = Pref;
    if (!p || p->AuthorizationCheck != 1)
        return std::nullopt;
    return p->AuthorizationID + "\x02\x02" + std::to_string(p->AuthorizationOption);
}

} // namespace myglobal
