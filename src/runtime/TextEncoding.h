#pragma once
#include <string>
#include <string_view>

// Text from outside (pages, files, process output) enters the program as
// UTF-8 through these functions: by its declared charset where there is
// one, otherwise by guessing among UTF-8, Shift_JIS, EUC-JP and ISO-2022-JP.
// Conversion never fails: a byte sequence the charset does not define
// becomes U+FFFD and the rest of the text carries on.
namespace rt {

// The preferred name of a charset as HTTP and HTML write it, from any of its
// usual aliases, letter case, blanks and quotes free:
// "Shift_JIS" (shift-jis, x-sjis, sjis, ms_kanji, windows-31j, cp932, ...),
// "EUC-JP" (x-euc-jp, eucjp, ...), "ISO-2022-JP" (csISO2022JP, jis),
// "UTF-8" (utf8, ...), "UTF-16", "UTF-16LE", "UTF-16BE", and "windows-1252"
// for iso-8859-1, latin1, us-ascii and ascii (browsers read those labels as
// windows-1252). Any other name comes back trimmed and unquoted, for iconv to
// judge; an empty name gives "".
std::string CanonicalCharset(std::string_view name);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// values past U+10FFFF).
bool IsValidUTF8(std::string_view bytes);

// One of "UTF-8", "Shift_JIS", "EUC-JP", "ISO-2022-JP" or, for bytes that
// begin with a byte order mark of UTF-16, "UTF-16". Pure ASCII (without
// ISO-2022-JP escapes) and empty text give "UTF-8", which reads them
// unchanged. A text cut short inside its last character is still recognised
// by what comes before, since pages arrive in chunks.
std::string GuessEncoding(std::string_view bytes);

// The bytes converted from charset to UTF-8. The Shift_JIS family is read as
// CP932 and EUC-JP as its Microsoft variant, so vendor characters such as
// "①" and "髙" convert, and a text reads the same whichever of the two it
// came in. A UTF-8 byte order mark is dropped. An empty or unknown charset
// falls back to ConvertToUTF8.
std::string ToUTF8(std::string_view bytes, std::string_view charset);

// UTF-8 text converted to charset, as a form sent back to its page needs it.
// A character the charset cannot hold becomes a numeric character reference
// ("&#8364;"), as browsers send it; an invalid UTF-8 byte becomes "?". An
// empty or unknown charset gives the text unchanged.
std::string FromUTF8(std::string_view utf8, std::string_view charset);

// ToUTF8 with the charset GuessEncoding finds.
std::string ConvertToUTF8(std::string_view bytes);

} // namespace rt
