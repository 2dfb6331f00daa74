/*
 * Implements text functions over byte strings, in two families: one counts characters, the other,
 * whose names end in B, counts bytes. Characters are UTF-8, and a byte that fits no well-formed
 * sequence counts as a character of its own, so all input can be walked and cut. Every character
 * boundary comes from charLen, on which advanceChars and Cursor build. Field, split and replace
 * functions wrap their text in a CharFinder, which ignores ASCII case, or a ByteFinder, which is
 * exact, and pass it to a shared template. Positions are 1-based, and no state outlives a call.
 */
#include "runtime/Text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>

namespace rt {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Folds A to Z only. Bytes of multi-byte characters pass unchanged, so folding never alters a
// text's length or its character boundaries.
inline unsigned char foldByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

inline bool isCont(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length of the character at p with `left` bytes remaining (left >= 1).
inline std::size_t charLen(const unsigned char* p, std::size_t left) {
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    // Lead bytes 0xC0 and 0xC1 could only start overlong forms, so they fall through to the final
    // return and count as single bytes.
    if (c >= 0xC2 && c <= 0xDF)
        return (left >= 2 && isCont(p[1])) ? 2 : 1;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !isCont(p[2]))
            return 1;
        // The second byte has a narrower range after some leads: after 0xE0 a lower value would be
        // an overlong form, and after 0xED a higher one would encode a surrogate.
        const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
        return (p[1] >= lo && p[1] <= hi) ? 3 : 1;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !isCont(p[2]) || !isCont(p[3]))
            return 1;
        // In the same way, 0xF0 needs at least 0x90 to rule out overlong forms, and 0xF4 at most
        // 0x8F to stay within U+10FFFF.
        const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
        return (p[1] >= lo && p[1] <= hi) ? 4 : 1;
    }
    // Stray continuation bytes and impossible leads end here. The result is never 0, which is what
    // lets every loop that adds it to a position come to an end.
    return 1;
}

// Tests the top bit of eight bytes at once. The caller must have eight bytes left; memcpy allows
// any alignment, and byte order does not matter to the mask.
inline bool eightAscii(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return (w & 0x8080808080808080ULL) == 0;
}

inline const unsigned char* bytes(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Moves from byte offset pos over up to n characters; *moved receives how
// many were passed (fewer than n when the text ends first).
std::size_t advanceChars(std::string_view s, std::size_t pos, std::int64_t n,
                         std::int64_t* moved = nullptr) {
    const unsigned char* p = bytes(s);
    const std::size_t size = s.size();
    std::int64_t done = 0;
    while (done < n && pos < size) {
        // Eight ASCII bytes are eight characters, so the shortcut is open only while at least
        // eight characters are still wanted; otherwise it would overshoot n.
        if (n - done >= 8 && size - pos >= 8 && eightAscii(p + pos)) {
            pos += 8;
            done += 8;
            continue;
        }
        pos += charLen(p + pos, size - pos);
        ++done;
    }
    if (moved)
        *moved = done;
    return pos;
}

bool validUtf8(std::string_view s) {
    const unsigned char* p = bytes(s);
    std::size_t pos = 0;
    while (pos < s.size()) {
        if (s.size() - pos >= 8 && eightAscii(p + pos)) {
            pos += 8;
            continue;
        }
        // charLen answers 1 both for ASCII and for a malformed byte, so only a length of 1 on a
        // byte from 0x80 up means invalid text.
        if (p[pos] >= 0x80 && charLen(p + pos, s.size() - pos) == 1)
            return false;
        pos += charLen(p + pos, s.size() - pos);
    }
    return true;
}

bool hasAsciiLetter(std::string_view s) {
    // Setting bit 0x20 maps upper case onto lower case. The neighbours stay outside the range: '@'
    // becomes 0x60, just below 'a', and '[' becomes 0x7B, just above 'z'.
    for (unsigned char c : s)
        if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
            return true;
    return false;
}

// Searches one needle many times. Case-blind searches fold ASCII letters of
// both sides; a needle without letters is searched exactly either way, with
// the library's memchr-based find.
class Finder {
public:
    // Keeps only a view of the needle, so the needle's bytes must outlive the Finder. The folded
    // copy and the shift table are filled only when case matters.
    Finder(std::string_view needle, bool foldCase)
        : needle_(needle), fold_(foldCase && hasAsciiLetter(needle)) {
        if (!fold_)
            return;
        folded_.resize(needle.size());
        for (std::size_t i = 0; i < needle.size(); ++i)
            folded_[i] = static_cast<char>(foldByte(static_cast<unsigned char>(needle[i])));
        const std::size_t m = folded_.size();
        shift_.fill(m);
        // The last byte is left out of the table, so no shift is 0 and the search always moves on.
        // For "abc" the shifts are 2 for 'a', 1 for 'b' and 3 for everything else, 'c' included.
        for (std::size_t i = 0; i + 1 < m; ++i)
            shift_[static_cast<unsigned char>(folded_[i])] = m - 1 - i;
    }

    std::size_t size() const { return needle_.size(); }

    // Byte offset of the first match at or after `from`, npos when none.
    std::size_t find(std::string_view hay, std::size_t from) const {
        const std::size_t m = needle_.size();
        // The first test must come first: with `from` past the end, the unsigned subtraction in
        // the second would wrap. Passing both also keeps hay.size() - m below from wrapping.
        if (from > hay.size() || hay.size() - from < m)
            return npos;
        if (!fold_)
            return hay.find(needle_, from);
        // Horspool over folded bytes.
        const unsigned char* h = bytes(hay);
        const unsigned char* n = reinterpret_cast<const unsigned char*>(folded_.data());
        const unsigned char last = n[m - 1];
        std::size_t pos = from;
        const std::size_t end = hay.size() - m;
        while (pos <= end) {
            // The byte under the needle's last position decides the step, whether or not the rest
            // was compared. It is folded because the table is indexed by folded bytes.
            const unsigned char c = foldByte(h[pos + m - 1]);
            if (c == last) {
                std::size_t i = 0;
                while (i + 1 < m && foldByte(h[pos + i]) == n[i])
                    ++i;
                if (i + 1 >= m)
                    return pos;
            }
            pos += shift_[c];
        }
        return npos;
    }

private:
    // The exact search uses this view, the folding search uses folded_; both have the same length,
    // so size() holds for either.
    std::string_view needle_;
    bool fold_;
    std::string folded_;
    std::array<std::size_t, 256> shift_{};
};

// Walks a text character by character, only forwards; it rests on character
// boundaries and counts the characters it passed (1-based index of the
// character at pos).
struct Cursor {
    std::string_view s;
    std::size_t pos = 0;
    std::int64_t index = 1;

    // When target lies inside a character, pos ends up beyond it, at the next boundary.
    // CharFinder::find recognises a misplaced match by exactly this.
    void advanceTo(std::size_t target) {
        const unsigned char* p = bytes(s);
        while (pos < target) {
            if (target - pos >= 8 && eightAscii(p + pos)) {
                pos += 8;
                index += 8;
                continue;
            }
            pos += charLen(p + pos, s.size() - pos);
            ++index;
        }
    }
};

// Character-wise matches: a match must begin and end on character
// boundaries. A valid UTF-8 needle can only match there (its first byte is
// never a continuation byte and its characters decode the same in the text),
// so only an invalid needle pays for the check. Calls go forwards only.
class CharFinder {
public:
    // startPos must be a character boundary and startIndex its 1-based index; InStr passes both so
    // that the text before its start is not counted a second time.
    CharFinder(std::string_view hay, std::string_view needle, std::size_t startPos = 0,
               std::int64_t startIndex = 1)
        : hay_(hay), finder_(needle, true),
          check_(!validUtf8(needle)), cursor_{hay, startPos, startIndex} {}

    std::size_t size() const { return finder_.size(); }

    std::size_t find(std::size_t from) {
        for (;;) {
            const std::size_t q = finder_.find(hay_, from);
            if (q == npos || !check_)
                return q;
            // Example: the needle byte 0xA9 is found at offset 1 of "é" (C3 A9), but the cursor
            // steps from 0 to 2, so the match is refused.
            cursor_.advanceTo(q);
            if (cursor_.pos == q) {
                // The end is tested on a copy, because cursor_ must not run past q: indexAt may
                // still ask for q. The needle byte 0xC3 matches "é" at offset 0, yet the copy
                // lands on 2 instead of 1 and the match is refused.
                Cursor end = cursor_;
                end.advanceTo(q + finder_.size());
                if (end.pos == q + finder_.size())
                    return q;
            }
            // Goes on one byte later, not one needle length later, since an accepted match may
            // overlap the refused one.
            from = q + 1;
        }
    }

    // 1-based character index of the character starting at byte offset q,
    // for q at or after every offset asked before.
    std::int64_t indexAt(std::size_t q) {
        cursor_.advanceTo(q);
        return cursor_.index;
    }

private:
    std::string_view hay_;
    Finder finder_;
    bool check_;
    Cursor cursor_;
};

// Offers the same size and find as CharFinder so that the templates below take either, but
// compares bytes exactly and accepts a match at any offset.
class ByteFinder {
public:
    ByteFinder(std::string_view hay, std::string_view needle) : hay_(hay), finder_(needle, false) {}
    std::size_t size() const { return finder_.size(); }
    std::size_t find(std::size_t from) const { return finder_.find(hay_, from); }

private:
    std::string_view hay_;
    Finder finder_;
};

// Skips n - 1 separators, then copies up to the next one or to the end. An absent field and an
// empty one both give an empty string: in "a,b," field 3 is empty because it follows the last
// comma, field 4 because it does not exist. The finder is taken by non-const reference because
// CharFinder::find moves its cursor.
template <typename F> std::string nthField(std::string_view s, F& f, std::int64_t n) {
    if (n < 1 || s.empty())
        return {};
    // An empty separator would match everywhere without advancing, so the whole text counts as a
    // single field. The other templates also deal with a zero size before searching.
    if (f.size() == 0)
        return n == 1 ? std::string(s) : std::string();
    std::size_t start = 0;
    for (std::int64_t k = 1; k < n; ++k) {
        const std::size_t q = f.find(start);
        if (q == npos)
            return {};
        start = q + f.size();
    }
    const std::size_t end = f.find(start);
    return std::string(s.substr(start, end == npos ? npos : end - start));
}

// The number of separators plus one, so "a,b," has 3 fields; an empty text has none, not one empty
// field.
template <typename F> std::int64_t countFields(std::string_view s, F& f) {
    if (s.empty())
        return 0;
    if (f.size() == 0)
        return 1;
    std::int64_t count = 1;
    for (std::size_t q = f.find(0); q != npos; q = f.find(q + f.size()))
        ++count;
    return count;
}

// Makes one pass over the text instead of searching from the front for each field as nthField
// does. The size of the result equals countFields for the same input, and empty fields are kept.
template <typename F> std::vector<std::string> splitFields(std::string_view s, F& f) {
    std::vector<std::string> out;
    if (s.empty())
        return out;
    if (f.size() == 0) {
        out.emplace_back(s);
        return out;
    }
    std::size_t start = 0;
    for (std::size_t q = f.find(0); q != npos; q = f.find(start)) {
        out.emplace_back(s.substr(start, q - start));
        start = q + f.size();
    }
    out.emplace_back(s.substr(start));
    return out;
}

// Searches only the source text, never what was inserted, so a replacement that contains the
// search text cannot loop: replacing "a" by "aa" in "aba" gives "aabaa". An empty search text
// leaves the source unchanged.
template <typename F>
std::string replace(std::string_view s, F& f, std::string_view repl, bool all) {
    if (f.size() == 0)
        return std::string(s);
    std::string out;
    out.reserve(s.size());
    std::size_t start = 0;
    // With `all` false the step sets q to npos, so the loop body runs at most once and the rest of
    // the text is appended below.
    for (std::size_t q = f.find(0); q != npos; q = all ? f.find(start) : npos) {
        out.append(s.substr(start, q - start));
        out.append(repl);
        start = q + f.size();
    }
    out.append(s.substr(start));
    return out;
}

// Takes byte offsets, end exclusive. `from` may equal the text's size only when the range is
// empty, which returns before substr.
std::string midBytes(std::string_view s, std::size_t from, std::size_t to) {
    if (from >= to)
        return {};
    return std::string(s.substr(from, to - from));
}

inline bool isBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string nonFiniteText(double v) {
    if (std::isnan(v))
        return "NaN";
    return v < 0 ? "-INF" : "INF";
}

} // namespace

// Gives 0 at or past the end. An offset that points into the middle of a character gives 1, as a
// continuation byte cannot start one.
std::size_t CharBytesAt(std::string_view s, std::size_t offset) {
    if (offset >= s.size())
        return 0;
    return charLen(bytes(s) + offset, s.size() - offset);
}

std::int64_t Len(std::string_view s) {
    std::int64_t n = 0;
    // A text never has more characters than bytes, so its size is a limit that cannot cut the
    // count short.
    advanceChars(s, 0, static_cast<std::int64_t>(s.size()), &n);
    return n;
}

std::int64_t LenB(std::string_view s) {
    return static_cast<std::int64_t>(s.size());
}

std::string Left(std::string_view s, std::int64_t count) {
    if (count <= 0)
        return {};
    return std::string(s.substr(0, advanceChars(s, 0, count)));
}

std::string LeftB(std::string_view s, std::int64_t count) {
    if (count <= 0)
        return {};
    return std::string(s.substr(0, static_cast<std::size_t>(count)));
}

// Needs two passes, one to count the characters and one to find the cut. Right("aéb", 2) has len
// 3, skips 1 character and returns "éb".
std::string Right(std::string_view s, std::int64_t count) {
    if (count <= 0)
        return {};
    const std::int64_t len = Len(s);
    if (count >= len)
        return std::string(s);
    return std::string(s.substr(advanceChars(s, 0, len - count)));
}

std::string RightB(std::string_view s, std::int64_t count) {
    if (count <= 0)
        return {};
    if (static_cast<std::uint64_t>(count) >= s.size())
        return std::string(s);
    return std::string(s.substr(s.size() - static_cast<std::size_t>(count)));
}

std::string Mid(std::string_view s, std::int64_t start) {
    if (start < 1)
        start = 1;
    return std::string(s.substr(advanceChars(s, 0, start - 1)));
}

// A start below 1 is moved to 1 without shortening the length, so Mid("hello", -1, 2) is "he". A
// start past the end leaves both offsets at the text's size and gives an empty string.
std::string Mid(std::string_view s, std::int64_t start, std::int64_t length) {
    if (length <= 0)
        return {};
    if (start < 1)
        start = 1;
    const std::size_t from = advanceChars(s, 0, start - 1);
    return midBytes(s, from, advanceChars(s, from, length));
}

std::string MidB(std::string_view s, std::int64_t start) {
    if (start < 1)
        start = 1;
    // Must come before substr, which throws when its position lies beyond the end.
    if (static_cast<std::uint64_t>(start - 1) >= s.size())
        return {};
    return std::string(s.substr(static_cast<std::size_t>(start - 1)));
}

std::string MidB(std::string_view s, std::int64_t start, std::int64_t length) {
    if (length <= 0)
        return {};
    if (start < 1)
        start = 1;
    if (static_cast<std::uint64_t>(start - 1) >= s.size())
        return {};
    return std::string(
        s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length)));
}

std::int64_t InStr(std::string_view s, std::string_view find) {
    return InStr(1, s, find);
}

// Returns a character index counted from the beginning of the text, not from start, or 0 when
// nothing is found. ASCII case is ignored, whereas InStrB compares exactly.
std::int64_t InStr(std::int64_t start, std::string_view s, std::string_view find) {
    if (start < 1)
        start = 1;
    std::int64_t moved = 0;
    const std::size_t from = advanceChars(s, 0, start - 1, &moved);
    // Fewer characters passed than asked means start lies more than one past the end. Start 4 in
    // "abc" is still accepted, so an empty search text gives 4 there, while start 5 gives 0.
    if (moved < start - 1)
        return 0;
    if (find.empty())
        return start;
    CharFinder f(s, find, from, start);
    const std::size_t q = f.find(from);
    return q == npos ? 0 : f.indexAt(q);
}

std::int64_t InStrB(std::string_view s, std::string_view find) {
    return InStrB(1, s, find);
}

std::int64_t InStrB(std::int64_t start, std::string_view s, std::string_view find) {
    if (start < 1)
        start = 1;
    if (static_cast<std::uint64_t>(start - 1) > s.size())
        return 0;
    if (find.empty())
        return start;
    const std::size_t q = s.find(find, static_cast<std::size_t>(start - 1));
    return q == npos ? 0 : static_cast<std::int64_t>(q) + 1;
}

// The separator matches without regard to ASCII case: NthField("1x2X3", "x", 3) is "3", where
// NthFieldB finds only one separator and gives an empty string.
std::string NthField(std::string_view s, std::string_view sep, std::int64_t n) {
    CharFinder f(s, sep);
    return nthField(s, f, n);
}

std::string NthFieldB(std::string_view s, std::string_view sep, std::int64_t n) {
    ByteFinder f(s, sep);
    return nthField(s, f, n);
}

std::int64_t CountFields(std::string_view s, std::string_view sep) {
    CharFinder f(s, sep);
    return countFields(s, f);
}

std::int64_t CountFieldsB(std::string_view s, std::string_view sep) {
    ByteFinder f(s, sep);
    return countFields(s, f);
}

std::vector<std::string> SplitFields(std::string_view s, std::string_view sep) {
    CharFinder f(s, sep);
    return splitFields(s, f);
}

std::vector<std::string> SplitFieldsB(std::string_view s, std::string_view sep) {
    ByteFinder f(s, sep);
    return splitFields(s, f);
}

std::string ReplaceAll(std::string_view s, std::string_view find, std::string_view repl) {
    CharFinder f(s, find);
    return replace(s, f, repl, true);
}

std::string ReplaceAllB(std::string_view s, std::string_view find, std::string_view repl) {
    ByteFinder f(s, find);
    return replace(s, f, repl, true);
}

std::string Replace(std::string_view s, std::string_view find, std::string_view repl) {
    CharFinder f(s, find);
    return replace(s, f, repl, false);
}

std::string ReplaceB(std::string_view s, std::string_view find, std::string_view repl) {
    ByteFinder f(s, find);
    return replace(s, f, repl, false);
}

// Changes ASCII letters only; the bytes of multi-byte characters lie outside the tested range, so
// the text stays as valid as it was.
std::string Lowercase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

std::string Uppercase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return out;
}

std::string LTrim(std::string_view s) {
    std::size_t a = 0;
    while (a < s.size() && isBlank(static_cast<unsigned char>(s[a])))
        ++a;
    return std::string(s.substr(a));
}

std::string RTrim(std::string_view s) {
    std::size_t b = s.size();
    while (b > 0 && isBlank(static_cast<unsigned char>(s[b - 1])))
        --b;
    return std::string(s.substr(0, b));
}

std::string Trim(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && isBlank(static_cast<unsigned char>(s[a])))
        ++a;
    // Stopping at a rather than at 0 makes a text of blanks collapse to an empty string and keeps
    // b - a from wrapping.
    while (b > a && isBlank(static_cast<unsigned char>(s[b - 1])))
        --b;
    return std::string(s.substr(a, b - a));
}

// Reads the longest number at the start of the text and ignores what follows, so "12abc" is 12;
// text without a number gives 0. Only spaces and tabs may come before it.
double Val(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    // Prefixed numbers: &h is hexadecimal, &o octal, &b binary, in either case. Any other letter
    // gives 0, and a sign before the & is not accepted.
    if (i + 1 < s.size() && s[i] == '&') {
        const char kind = static_cast<char>(foldByte(static_cast<unsigned char>(s[i + 1])));
        const int base = kind == 'h' ? 16 : kind == 'o' ? 8 : kind == 'b' ? 2 : 0;
        if (base == 0)
            return 0;
        // Adding up in a double avoids integer overflow, at the price of exactness for very long
        // numbers. "&h1F" goes 0, 1, then 1 * 16 + 15 = 31; "&b102" stops at the 2 and gives 2.
        double v = 0;
        for (i += 2; i < s.size(); ++i) {
            const unsigned char c = foldByte(static_cast<unsigned char>(s[i]));
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            if (d < 0 || d >= base)
                break;
            v = v * base + d;
        }
        return v;
    }
    bool negative = false;
    // The sign is taken off here and applied at the end because from_chars does not accept a
    // leading plus.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // The longest prefix that reads as a decimal number; from_chars is used
    // for its correct rounding and because it ignores the C locale, which Qt
    // sets from the environment.
    const std::size_t begin = i;
    // Moves i past a run of digits and returns how many there were, so callers can tell an empty
    // run from a real one.
    auto digits = [&] {
        const std::size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        return i - from;
    };
    std::size_t mantissa = digits();
    if (i < s.size() && s[i] == '.') {
        ++i;
        mantissa += digits();
    }
    // Counts digits on both sides of the point, so "5." and ".5" are numbers while a lone "." is
    // not. It also keeps words such as "inf", which from_chars would accept, from being read.
    if (mantissa == 0)
        return 0;
    std::size_t end = i;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        // The exponent belongs to the number only if it has digits: for "3e+" end stays before the
        // 'e' and the result is 3.
        if (digits() > 0)
            end = i;
    }
    double v = 0;
    const auto r = std::from_chars(s.data() + begin, s.data() + end, v);
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow gives infinity, underflow zero, like strtod.
        const std::string_view text = s.substr(begin, end - begin);
        const auto e = text.find_first_of("eE");
        const bool tiny = e != npos && e + 1 < text.size() && text[e + 1] == '-';
        v = tiny ? 0.0 : HUGE_VAL;
    }
    return negative ? -v : v;
}

std::string Str(double v) {
    if (!std::isfinite(v))
        return nonFiniteText(v);
    char buf[64];
    std::to_chars_result r;
    // Whole numbers below 1e16 are written out in full; anything else gets at most 7 significant
    // digits, with an exponent when large or small. So 1234567.0 gives "1234567", 2.0/3 gives
    // "0.6666667" and 1e16 gives "1e+16".
    if (v == std::trunc(v) && std::fabs(v) < 1e16) {
        // Negative zero also compares equal to 0, so it is caught here and does not print as "-0".
        if (v == 0)
            return "0";
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0);
    } else {
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 7);
    }
    return std::string(buf, r.ptr);
}

// Only the first run of placeholders is filled with the number; everything around it is copied,
// and later placeholder characters count as literal text. A '%' outside that run stays visible and
// multiplies the value by 100.
std::string Format(double v, std::string_view pattern) {
    // Split the pattern: literal prefix, the run of placeholders, literal
    // suffix.
    std::string prefix, suffix;
    std::string_view section;
    bool percent = false;
    bool inSuffix = false;
    auto isPlace = [](char c) {
        return c == '#' || c == '0' || c == '.' || c == ',';
    };
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        std::string& lit = inSuffix ? suffix : prefix;
        const char c = pattern[i];
        // An escaped character skips all the tests below, so "\%" prints a percent sign without
        // scaling the value. A backslash at the very end is kept as it is.
        if (c == '\\' && i + 1 < pattern.size()) {
            lit += pattern[++i];
            continue;
        }
        if (!inSuffix && isPlace(c)) {
            std::size_t j = i;
            bool digit = false;
            while (j < pattern.size() && isPlace(pattern[j])) {
                digit = digit || pattern[j] == '#' || pattern[j] == '0';
                ++j;
            }
            // A run without '#' or '0' is ordinary punctuation: in "No. #" the first '.' goes to
            // the prefix and the section is just "#".
            if (digit) {
                section = pattern.substr(i, j - i);
                inSuffix = true;
                i = j - 1;
                continue;
            }
        }
        if (c == '%')
            percent = true;
        lit += c;
    }
    // A pattern without placeholders is returned as literal text, and the value is not used.
    if (section.empty())
        return prefix;
    if (!std::isfinite(v))
        return prefix + nonFiniteText(v) + suffix;
    if (percent)
        v *= 100;

    // "#,##0.0#" splits into "#,##0" (grouping, minInt 1) and ".0#" (maxFrac 2, minFrac 1). Commas
    // after the point do not group.
    const std::size_t point = section.find('.');
    const std::string_view intPart = section.substr(0, point);
    const std::string_view fracPart = point == npos ? std::string_view() : section.substr(point);
    const bool grouping = intPart.find(',') != npos;
    std::size_t minInt = 0, maxFrac = 0, minFrac = 0;
    for (char c : intPart)
        minInt += c == '0';
    for (char c : fracPart) {
        if (c == '#' || c == '0')
            ++maxFrac;
        // The last '0' sets the minimum, counting every place before it, so "#.#0" always shows
        // two decimals.
        if (c == '0')
            minFrac = maxFrac;
    }

    // The exact decimal expansion of the double (every binary fraction bit
    // gives one decimal digit), so that rounding half away from zero looks at
    // the true value and not at a digit printf already rounded.
    const double x = std::fabs(v);
    int exp2 = 0;
    std::frexp(x, &exp2);
    // frexp gives x as a fraction below 1 times 2^exp2, so with 53 significant bits the lowest is
    // worth 2^(exp2 - 53) and at most 53 - exp2 decimals are needed. For 2.675 exp2 is 2, giving
    // 51. The upper bound of 1100 still covers the smallest double, 2^-1074.
    const int exact = std::clamp(53 - exp2, 0, 1100);
    // One digit more than is shown must exist, because the rounding below reads it. It also makes
    // the precision at least 1, so the expansion of a finite number contains a point.
    const int precision = std::max(exact, static_cast<int>(maxFrac) + 1);
    // The extra 330 characters hold the integer part, up to 309 digits for a double, and the
    // point.
    std::string buf(static_cast<std::size_t>(precision) + 330, '\0');
    const auto r =
        std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, precision);
    buf.resize(static_cast<std::size_t>(r.ptr - buf.data()));
    const std::size_t dot = buf.find('.');
    std::string digits = buf.substr(0, dot) + buf.substr(dot + 1, maxFrac);
    const std::size_t intLen = dot;
    // The first dropped digit alone decides, as the expansion is exact. With "0.00", 0.125 becomes
    // 0.13, but 2.675 is stored slightly below that value, its next digit is 4, and it becomes
    // 2.67.
    if (buf[dot + 1 + maxFrac] >= '5') {
        std::size_t k = digits.size();
        while (k > 0 && digits[k - 1] == '9')
            digits[--k] = '0';
        if (k == 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[k - 1];
    }
    // Is 1 when rounding added a leading digit, otherwise 0. 9.96 with "0.0" has digits "99",
    // which round to "100"; the carry moves the split so that whole is "10" and frac "0".
    const std::size_t carry = digits.size() - (intLen + maxFrac);
    std::string whole = digits.substr(0, intLen + carry);
    std::string frac = digits.substr(intLen + carry);
    // For a run of zeros find_first_not_of gives npos, and min turns that into erasing everything.
    // So 0.5 shows as ".5" with "#.0", while "0.0" pads it back to "0.5".
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.size() < minInt)
        whole.insert(0, minInt - whole.size(), '0');
    while (frac.size() > minFrac && frac.back() == '0')
        frac.pop_back();
    // Runs after the padding, so filled-in zeros are grouped too: 7 with "0,000" gives "0,007".
    if (grouping && whole.size() > 3) {
        std::string grouped;
        grouped.reserve(whole.size() + whole.size() / 3);
        for (std::size_t k = 0; k < whole.size(); ++k) {
            // Counts the digits still to come, so groups form from the right: 1234567 gets commas
            // before k = 1 and k = 4, giving 1,234,567.
            if (k > 0 && (whole.size() - k) % 3 == 0)
                grouped += ',';
            grouped += whole[k];
        }
        whole = std::move(grouped);
    }
    // Looks at the rounded digits, not at v, so -0.001 with "0.00" prints "0.00" without a minus.
    // The sign goes after the prefix: -5 with "$0" gives "$-5".
    const bool nonZero = (whole + frac).find_first_of("123456789") != npos;
    std::string out = prefix;
    if (v < 0 && nonZero)
        out += '-';
    out += whole;
    if (!frac.empty())
        out += '.' + frac;
    out += suffix;
    return out;
}

// Encodes u without a range check; a caller must rule out surrogates and values above 0x10FFFF, as
// Chr does. U+20AC takes the three-byte branch and becomes E2 82 AC.
void AppendChr(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// Code points that UTF-8 cannot carry give an empty string. Chr(0) is different: a string holding
// one zero byte.
std::string Chr(std::int64_t cp) {
    if (cp < 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return {};
    std::string out;
    AppendChr(out, static_cast<char32_t>(cp));
    return out;
}

// Gives a single raw byte. From 128 up it is not a complete UTF-8 character by itself, unlike the
// result of Chr for the same number.
std::string ChrB(std::int64_t byte) {
    if (byte < 0 || byte > 255)
        return {};
    return std::string(1, static_cast<char>(byte));
}

std::int64_t Asc(std::string_view s) {
    if (s.empty())
        return 0;
    const unsigned char* p = bytes(s);
    const std::size_t n = charLen(p, s.size());
    // Covers ASCII and malformed bytes alike, so a lone 0xE9 gives 233, the same value as a
    // well-formed "é".
    if (n == 1)
        return p[0];
    // Strips the length marker from the lead byte: the mask is 0x1F, 0x0F or 0x07 for 2, 3 or 4
    // bytes. For C3 A9 this leaves 3, and 3 * 64 + 41 = 233.
    std::uint32_t cp = p[0] & (0xFF >> (n + 1));
    for (std::size_t i = 1; i < n; ++i)
        cp = (cp << 6) | (p[i] & 0x3F);
    return cp;
}

std::int64_t AscB(std::string_view s) {
    return s.empty() ? 0 : bytes(s)[0];
}

// Negative values appear as their 64-bit two's complement, so -1 gives sixteen F's. There is no
// padding: 255 is "FF" and 0 is "0".
std::string Hex(std::int64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint64_t>(v), 16);
    std::string out(buf, r.ptr);
    for (char& c : out)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 32);
    return out;
}

bool EqualsCI(std::string_view a, std::string_view b) {
    // Folding maps one byte to one byte, so texts of different sizes can never be equal.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldByte(static_cast<unsigned char>(a[i])) !=
            foldByte(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Orders by unsigned byte value after folding to lower case, so '_' (0x5F) sorts before every
// letter and non-ASCII text after all ASCII. When one text begins with the other, the shorter
// comes first.
int CompareCI(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = foldByte(static_cast<unsigned char>(a[i]));
        const unsigned char y = foldByte(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool StartsWithCI(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsCI(s.substr(0, prefix.size()), prefix);
}

bool EndsWithCI(std::string_view s, std::string_view suffix) {
    // The size test must come first, or the subtraction would wrap for a suffix longer than the
    // text. An empty suffix always matches.
    return s.size() >= suffix.size() && EqualsCI(s.substr(s.size() - suffix.size()), suffix);
}

// Counts whole sixtieths of a second on a clock that never goes back. Its starting point is
// unspecified, so only differences between two calls mean anything; the same holds for
// Microseconds.
std::int64_t Ticks() {
    using Tick = std::chrono::duration<std::int64_t, std::ratio<1, 60>>;
    return std::chrono::duration_cast<Tick>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double Microseconds() {
    return std::chrono::duration<double, std::micro>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Escapes spaces, control characters and all non-ASCII bytes, so "a é" becomes "a%20%C3%A9". A '%'
// is copied as it is, so text that already holds escapes is not escaped twice.
std::string EncodeUnsafeBytes(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // The unsigned value is needed both for the range test and for the shift: where char is
        // signed, bytes from 0x80 up would give negative indexes into hex.
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

} // namespace rt
