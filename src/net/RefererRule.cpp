/*
 * Works out the referer text for a URL from the preferences. Apply lets Keyword answer first, then
 * looks for the selected script in the list, and falls back to the preference text as it stands.
 * Keyword builds on FolderOfURL, which reduces the URL to its sendable form before Folder cuts it.
 */
#include "net/RefererRule.h"

#include "base/myglobal.h"
#include "common/URIed.h"
#include "common/WebURL.h"
#include "net/HttpExchange.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "scripts/SimpleScriptRunners.h"
#include "settings/prefa.h"

std::string RefererRule::Folder(std::string_view address) {
    const std::size_t last = address.rfind('/');
    return last == std::string_view::npos ? std::string()
                                          : std::string(address.substr(0, last + 1));
}

std::string RefererRule::FolderOfURL(const std::string& url) {
    // The URL as it is asked for (an http or https URL as the fetch reads
    // it): no password, no fragment.
    const std::string plain(
        URIed::WithoutFragment(HttpExchange::WithoutCredentials(WebURL::AsAsked(url))));
    const URIed::URLParts parts = URIed::SplitURL(plain);
    if (parts.valid && parts.path.empty())
        return plain.substr(0, parts.authorityEnd) + "/";
    return Folder(plain);
}

std::optional<std::string> RefererRule::Keyword(std::string_view rule, const std::string& url) {
    if (rt::EqualsCI(rule, "Server"))
        return FolderOfURL(url);
    if (rt::EqualsCI(rule, "index.html"))
        return FolderOfURL(url) + "index.html";
    return std::nullopt;
}

std::string RefererRule::Apply(const std::string& url, const std::string& scriptAddress) {
    if (!myglobal::Pref)
        return {};
    const prefa& pref = *myglobal::Pref;
    if (std::optional<std::string> referer = Keyword(pref.Referer, url))
        return *referer;
    // The preferences may replace the script list while this yields.
    const std::vector<std::string> scripts = pref.ScriptReferer;
    const std::string selected = pref.ScriptSelReferer;
    for (const std::string& entry : scripts) {
        // The name is the entry's first field without its leading byte.
        const std::string name = rt::MidB(rt::NthFieldB(entry, ";", 1), 2);
        // The first match ends the search, and the script is called by the preference's spelling,
        // whose letter case may differ from the entry's.
        if (rt::EqualsCI(selected, name))
            return myglobal::MG_ScriptReferer(scriptAddress, selected);
        rt::yieldToLoop();
    }
    return pref.Referer;
}
