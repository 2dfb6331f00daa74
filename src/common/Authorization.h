#pragma once
#include "common/WebURL.h"

#include <optional>
#include <string>

namespace myglobal {

// Finds the user ID and password that Pref->AuthorizationList keeps for url.
// Each entry is "URL prefix TAB user ID TAB password" (missing fields empty,
// text after a third TAB ignored). The entry with the longest matching
// prefix (in bytes) wins, the earliest of equally long ones; an empty prefix
// never matches. On a match id and pass receive its user ID and password and
// the result is true; otherwise both keep their values.
//
// A prefix matches only within the site it names: scheme, host and port
// (the scheme's default port when none is written) must equal those of url,
// letter case ignored, and the rest of url (from the path on) must begin with
// the rest of the prefix. So "http://host" never hands its password to
// "http://host.evil.tld/" or "http://host:81/", which a plain comparison of
// the first bytes would. Both are read as the URL is fetched (WebURL::
// ReadingOf): a backslash ends an http or https URL's host, so
// "http://evil.tld\@host/" is evil.tld's; hosts compare in their IDNA form,
// so "http://例.jp/" is the site of "http://xn--fsq.jp/". A prefix or url
// without "://", or whose host no browser would ask, matches nothing.
//
// The walk yields after each entry and works on a copy of the list, so the
// preferences window may replace the list meanwhile.
bool MG_Authorization(const std::string& url, std::string& id, std::string& pass);
// The same for a URL already read (WebURL::ReadingOf).
bool MG_Authorization(const WebURL::Reading& url, std::string& id, std::string& pass);

// The account (#9: ID, Chr(2), password, Chr(2), send mode) that the item
// settings sheet's openers show for items without one of their own, while
// Pref->AuthorizationCheck is 1: the settings' ID and send mode, with no
// password. The settings' password is never written into an item, nor sent
// by the sheet's tools, unless the user types it there: in an item it would
// go to whatever host the item names, while a download of an item without
// an account takes the one the authorisation list keeps for its URL.
// nullopt while Pref->AuthorizationCheck is not 1, or without settings.
std::optional<std::string> MG_DefaultItemAccount();

} // namespace myglobal
