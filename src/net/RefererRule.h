#pragma once
#include <string>
#include <string_view>

// The referer the page clients send for a page that has no referer of its
// own, by Pref->Referer, applied to an address A (the whole-page client passes
// its URL without the scheme, the page-source thread the whole URL):
//   "Server"      the folder of A (A up to and including its last "/");
//   "index.html"  that folder followed by "index.html";
//   any other text: when Pref->ScriptSelReferer names a loaded referer script
//   (Pref->ScriptReferer), what that script gives for A, even ""; else the
//   text itself.
// The two keywords are compared without regard to letter case.
class RefererRule {
public:
    static std::string Apply(const std::string& address);
    // A up to and including its last "/"; "" when A holds none.
    static std::string Folder(std::string_view address);
};
