#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace rt {

// A URL's host as a browser reads it and sends it: a domain mapped by
// UTS 46 as the URL Standard asks (non-transitional, joiners and bidi rules
// checked, hyphens and lengths not: "ẞ.com" is "xn--zca.com", "日本語。ＪＰ"
// "xn--wgv71a119e.jp", "Www.Example.COM" "www.example.com"), a name that
// ends in a number read as an IPv4 address in any of its forms ("0x7f.1" is
// "127.0.0.1"), percent escapes decoded first. An IPv6 address in brackets
// is kept as it is written. Nothing (nullopt) for a host the URL Standard
// refuses: a name UTS 46 cannot map, one that holds a sign no host may hold,
// a number past an IPv4 address, or an empty one.
std::optional<std::string> HostToAscii(std::string_view host);

} // namespace rt
