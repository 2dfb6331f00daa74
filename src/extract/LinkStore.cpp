/*
 * Holds the link dictionaries and page state of a crawl, with one shared instance created on the
 * first call of Links(); the two level dictionaries live in myglobal, so every LinkStore reaches,
 * and Initialize empties, the same pair.
 */
#include "extract/LinkStore.h"

#include "base/myglobal.h"

namespace URLALL {

std::string MG_LinkOrigin(const std::string& pageURL, const std::string& cookie) {
    std::string value;
    value.reserve(pageURL.size() + kOriginSeparator.size() + cookie.size());
    value += pageURL;
    value += kOriginSeparator;
    value += cookie;
    return value;
}

LinkStore::LinkStore()
    : g_itijiURLhozon{&myglobal::g_itijiURLhozon0, &myglobal::g_itijiURLhozon1} {}

// Levels 0 and 2 share the first dictionary, 1 and 3 the second.
rt::URLDictionary& LinkStore::LevelDictionary() {
    return *g_itijiURLhozon[g_Kaisou % 2 == 0 ? 0 : 1];
}

void LinkStore::Initialize() {
    g_zenlink.Clear();
    g_SrcLink.Clear();
    g_HttpsLink.Clear();
    g_FTPlink.Clear();
    g_MailtoLink.Clear();
    g_itijiURLhozon[0]->Clear();
    g_itijiURLhozon[1]->Clear();
    g_Domain.clear();
    g_host.clear();
    g_Kaisou = 0;
}

LinkStore& Links() {
    static LinkStore store;
    return store;
}

} // namespace URLALL
