#pragma once
#include "runtime/Dictionary.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace URLALL {

// The three bytes between the page URL and the cookie text of a link origin
// value.
inline constexpr std::string_view kOriginSeparator{"\0\t\0", 3};

// The value stored with a link: the URL of the page it was found on, NUL TAB
// NUL, and the cookie text received with that page. Readers use the text
// before the separator as the Referer.
std::string MG_LinkOrigin(const std::string& pageURL, const std::string& cookie);

// The link dictionaries, host texts and crawl level that the link extractors,
// the URL extractor window and the list-up share. The program has one
// (Links()); tests make their own and hand it to the extractors.
//
// Keys are URLs (rt::URLDictionary): scheme and host compare without letter
// case, the rest byte for byte; storing a key that is present replaces its
// value and keeps its place.
class LinkStore {
public:
    LinkStore();

    // Every link gathered by the URL extractor's current run, to its origin
    // value (the empty text for ftp and mailto links).
    rt::URLDictionary g_zenlink;
    // Embedded-file links of the crawler's src pass, to their origin value.
    rt::URLDictionary g_SrcLink;
    // Absolute "https://" links, to their origin value.
    rt::URLDictionary g_HttpsLink;
    // Absolute "ftp://" and "mailto:" links, to the empty text.
    rt::URLDictionary g_FTPlink;
    rt::URLDictionary g_MailtoLink;

    // The host (MG_Domain, no port) of the start page of the web extraction,
    // as it was fetched (after its redirects).
    std::string g_Domain;
    // The directory URL of the page the crawler's link extraction handled
    // last.
    std::string g_host;
    // The crawl level, 0 for the start page's links.
    std::int32_t g_Kaisou = 0;
    // True from the start of a web extraction until its first page is
    // handled.
    bool g_hajimeteget = false;

    // The two crawl level dictionaries (link to origin value); by default
    // myglobal::g_itijiURLhozon0 and g_itijiURLhozon1.
    rt::URLDictionary* g_itijiURLhozon[2];

    // The level dictionary that receives new links: [0] while g_Kaisou is
    // even, [1] while it is odd.
    rt::URLDictionary& LevelDictionary();

    // The URL extractor's initialisation of this store: the five link
    // dictionaries and both level dictionaries emptied, g_Domain and g_host
    // empty, g_Kaisou 0.
    void Initialize();
};

// The program's one store.
LinkStore& Links();

} // namespace URLALL
