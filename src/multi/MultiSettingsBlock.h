#pragma once
#include <string>
#include <string_view>
#include <vector>

struct MultiWindowState;

// The settings of a multi-download window as text lines, the same in a
// preset file ("MDLpref" + n, its lines 2 to 40) and in a saved window state
// ("MDLlist_" + n, its lines 5 to 45 less 35 and 41). One value a line:
// integers in decimal, doubles as rt::Str writes them, texts as held.
//
// Texts are written escaped, so that a value holding a line break, a TAB (the
// cookie line's separator) or a NUL (the saved rows' field separator) comes
// back as it was: ESC (0x1B) followed by "r" stands for CR, "n" for LF, "t"
// for TAB, "0" for NUL and "e" for ESC itself. Any other text is written as
// it is, so files of earlier versions read unchanged.
namespace MultiSettingsBlock {

constexpr int kLineCount = 39;
// The cookie line within the block (preset line 32).
constexpr int kCookieLine = 30;

std::string Escape(std::string_view text);
std::string Unescape(std::string_view text);

// Text cut into lines at CR LF, CR or LF; a line end at the very end adds no
// empty line.
std::vector<std::string> Lines(std::string_view text);
// Line n (from 0) of lines, "" past the end.
std::string LineAt(const std::vector<std::string>& lines, std::size_t n);

// The 39 lines of the window's settings properties.
std::vector<std::string> Compose(const MultiWindowState& state);
// Stores the 39 lines (from `first` on in lines; missing lines read as
// empty) into the properties and returns the cookie entries of the cookie
// line, in order, empty ones skipped. p_SetCookie is not touched.
std::vector<std::string> Apply(MultiWindowState& state, const std::vector<std::string>& lines,
                               std::size_t first);

// The cookie line: each non-empty entry escaped and followed by TAB.
std::string CookieLine(const std::vector<std::string>& entries);
std::vector<std::string> CookieEntries(std::string_view line);

} // namespace MultiSettingsBlock
