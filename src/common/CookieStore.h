#pragma once
#include "common/WebURL.h"

#include <string>
#include <vector>

// The crawler's cookie store (myglobal::g_Cookie) and the rule that decides
// whether a stored cookie goes with a request. A cookie entry is one string:
// the origin URL (the page whose response set the cookie), Chr(1), and the
// Set-Cookie text as received (name=value, then attributes, each after ";").
// The download windows and the page-source thread keep lists of their own in
// the same form and match them with MG_Cookie too.
//
// Texts compare without regard to ASCII letter case; splitting at Chr(1), ";"
// and "=" is byte-wise. Only the path, domain and Secure attributes are read:
// an expiry date plays no part, so a cookie lives until it is replaced or the
// list is emptied.
namespace myglobal {

// Merges one entry into g_Cookie. The first stored entry with the same name
// whose origin URL, or whose path and domain values, equal those of the new
// entry is replaced; otherwise the entry is added. Entries equal but for
// letter case then count as one, and at most 21 entries stay. CR, LF and NUL
// are removed from the entry before it is stored.
//
// The rebuilt list starts with the entry just merged, followed by the others
// in their previous order, so the 21-entry limit drops the entries merged
// longest ago rather than the newest one. The rebuild never yields, so a
// cooperative reader never sees the list half built.
void MG_CookieAppend(const std::string& entry);
// The same merge into another list of the same form (a download window's
// cookie store).
void MG_CookieAppend(std::vector<std::string>& list, const std::string& entry);

// True when the cookie entry applies to a request for url. Pure.
//
// The URL and the entry's origin URL are read as they are fetched
// (WebURL::ReadingOf: a backslash ends an http or https URL's host, so
// "http://evil.tld\@host/" is a URL of evil.tld). The host of a URL is its
// host in its IDNA form, without a user name and password and without a
// port: as browsers keep them, cookies belong to a host whatever its port.
// The domain is the value of a "domain=" attribute, else the host of the
// origin; the path the value of a "path=" attribute, else the directory of
// the origin's path. The URL's host must be the domain or end with it after
// a ".", and the URL's text from its path on must begin with the path.
//
// Beyond the plain rule: a "domain=" value must hold a dot between two other
// characters (".com", "jp" or "localhost" would hand the cookie to every site
// under that name) and must cover the host of the page that set it; a cookie
// marked Secure goes only to https URLs.
bool MG_Cookie(const std::string& url, const std::string& entry);
// The same for a URL already read.
bool MG_Cookie(const WebURL::Reading& url, const std::string& entry);

// True when the page that set the entry's cookie (its origin URL) may set it:
// the cookie would go back to that page by MG_Cookie's rule, its path aside.
// A path decides where a cookie goes, not whether it is kept: a login page
// at /login may set a cookie for /members/.
bool CookieMaySet(const std::string& entry);

// What a request sends for an entry: its Set-Cookie text up to the first ";"
// (name=value), without CR, LF or NUL.
std::string CookiePair(const std::string& entry);

// What a request for url sends of one of an item's own cookie rows (field #15
// of an item, a row of the item settings sheet): a row that keeps the page
// that set it (origin URL, Chr(1), Set-Cookie text) goes where MG_Cookie lets
// it; a row without one belongs to the item as its account does: it goes
// only to the origin (scheme, host and port) of `ownerURL`, the item's own
// URL, where that URL's entry would. Its name=value pair, or "" when it goes
// nowhere (an owner that names no host gives its rows to none).
std::string OwnCookiePair(const std::string& url, const std::string& row,
                          const std::string& ownerURL);
// The same for URLs already read.
std::string OwnCookiePair(const WebURL::Reading& url, const std::string& row,
                          const WebURL::Reading& owner);

} // namespace myglobal
