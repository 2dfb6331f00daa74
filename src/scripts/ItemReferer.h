#pragma once
#include <string>

// The referer an item's referer rule gives for its URL, as both the
// multi-download window's requests and the item settings sheet take it.
namespace ItemReferer {
// "" for none; "Server" the URL's folder (up to and including its last "/"),
// "index.html" that folder and "index.html", both without a user name and
// password written in front of the host; the name of a loaded referer script
// what the script gives for url; any other text itself.
std::string For(const std::string& rule, const std::string& url);
} // namespace ItemReferer
