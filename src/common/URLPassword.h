#pragma once
#include <map>
#include <string>
#include <string_view>

// The password written in a URL's user information ("ftp://user:pass@host/"),
// which the saved queues keep in the credential store rather than in their
// files, as they keep the items' own passwords. Pure.
//
// The host part runs from "://" to the first "/", "?" or "#"; within it the
// user information runs to its last "@", and the password is what follows
// its first ":". Bytes are taken and put back exactly as written (no
// decoding), so a URL comes back byte for byte.
namespace URLPassword {

// The record fields of a queued item that hold URLs: #0 the URL, #7 the
// referer.
inline constexpr int kURLFields[] = {0, 7};
constexpr bool IsURLField(int field) {
    for (const int n : kURLFields)
        if (n == field)
            return true;
    return false;
}

struct Parts {
    // The URL without ":" and the password; the user name and "@" stay.
    std::string url;
    // Empty when the URL holds none.
    std::string password;
};
Parts Take(std::string_view url);

// Whether the URL has user information and no password: one whose password
// may have been taken.
bool AwaitsPassword(std::string_view url);

// The URL with `password` put back after its user name: only into a URL that
// awaits one; any other is returned as it is.
std::string PutBack(std::string_view url, std::string_view password);

// What stands for a password wherever a URL is shown.
inline constexpr std::string_view kMask = "********";

// The URL as the program shows it: a password written in it replaced by
// kMask (the user name stays); any other URL as it is.
std::string Masked(std::string_view url);

// The URL `shown` (a Masked one, perhaps edited since) with the password of
// `original` back in place of kMask: what the user means when the password
// they were shown stays a mask. Any other text is returned as it is.
std::string Unmasked(std::string_view shown, std::string_view original);

// What a copy of the bytes [from, to) of `shown` gives: those bytes, with the
// password of `original` in place of kMask when they hold the whole mask and
// Unmasked would put it back there. A copy of part of the mask is of the
// mask as shown.
std::string Copied(std::string_view shown, std::string_view original, std::size_t from,
                   std::size_t to);

// The passwords of a file as one secret of the credential store: a line per
// password, its name (no TAB, CR or LF in it), TAB, and the password in
// Base64.
using Named = std::map<std::string, std::string>;
std::string SecretText(const Named& passwords);
// The passwords of such a secret; lines that are not, are skipped.
Named FromSecretText(std::string_view secret);

} // namespace URLPassword
