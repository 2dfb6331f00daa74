#include "common/CookieStore.h"

#include "base/myglobal.h"
#include "common/HeaderValue.h"
#include "common/WebURL.h"
#include "runtime/Text.h"

#include <string_view>
#include <unordered_set>

namespace myglobal {

namespace {

constexpr std::size_t kMaxCookies = 21;
const std::string kFieldSep = "\x01";

bool containsCI(std::string_view text, std::string_view find) {
    return rt::Lowercase(text).find(rt::Lowercase(find)) != std::string::npos;
}

std::string setCookieText(const std::string& entry) {
    return rt::NthFieldB(entry, kFieldSep, 2);
}

std::string originOf(const std::string& entry) {
    return rt::NthFieldB(entry, kFieldSep, 1);
}

std::string nameOf(const std::string& setCookie) {
    return setCookie.substr(0, setCookie.find('='));
}

// The value after the first `key` (letter case ignored) up to the next ";",
// empty when the key is absent: how the merge compares path and domain.
std::string attributeForMerge(const std::string& setCookie, std::string_view key) {
    const std::size_t at = rt::Lowercase(setCookie).find(key);
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + key.size();
    const std::size_t end = setCookie.find(';', start);
    return setCookie.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool sameCookie(const std::string& stored, const std::string& entry) {
    const std::string storedText = setCookieText(stored);
    const std::string newText = setCookieText(entry);
    if (!rt::EqualsCI(nameOf(storedText), nameOf(newText)))
        return false;
    if (rt::EqualsCI(originOf(stored), originOf(entry)))
        return true;
    return rt::EqualsCI(attributeForMerge(storedText, "path="),
                        attributeForMerge(newText, "path=")) &&
           rt::EqualsCI(attributeForMerge(storedText, "domain="),
                        attributeForMerge(newText, "domain="));
}

// What of a URL a cookie is matched against: the name of its host, and the
// text from its path on, of the URL as it is fetched (a backslash ends an
// http or https URL's host and is a "/" in its path). A cookie belongs to a
// host, not to one of its ports (as browsers keep cookies), so neither the
// port nor a user name counts.
struct CookieTarget {
    bool valid = false;
    std::string hostName;
    std::string rest;
};

CookieTarget targetOf(const WebURL::Reading& url) {
    if (!url.valid)
        return {};
    CookieTarget t;
    t.valid = true;
    // A host beyond ASCII is the same host as its IDNA form, which a server's
    // redirect or Set-Cookie page names.
    t.hostName = url.asciiHost;
    t.rest = url.path + url.query + url.fragment;
    return t;
}

// The text of a chunk between its first and its second "=".
std::string valueBetweenEquals(std::string_view chunk) {
    const std::size_t first = chunk.find('=');
    if (first == std::string_view::npos)
        return {};
    const std::size_t second = chunk.find('=', first + 1);
    return std::string(
        chunk.substr(first + 1, second == std::string_view::npos ? second : second - first - 1));
}

// The directory of the origin's path: from the first "/" after "://" through
// the last "/" of the origin up to its "?", or of the origin less its last
// character when it has no "?" (so ".../dir/" gives the parent "/").
std::string defaultPath(const std::string& origin) {
    const std::size_t scheme = origin.find("://");
    if (scheme == std::string::npos)
        return {};
    const std::size_t query = origin.find('?');
    std::string_view text(origin);
    if (query != std::string::npos)
        text = text.substr(0, query);
    else if (!text.empty())
        text.remove_suffix(1);
    const std::size_t first = text.find('/', scheme + 3);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.rfind('/');
    return std::string(text.substr(first, last - first + 1));
}

bool hostMatches(std::string_view host, std::string_view domain) {
    if (rt::EqualsCI(host, domain))
        return true;
    if (host.size() <= domain.size() || !rt::EndsWithCI(host, domain))
        return false;
    return domain.front() == '.' || host[host.size() - domain.size() - 1] == '.';
}

// A dot with a character on either side, after one leading dot is set aside.
bool hasInnerDot(std::string_view domain) {
    if (!domain.empty() && domain.front() == '.')
        domain.remove_prefix(1);
    if (domain.size() < 3)
        return false;
    return domain.substr(1, domain.size() - 2).find('.') != std::string_view::npos;
}

} // namespace

void MG_CookieAppend(const std::string& rawEntry) {
    MG_CookieAppend(g_Cookie, rawEntry);
}

void MG_CookieAppend(std::vector<std::string>& list, const std::string& rawEntry) {
    const std::string entry = StripHeaderBreaks(rawEntry);

    std::size_t merged = list.size();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (sameCookie(list[i], entry)) {
            list[i] = entry;
            merged = i;
            break;
        }
    }
    if (merged == list.size())
        list.push_back(entry);

    // Rebuilt in one step without yielding: a cooperative reader never sees
    // a list half made.
    std::vector<std::string> rebuilt;
    rebuilt.reserve(list.size());
    std::unordered_set<std::string> seen;
    rebuilt.push_back(list[merged]);
    seen.insert(rt::Lowercase(list[merged]));
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i != merged && seen.insert(rt::Lowercase(list[i])).second)
            rebuilt.push_back(list[i]);
    }
    if (rebuilt.size() > kMaxCookies)
        rebuilt.resize(kMaxCookies);
    list = std::move(rebuilt);
}

namespace {

// Whether the entry's cookie goes to url; with `checkPath` false, whether it
// would but for its path. `page` is the reading of the entry's origin URL.
bool cookieGoes(const WebURL::Reading& url, const std::string& entry, const WebURL::Reading& page,
                bool checkPath) {
    const CookieTarget origin = targetOf(page);

    std::string path;
    std::string domain;
    bool domainAttribute = false;
    bool secure = false;
    // The whole entry is cut at ";", so the first chunk holds the origin,
    // Chr(1) and the pair; a later attribute overrides an earlier one.
    const std::vector<std::string> chunks = rt::SplitFieldsB(entry, ";");
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const std::string& chunk = chunks[i];
        if (containsCI(chunk, "path="))
            path = valueBetweenEquals(chunk);
        if (containsCI(chunk, "domain=")) {
            domain = valueBetweenEquals(chunk);
            domainAttribute = true;
        } else if (!domainAttribute) {
            domain = origin.hostName;
        }
        if (i > 0 && rt::EqualsCI(rt::Trim(chunk), "secure"))
            secure = true;
    }

    if (domain.empty())
        return false;
    if (domainAttribute && (!hasInnerDot(domain) || !hostMatches(origin.hostName, domain)))
        return false;
    const CookieTarget target = targetOf(url);
    if (!target.valid || !hostMatches(target.hostName, domain))
        return false;
    if (secure && !rt::EqualsCI(url.scheme, "https"))
        return false;
    if (!checkPath)
        return true;

    const std::string_view rest = target.rest;
    if (path == "/")
        return !rest.empty() && rest.front() == '/';
    if (!path.empty())
        return path.front() == '/' && rt::StartsWithCI(rest, path);
    return rt::StartsWithCI(rest, defaultPath(page.text));
}

} // namespace

bool MG_Cookie(const std::string& url, const std::string& entry) {
    return MG_Cookie(WebURL::ReadingOf(url), entry);
}

bool MG_Cookie(const WebURL::Reading& url, const std::string& entry) {
    return cookieGoes(url, entry, *WebURL::KeptReadingOf(originOf(entry)), true);
}

bool CookieMaySet(const std::string& entry) {
    const std::shared_ptr<const WebURL::Reading> page = WebURL::KeptReadingOf(originOf(entry));
    return cookieGoes(*page, entry, *page, false);
}

std::string CookiePair(const std::string& entry) {
    const std::string text = setCookieText(entry);
    return StripHeaderBreaks(std::string_view(text).substr(0, text.find(';')));
}

std::string OwnCookiePair(const std::string& url, const std::string& row,
                          const std::string& ownerURL) {
    return OwnCookiePair(WebURL::ReadingOf(url), row, WebURL::ReadingOf(ownerURL));
}

std::string OwnCookiePair(const WebURL::Reading& url, const std::string& row,
                          const WebURL::Reading& owner) {
    if (row.find(kFieldSep) != std::string::npos)
        return MG_Cookie(url, row) ? CookiePair(row) : std::string();
    // A row that no page set is the item's own, as its account is: it goes
    // to the item's origin only, never to another port or scheme of its host.
    if (!owner.valid || owner.asciiHost.empty() || owner.Origin() != url.Origin())
        return {};
    const std::string entry = owner.text + kFieldSep + row;
    return cookieGoes(url, entry, owner, true) ? CookiePair(entry) : std::string();
}

} // namespace myglobal
