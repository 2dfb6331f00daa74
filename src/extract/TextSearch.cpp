/*
 * Finds the next hit for three kinds of search by scanning a code-point copy of the text from a
 * position derived from the selection or from the last word occurrence. The URL and word searches
 * clear each other's flag, so switching between them starts again at the top. The conditional
 * search instead remembers an occurrence and whether the URLs around it are being walked, and
 * relies on the previous hit still being selected at the next press.
 */
#include "extract/TextSearch.h"

#include "runtime/Text.h"

#include <QtCore/QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

const std::u32string kHttp = U"http://";

// Maps one character to one character, so folding never shifts a position.
char32_t fold(char32_t c) {
    return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
}

// The characters that end a URL: anything outside printable ASCII, the
// space and control characters, and " < > [ \ ] ^ ` { | }.
bool stops(char32_t c) {
    if (c > 126 || c <= 32)
        return true;
    return c == 34 || c == 60 || c == 62 || (c >= 91 && c <= 94) || c == 96 ||
           (c >= 123 && c <= 125);
}

int toInt(double v) {
    if (std::isnan(v))
        return 0;
    // Clamped while still a double, since casting a value outside the int range is undefined.
    v = std::trunc(v);
    return static_cast<int>(std::clamp(v, static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

} // namespace

std::u32string TextSearch::Chars(const std::string& utf8) {
    // QString holds UTF-16; the conversion joins surrogate pairs again, so each code point counts
    // as one position.
    return QString::fromStdString(utf8).toStdU32String();
}

int TextSearch::Find(const std::u32string& text, int start, const std::u32string& find) {
    if (find.empty())
        return 0;
    const std::size_t from = static_cast<std::size_t>(std::max(start, 1) - 1);
    if (from + find.size() > text.size())
        return 0;
    for (std::size_t i = from; i + find.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < find.size() && fold(text[i + k]) == fold(find[k]))
            ++k;
        if (k == find.size())
            return static_cast<int>(i) + 1;
    }
    return 0;
}

int TextSearch::URLLength(const std::u32string& text, int p) {
    std::size_t e = static_cast<std::size_t>(p - 1) + kHttp.size();
    while (e < text.size() && !stops(text[e]))
        ++e;
    return static_cast<int>(e) - (p - 1);
}

TextSearch::Outcome TextSearch::mesop_urlkensaku(const std::string& utf8, int selStart,
                                                 int selLength) {
    const std::u32string text = Chars(utf8);
    int p;
    if (!urlkensakucheck) {
        urlkensakucheck = true;
        kensakucheck = false;
        p = Find(text, 1, kHttp);
    } else {
        // The first position after the selection: a hit at 5 of length 10 is selected from 4, and
        // 4 + 10 + 1 = 15. When nothing follows, the search wraps to the top, so a lone hit is
        // found again.
        p = Find(text, selStart + selLength + 1, kHttp);
        if (p == 0)
            p = Find(text, 1, kHttp);
    }
    Outcome o;
    if (p == 0) {
        o.beep = true;
        o.message = kNotFound;
        urlkensakucheck = false;
        return o;
    }
    o.hit = true;
    o.start = p;
    o.length = URLLength(text, p);
    return o;
}

TextSearch::Outcome TextSearch::mesop_mojikensaku(const std::string& utf8, int selStart,
                                                  int selLength, const std::string& word) {
    Outcome o;
    // Returns before the flags change, so an empty word leaves a running search sequence as it
    // was.
    if (word.empty())
        return o;
    const std::u32string text = Chars(utf8);
    const std::u32string w = Chars(word);
    int p;
    if (!kensakucheck) {
        kensakucheck = true;
        urlkensakucheck = false;
        p = Find(text, 1, w);
    } else {
        p = Find(text, selStart + selLength + 1, w);
        if (p == 0)
            p = Find(text, 1, w);
    }
    if (p == 0) {
        o.beep = true;
        o.message = kNotFound;
        kensakucheck = false;
        return o;
    }
    o.hit = true;
    o.start = p;
    o.length = static_cast<int>(w.size());
    return o;
}

TextSearch::Outcome TextSearch::mesop_urlbubunkensaku(const std::string& utf8, int selStart,
                                                      int selLength, const std::string& word) {
    const std::u32string text = Chars(utf8);
    const std::u32string w = Chars(word);
    // Window edges in 64 bits, and no wider than the text: the width field
    // takes any number up to the largest integer, and a sum past it would
    // wrap to a position before the start, so the walk would find the same
    // occurrence for ever.
    using Pos = std::int64_t;
    const Pos L = static_cast<Pos>(w.size());
    const Pos W = std::min<Pos>(kensakubyte, static_cast<Pos>(text.size()));
    // A search start past the text finds nothing; below 1 searches from the
    // top.
    const auto at = [&](Pos start) {
        return static_cast<int>(std::clamp<Pos>(start, 0, static_cast<Pos>(text.size()) + 1));
    };
    // The next word search therefore starts at the top; the URL search flag is left alone.
    kensakucheck = false;
    Outcome o;
    const auto show = [&](int p) {
        o.hit = true;
        o.start = p;
        o.length = URLLength(text, p);
        return o;
    };
    if (junkan) {
        // Continues after the selected URL while the next one begins inside the window. With the
        // word at 200, L = 4 and W = 100, starts up to 304 qualify; beyond that the loop below
        // moves on to another occurrence.
        const int p = Find(text, at(Pos{selStart} + selLength + 1), kHttp);
        if (p > 0 && p <= joukeniti + L + W)
            return show(p);
    } else {
        const int q = Find(text, 1, w);
        if (q == 0) {
            joukeniti = 0;
            junkan = false;
            o.beep = true;
            o.message = kNotFound;
            return o;
        }
        joukeniti = q;
        const int p = Find(text, at(q - W), kHttp);
        if (p > 0 && p <= q + L + W) {
            junkan = true;
            return show(p);
        }
    }
    // The next occurrence beyond the current window, and the first URL near
    // it.
    for (bool first = true;; first = false) {
        // Starting at the window's right edge skips occurrences inside it, and moves forward on
        // each turn because a word that was found has L of at least 1.
        const int r = Find(text, at(joukeniti + L + W), w);
        if (r == 0)
            break;
        joukeniti = r;
        const int p = Find(text, at(r - W), kHttp);
        // Later occurrences have windows further right, so with no URL from this left edge onward
        // none of them can match either.
        if (p == 0)
            break;
        // The first window tried includes its right edge, the following ones exclude it.
        if (first ? p <= r + L + W : p < r + L + W) {
            junkan = true;
            return show(p);
        }
    }
    // The walk has run out of occurrences or URLs; clearing the state makes the next press begin
    // at the first occurrence again. Unlike a word that is absent altogether, this end gives no
    // beep.
    joukeniti = 0;
    junkan = false;
    o.message = kNotFound;
    return o;
}

void TextSearch::WidthChanged(const std::string& fieldText) {
    const double v = rt::Val(fieldText);
    // Smaller numbers keep the previous width, so typing "250" changes nothing at "2" but already
    // takes effect at "25".
    if (v > 10)
        kensakubyte = toInt(v);
}

bool TextSearch::WidthNeedsReset(const std::string& fieldText) {
    return rt::Val(fieldText) < 10;
}

void TextSearch::ClearCondition() {
    joukeniti = 0;
    junkan = false;
}
