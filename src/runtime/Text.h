#pragma once
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The class library's global text functions over UTF-8 std::string.
//
// Positions are 1-based. The plain forms count characters (UTF-8 code
// points) and, where they search, split or compare, ignore the case of ASCII
// letters, as the class library did; every other character compares exactly.
// The B forms count bytes and compare bytes exactly. A byte that does not
// begin a well-formed UTF-8 sequence counts as one character of its own, so
// any input, valid or not, gives an answer and never loops.
//
// Out-of-range arguments never fail:
// - a start below 1 is taken as 1; a start past the end gives "" (Mid) or 0
//   (InStr); a count or length of 0 or less gives "";
// - InStr with an empty find gives the start position when it lies within
//   the text or just past its end (InStr("abc", "") = 1, InStr(4, "abc", "")
//   = 4), else 0;
// - an empty text has 0 fields; a text without the separator, or any
//   non-empty text with an empty separator, is one field; NthField with a
//   field number below 1 or past the last field gives "".
//
// Cost: a character-wise call walks its text from the start to the position
// it needs, and NthField(s, sep, n) costs the length of the first n fields,
// so a loop over CountFields with NthField inside is quadratic in the length
// of the text; such loops use SplitFields, which cuts the text in one pass.
namespace rt {

std::int64_t Len(std::string_view s);
std::int64_t LenB(std::string_view s);

std::string Left(std::string_view s, std::int64_t count);
std::string LeftB(std::string_view s, std::int64_t count);
std::string Right(std::string_view s, std::int64_t count);
std::string RightB(std::string_view s, std::int64_t count);
// From start to the end of the text.
std::string Mid(std::string_view s, std::int64_t start);
std::string Mid(std::string_view s, std::int64_t start, std::int64_t length);
std::string MidB(std::string_view s, std::int64_t start);
std::string MidB(std::string_view s, std::int64_t start, std::int64_t length);

// Position of the first occurrence of find at or after start, 0 when absent.
std::int64_t InStr(std::string_view s, std::string_view find);
std::int64_t InStr(std::int64_t start, std::string_view s, std::string_view find);
std::int64_t InStrB(std::string_view s, std::string_view find);
std::int64_t InStrB(std::int64_t start, std::string_view s, std::string_view find);

// Fields are the stretches of text between non-overlapping occurrences of
// sep, searched from the left; a separator at either end makes an empty first
// or last field ("a,b," has three fields).
std::string NthField(std::string_view s, std::string_view sep, std::int64_t n);
std::string NthFieldB(std::string_view s, std::string_view sep, std::int64_t n);
std::int64_t CountFields(std::string_view s, std::string_view sep);
std::int64_t CountFieldsB(std::string_view s, std::string_view sep);
// All fields in order: CountFields of them, field n at index n - 1.
std::vector<std::string> SplitFields(std::string_view s, std::string_view sep);
std::vector<std::string> SplitFieldsB(std::string_view s, std::string_view sep);

// Every (ReplaceAll) or the first (Replace) non-overlapping occurrence of
// find, searched from the left; an empty find leaves the text unchanged.
std::string ReplaceAll(std::string_view s, std::string_view find, std::string_view repl);
std::string ReplaceAllB(std::string_view s, std::string_view find, std::string_view repl);
std::string Replace(std::string_view s, std::string_view find, std::string_view repl);
std::string ReplaceB(std::string_view s, std::string_view find, std::string_view repl);

// ASCII letters only: every other byte is kept, so byte and character
// positions found in the result hold in the original.
std::string Lowercase(std::string_view s);
std::string Uppercase(std::string_view s);

// ASCII white space: space, tab, CR, LF, vertical tab and form feed.
std::string Trim(std::string_view s);
std::string LTrim(std::string_view s);
std::string RTrim(std::string_view s);

// The number at the start of the text after leading spaces and tabs: an
// optional sign, digits, an optional fraction and exponent ("1.5e3"), or
// "&h" with hex digits, "&o" with octal, "&b" with binary digits (letter
// case free). Anything else, or nothing, gives 0; the text after the number
// is ignored ("12abc" gives 12).
double Val(std::string_view s);

// A whole number prints as plain digits while its magnitude is below 1e16
// (Str(1500.0) = "1500", Str(-0.0) = "0"); any other number prints with up
// to 7 significant digits, in exponent form when it is very large or small
// (Str(0.5) = "0.5", Str(1.0 / 3) = "0.3333333", Str(1e20) = "1e+20").
// Not-a-number prints "NaN", the infinities "INF" and "-INF".
std::string Str(double v);
template <std::integral T> std::string Str(T v) {
    return std::to_string(v);
}
inline std::string CStr(double v) {
    return Str(v);
}
template <std::integral T> std::string CStr(T v) {
    return std::to_string(v);
}

// The number laid out by a pattern: one run of the placeholders "#" (a digit
// where needed), "0" (a digit always), "," (group the whole digits by three)
// and "." (the decimal point), with literal text before and after it ("\"
// makes the next character literal; a "%" in the literal text multiplies by
// 100). The fraction is rounded half away from zero to the number of
// placeholders after the point; trailing fraction zeros drop unless a "0"
// holds them, and the point drops with the last of them. Never an exponent.
// Zero prints as "" under a pattern of "#" alone (Format(0, "###") = ""): a
// "0" placeholder is what makes a digit appear (Format(0, "#,##0") = "0").
// A pattern with no placeholder gives its literal text alone.
std::string Format(double v, std::string_view pattern);

// The UTF-8 form of a code point (Chr(65) = "A", Chr(0x3042) = "あ"); ""
// for a negative value, a surrogate or a value past U+10FFFF.
std::string Chr(std::int64_t codePoint);
// Appends the UTF-8 form of a code point the caller knows to be a scalar value
// (not a surrogate, at most U+10FFFF).
void AppendChr(std::string& out, char32_t codePoint);
// One byte, 0 to 255; "" for any other value.
std::string ChrB(std::int64_t byte);
// The code point of the first character; the byte's value when the text
// starts with an invalid byte; 0 for an empty text.
std::int64_t Asc(std::string_view s);
// The first byte's value, 0 for an empty text.
std::int64_t AscB(std::string_view s);

// The value of one hex digit in either letter case, -1 for any other byte.
constexpr int HexDigit(unsigned char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

// Upper-case hex digits without leading zeros; a negative number prints as
// its 64-bit two's complement (Hex(-1) = "FFFFFFFFFFFFFFFF").
std::string Hex(std::int64_t v);

// ASCII-case-blind equality, as the class library's "=" on strings: texts
// of different byte length are never equal.
bool EqualsCI(std::string_view a, std::string_view b);
bool StartsWithCI(std::string_view s, std::string_view prefix);
bool EndsWithCI(std::string_view s, std::string_view suffix);
// Orders two texts byte by byte with ASCII letters folded: -1, 0 or 1.
int CompareCI(std::string_view a, std::string_view b);

// 60 per second, from a steady clock with an arbitrary origin.
std::int64_t Ticks();
// Microseconds from a steady clock with an arbitrary origin.
double Microseconds();

// The byte length of the character that starts at byte offset `offset`: 1 to
// 4 for a well-formed UTF-8 sequence, 1 for an invalid byte, 0 at or past the
// end. Overlong forms, surrogates and values past U+10FFFF are invalid.
std::size_t CharBytesAt(std::string_view s, std::size_t offset);

// A space, the control bytes, DEL and every byte past ASCII written as "%"
// and two upper-case hex digits; every other byte, "%" among them, stays, so
// text already encoded comes through unchanged.
std::string EncodeUnsafeBytes(std::string_view text);

} // namespace rt
