#pragma once
#include <string>

// The referer an item's referer rule gives for its URL, as both the
// multi-download window's requests and the item settings sheet take it.
namespace ItemReferer {
// "" for none; "Server" and "index.html" what RefererRule::Keyword gives (the
// URL's folder, without a user name and password, then "index.html" for the
// second); the name of a loaded referer script what the script gives for
// url; any other text itself.
std::string For(const std::string& rule, const std::string& url);
} // namespace ItemReferer
