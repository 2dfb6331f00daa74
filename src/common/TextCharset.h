#pragma once
#include <string>
#include <string_view>

// Text from outside (browsers, dropped and pasted text, list files, pages,
// curl output, user scripts) brought into the program's encoding, UTF-8,
// through the runtime's converters (runtime/TextEncoding.h). Program strings
// carry no encoding tag: a text that is valid UTF-8 is taken to be UTF-8
// already, and any other bytes are outside text whose encoding is guessed
// among UTF-8, Shift_JIS, EUC-JP and ISO-2022-JP.
namespace myglobal {

// s converted from the Japanese encoding guessed for it to UTF-8; s byte for
// byte when the guess is UTF-8 (plain ASCII included).
std::string MG_textcon(std::string_view s);

// s as UTF-8: unchanged when it is valid UTF-8, else converted from the
// encoding guessed for it.
std::string MG_textconUni(std::string_view s);

// A fetched page read in the charset it declares (an internet name such as
// "Shift_JIS" or "EUC-JP", matched as rt::CanonicalCharset matches it) and
// given back as UTF-8. An empty charset reads s as MG_textconUni does; a name
// the converters do not know leaves the encoding to the guess.
std::string MG_textconInternet(std::string_view s, std::string_view charset);

// The charset a Content-Type header or an HTML meta tag in text declares:
// the bytes after the first "charset=" (in any letter case), without an
// opening double quote, up to a double quote, a single quote, ">" or CR, or a
// space when the value is quoted. Semicolons, tabs, LF and the spaces of an
// unquoted value belong to the value. The value ends at byte position 1000 of
// text at the latest, but always holds its first byte (when that is no end
// byte). Empty when text holds no "charset=".
std::string MG_CharSet(std::string_view text);

// The charset a fetched page is written in: the one its response or meta tag
// declares (MG_CharSet of text, by its preferred name), else the one guessed
// from its bytes. text may hold the response header before the page.
std::string MG_PageCharset(std::string_view text);

// A fetched page as every reader of its links, base, refresh and forms takes
// it: its bytes decoded in the charset they are written in (MG_PageCharset)
// as a browser decodes them (rt::DecodeWebText), before any character
// reference or URL in it is read, and that charset, carried beside the text
// for what is sent back to the page's site in it (a link's query, a form).
struct PageText {
    std::string text;    // UTF-8
    std::string charset; // its preferred name
};
PageText MG_PageText(std::string_view bytes);

} // namespace myglobal
