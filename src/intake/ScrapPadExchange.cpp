/*
 * Merges received URL and origin pairs into the dictionary, looks up the page URL in a stored
 * value, and later narrows the dictionary to the URLs still listed.
 */
#include "intake/ScrapPadExchange.h"

#include "extract/LinkStore.h"
#include "runtime/Thread.h"

namespace ScrapPad {

std::string Referer(const rt::URLDictionary& urlDic, const std::string& url) {
    if (!urlDic.HasKey(url))
        return {};
    const std::string& value = urlDic.Value(url);
    const std::size_t sep = value.find(URLALL::kOriginSeparator);
    return sep == std::string::npos ? value : value.substr(0, sep);
}

std::vector<std::string> Receive(rt::URLDictionary& urlDic, const rt::URLDictionary& received) {
    std::vector<std::string> rows;
    const std::int64_t count = received.Count();
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string key = received.Key(i);
        // An empty key is stored too; only the returned rows leave it out.
        urlDic[key] = received.Item(i);
        if (!key.empty())
            rows.push_back(key);
        rt::yieldToLoop();
    }
    return rows;
}

void KeepListed(rt::URLDictionary& urlDic, const std::vector<std::string>& rows) {
    // Built aside because the values come from urlDic, which may be cleared only after every row
    // is looked up. A URL on two rows makes one entry.
    rt::URLDictionary working;
    for (const std::string& url : rows) {
        working[url] = urlDic.HasKey(url) ? urlDic.Value(url) : std::string();
        rt::yieldToLoop();
    }
    urlDic.Clear();
    for (std::int64_t i = 0; i < working.Count(); ++i) {
        urlDic[working.Key(i)] = working.Item(i);
        rt::yieldToLoop();
    }
}

} // namespace ScrapPad
