#pragma once
#include <optional>
#include <string>
#include <string_view>

// A page's refresh as a browser reads it: the first <meta> element whose
// http-equiv is "refresh" (any letter case) and whose content is a delay in
// seconds, optionally followed by ";" or "," and the target, written bare or
// as url=... (any letter case, blanks around "=", the address in quotes or
// not). Character references in the content are decoded. No other meta tag,
// and no word "refresh" or address elsewhere in the page, makes a refresh.
// The one owner of that reading: every client that follows a page's refresh
// asks it.
class MetaRefresh {
public:
    // The target as written in the content (decoded, not resolved): "" for a
    // refresh of the page itself (a delay alone); nullopt for a page without
    // a refresh. `page`: the page's text, already decoded from its encoding.
    static std::optional<std::string> Target(std::string_view page);

    // The address the refresh leads to on the page as received (its bytes
    // decoded first, myglobal::MG_PageText), resolved as a redirect's target is
    // (RedirectResolver, the scheme of a relative one by `secure`) against
    // the page's base: the href of its first base element, else pageURL: "" for a page without a
    // refresh, for one to a scheme no client fetches (javascript:, data:, ...), and pageURL itself
    // for a refresh of the page itself.
    static std::string Resolved(std::string_view page, std::string_view pageURL, bool secure);
};
