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

    // Every "http://" address of `text` in order, repeats kept, by the scan
    // the page tools list links with (PlainURLScanner's tool set: the address
    // scan's end bytes but the apostrophe, which stays part of the address;
    // a host in any script, no sentence's final sign, no address without a
    // host). Pure.
    static std::vector<std::string> Every(std::string_view text);
    // Whether `byte` ends an address for Every.
    static bool EndsListedAddress(unsigned char byte);
};
