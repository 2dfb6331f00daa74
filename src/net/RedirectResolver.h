#pragma once
#include <string>
#include <string_view>

// Turns the value of a Location header (or a meta refresh target) into an
// absolute URL against the address of the request that was answered, as the
// program's HTTP clients resolve them. With the base http://host/dir/sub/p.html:
//
//   ./a.zip   -> http://host/dir/sub/a.zip     /a.zip  -> http://host/a.zip
//   ../a.zip  -> http://host/dir/a.zip         a.zip   -> http://host/dir/sub/a.zip
//   ../../a   -> http://host/a                 HTTPS://other/x, ftp://o/x unchanged
//
// The scheme of a relative result follows the connection in use (`secure`),
// not the base's text. The base is cut at its query and fragment before its
// folders are counted, so "?u=a/b" is never taken for a folder. Only the
// "../" steps at the start of a value climb; a climb never goes above the
// host, and a value that begins with "." otherwise is relative like any
// other name. Pure.
class RedirectResolver {
public:
    static std::string Resolve(std::string_view value, std::string_view base, bool secure);
};
