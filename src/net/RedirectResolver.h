#pragma once
#include <string>
#include <string_view>

// Turns the value of a Location header (or a meta refresh target) into the
// absolute URL that both download engines and the page clients go to next,
// against the address of the request that was answered. References are
// resolved as RFC 3986 says, with the leniency browsers and curl show to what
// servers really send. With the base http://host/dir/sub/p.html:
//
//   ./a.zip   -> http://host/dir/sub/a.zip     /a.zip      -> http://host/a.zip
//   ../a.zip  -> http://host/dir/a.zip         a.zip       -> http://host/dir/sub/a.zip
//   ../../a   -> http://host/a                 ?q=1        -> http://host/dir/sub/p.html?q=1
//   //other:81/x -> http://other:81/x          HTTPS://other/x unchanged
//   /a b.zip  -> http://host/a%20b.zip         (empty)     -> the base itself
//
// http and https targets are read as a browser reads them (WebURL::Resolve):
// blanks around the value are dropped; a backslash is a "/"; a port that is
// not 1 to 65535 makes the target unusable; "." and ".." segments anywhere in
// the path (and their "%2e" spellings) are taken out, and ".." never climbs
// above the host; a space, a control byte or a byte past ASCII in the path or
// query is sent percent-encoded (an escape already there is kept). A fragment
// is no part of a request and is dropped.
//
// Only http, https and ftp targets are given (ftp for the probe and the curl
// engine, which fetch it; the socket engine refuses it): a reference with
// another scheme (file:, javascript:, mailto:, data:, ...) gives "", as does
// an absolute reference without a host. The scheme of a relative result
// follows the connection in use (`secure`), not the base's text. Pure.
class RedirectResolver {
public:
    // `charset`: for a refresh target, the encoding of its page (already
    // decoded), in which its query is sent (WebURL::Resolve); empty for a
    // header's value.
    static std::string Resolve(std::string_view value, std::string_view base, bool secure,
                               std::string_view charset = {});
};
