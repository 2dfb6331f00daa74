#pragma once
#include <string>

// The one resolver of relative links and the one host reader of the
// extraction module; every extractor, the list-up and the script function
// MS_ConvertURLPath use them. Both work on the bytes of the text: no percent
// decoding, no case folding, and the base's scheme is reused as written.
namespace URLALL {

// The absolute form of the link rel found on a page whose base URL is base.
// On an http or https page, and for every http or https link, the link is
// read as a browser reads it (WebURL::Resolve: backslashes as "/", dot
// segments removed, the empty path as "/", a link with an unusable port or
// without a host refused as ""), its bytes taken in the page's charset
// (empty: UTF-8). Otherwise it is resolved as RFC 3986 section 5.2 does:
//  - a rel with a scheme of its own ("ftp:", "mailto:", "javascript:")
//    comes back unchanged;
//  - "//cdn/x" names another host with the base's scheme;
//  - "/x" keeps the base's host, "x", "./x" and "../x" its directory, with
//    dot segments resolved and "../" stopping at the root, also for a base
//    without a path ("http://host" + "c.html" gives "http://host/c.html");
//  - "?q" and "#f" (and the empty rel) apply to the base page itself;
//  - a "/" inside the base's query or fragment is not a level.
// The scheme and host keep the letter case written. A base without "://"
// has no host to resolve against: rel comes back unchanged.
std::string MP_URLPath(const std::string& base, const std::string& rel,
                       const std::string& charset = {});

// The host of url without user information and port: the authority (after
// the first "://", up to the first "/", "?" or "#"), past its last "@", up to
// its ":" (a bracketed IPv6 literal is kept whole). The empty text when url
// holds no "://".
std::string MG_Domain(const std::string& url);

// The directory URL of a page: url up to and including the last "/" of its
// path ("http://host/a/b.html" gives "http://host/a/", "http://host" gives
// "http://host/").
std::string MG_DirectoryURL(const std::string& url);

// True when text begins with a URI scheme and ":" (a letter, then letters,
// digits, "+", "-" or "."): a link of its own, never a relative path.
bool MG_HasScheme(const std::string& text);

} // namespace URLALL
