#pragma once
#include "common/TextCharset.h"

#include <string>
#include <vector>

namespace URLALL {

class ExtractRun;
class LinkStore;

// The link extractors of one fetched HTML page. Each takes the page body as
// received (any encoding), or that body decoded once (myglobal::MG_PageText:
// a page's references and URLs are read only after its bytes are decoded,
// and its links' queries go in its charset), the URL it was fetched from and the cookie text of
// that response (for each Set-Cookie header its text up to the first "; ",
// followed by "; "), scans the page with the one LinkScanner, resolves
// relative links with MP_URLPath and files each link by its scheme. They
// never throw: a failure writes one error-log line and the call returns,
// keeping what it stored so far.
//
// Progress variants run in the URL extractor's crawler: they drive run's
// events and file into store. Silent variants run in a download window's
// link import: they append absolute URLs to the caller's list.

// The crawler's href extraction of one page (the crawler calls it when
// Pref.HrefCheck is 0): links go to store's g_zenlink (Pref.HTTPlink 0),
// g_HttpsLink, g_FTPlink and g_MailtoLink by their switches, and the links
// that pass the link filter to the level dictionary of store.g_Kaisou's
// parity. An empty pageURL stands for Pref.URLsave.
void mesog_URLlink(const std::string& source, const std::string& pageURL, const std::string& cookie,
                   ExtractRun& run, LinkStore& store);

// The crawler's src extraction of one page (the crawler calls it when
// Pref.SrcCheck is 0): http links go to store.g_SrcLink, the others to their
// dictionaries; nothing at all when Pref.HTTPlink is 1.
void mesog_linkfile(const std::string& source, const std::string& pageURL,
                    const std::string& cookie, ExtractRun& run, LinkStore& store);

// The link import's href extraction: runs when Pref.HrefCheck is 0, appends
// the page's http links (absolute, fragments cut, each once) to list; the
// https, ftp and mailto links go to store's dictionaries by their switches.
void MG_URLlink(const std::string& source, const std::string& pageURL, const std::string& cookie,
                std::vector<std::string>& list, ExtractRun& run, LinkStore& store);

// The link import's src extraction: runs when Pref.SrcCheck is 0, appends the
// page's embedded http files to list and de-duplicates the whole list.
void MG_linkfile(const std::string& source, const std::string& pageURL, const std::string& cookie,
                 std::vector<std::string>& list, ExtractRun& run, LinkStore& store);

// The same four, on a page decoded once (the crawler reads each page with
// two of them).
void mesog_URLlink(const myglobal::PageText& page, const std::string& pageURL,
                   const std::string& cookie, ExtractRun& run, LinkStore& store);
void mesog_linkfile(const myglobal::PageText& page, const std::string& pageURL,
                    const std::string& cookie, ExtractRun& run, LinkStore& store);
void MG_URLlink(const myglobal::PageText& page, const std::string& pageURL,
                const std::string& cookie, std::vector<std::string>& list, ExtractRun& run,
                LinkStore& store);
void MG_linkfile(const myglobal::PageText& page, const std::string& pageURL,
                 const std::string& cookie, std::vector<std::string>& list, ExtractRun& run,
                 LinkStore& store);

} // namespace URLALL
