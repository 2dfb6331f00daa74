#pragma once
#include <optional>
#include <string>
#include <string_view>

// The referer the page clients send for a page that has no referer of its
// own, by Pref->Referer, for a URL:
//   "Server"      the URL's folder (FolderOfURL);
//   "index.html"  that folder followed by "index.html";
//   any other text: when Pref->ScriptSelReferer names a loaded referer script
//   (Pref->ScriptReferer), what that script gives for the script's address,
//   even ""; else the text itself.
// The two keywords are compared without regard to letter case. Every rule of
// the program that names them (the preferences', an item's) goes through
// Keyword, so that a referer is always a URL.
class RefererRule {
public:
    // The rule applied to url; a referer script is given `scriptAddress`
    // (the whole-page client gives its scripts the URL without the scheme,
    // the page-source thread the whole URL).
    static std::string Apply(const std::string& url, const std::string& scriptAddress);
    static std::string Apply(const std::string& url) { return Apply(url, url); }
    // What a keyword rule gives for url; nullopt when the rule is none.
    static std::optional<std::string> Keyword(std::string_view rule, const std::string& url);
    // The folder of a URL, as a referer: the URL as it is fetched (an http
    // or https URL read as WebURL::AsAsked reads it) without a user name and
    // password, up to and including the last "/" of its path ("/" alone for
    // a URL that ends with its host).
    static std::string FolderOfURL(const std::string& url);
    // A up to and including its last "/"; "" when A holds none.
    static std::string Folder(std::string_view address);
};
