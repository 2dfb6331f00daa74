#include "common/Authorization.h"

#include "base/myglobal.h"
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
// on, beginning with "/". The authority ends at the first "/", "?" or "#", as
// a client reads it, and a user name before "@" is not part of the host.
std::optional<Site> siteOf(std::string_view url) {
    const std::size_t sep = url.find("://");
    if (sep == std::string_view::npos || sep == 0)
        return std::nullopt;
    Site site;
    site.scheme = rt::Lowercase(url.substr(0, sep));
    const std::size_t start = sep + 3;
    const std::size_t end = url.find_first_of("/?#", start);
    std::string_view authority =
        url.substr(start, end == std::string_view::npos ? end : end - start);
    const std::string_view rest =
        end == std::string_view::npos ? std::string_view() : url.substr(end);
    if (rest.empty() || rest.front() != '/')
        site.rest.push_back('/');
    site.rest.append(rest);

    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':')
            return std::nullopt;
        if (!after.empty())
            port = after.substr(1);
    } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty())
        return std::nullopt;
    site.host = rt::Lowercase(host);
    while (port.size() > 1 && port.front() == '0')
        port.remove_prefix(1);
    site.port = port.empty() ? defaultPort(site.scheme) : rt::Lowercase(port);
    return site;
}

bool prefixMatches(const Site& url, std::string_view prefix) {
    const std::optional<Site> p = siteOf(prefix);
    return p && p->scheme == url.scheme && p->host == url.host && p->port == url.port &&
           rt::StartsWithCI(url.rest, p->rest);
}

} // namespace

bool MG_Authorization(const std::string& url, std::string& id, std::string& pass) {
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
