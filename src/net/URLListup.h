#pragma once
#include <string>
#include <string_view>
#include <vector>

// Picks one absolute "http://" address out of a text, as the program's HTTP
// clients do (their MP_URLListup family). Each member returns at most one
// address, the first it finds, or "".
//
// The address scan: from an occurrence of "http://" (found byte for byte, so
// only in lower case) up to, not including, the first end byte after its
// "//": space, TAB, LF, VT, CR, the byte 23, the double quote, the apostrophe,
// "<", ">", "(", ")", ",", any byte of 128 or above (non-ASCII text), or the
// end of the text. The query variant also ends at "?". Pure.
class URLListup {
public:
    // The first "http://" address of `text`, query included.
    static std::string First(std::string_view text);

    // The address form of `text`. With the scheme test: `text` itself when it
    // begins with "http://" or "https://" (letter case ignored); otherwise,
    // and always without the test, the first "http://" address without its
    // query.
    static std::string Address(std::string_view text, bool schemeTest);

    // The target of a page's meta refresh as the whole-page client takes it:
    // every "<META " and "HTTP://" of the page in any letter case written in
    // lower case, then the first "http://" address after the first "<meta "
    // (after the sixth byte when there is none), query included.
    static std::string MetaTarget(std::string_view page);

    // The same as the download socket takes it: after the first "<meta " and
    // its first "=", the first "http://" address; failing that, the text after
    // a "url=" (any letter case) up to an end byte, resolved against
    // `pageURL` as a redirect target is (RedirectResolver), the scheme of a
    // relative result by `secure`. A page without any target gives the page's
    // own address; a target of a scheme no redirect leads to gives "".
    static std::string MetaTargetResolved(std::string_view page, std::string_view pageURL,
                                          bool secure);

    // Every "http://" address of `text` in order, repeats kept, by the scan
    // the page tools list links with: the address scan's end bytes but the
    // apostrophe, which stays part of the address. Pure.
    static std::vector<std::string> Every(std::string_view text);
    // Whether `byte` ends an address for Every.
    static bool EndsListedAddress(unsigned char byte);
};
