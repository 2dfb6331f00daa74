/*
 * Turns page bytes into UTF-8, and UTF-8 text into the percent-encoded bytes of a page's charset.
 * Both ways first reduce the charset label to its canonical name, which picks the tables here or
 * TextEncoding's converters. The decoders work out a pointer from the bytes and read the
 * by-pointer arrays; the encoder searches an index sorted by code point and splits the pointer
 * into bytes again. One TableEncoder serves a whole text, one code point at a time, because
 * ISO-2022-JP carries its current character set from call to call and needs Finish after the last
 * one.
 */
#include "runtime/WebEncoding.h"

#include "runtime/Text.h"
#include "runtime/TextEncoding.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace rt {

namespace {

// One entry of an index: a pointer and the code point it stands for.
struct IndexPair {
    std::uint16_t pointer;
    char16_t code;
};

// kJis0208Pairs, kJis0212Pairs, kWindows1252Pairs and
// kIso2022JpKatakanaPairs, made from the index files when the build is
// configured (cmake/WebIndexTables.cmake).
#include "WebIndexData.inc"

// An index as a table by pointer (0: no code point), built at compile time.
template <std::size_t N, std::size_t M>
constexpr std::array<char16_t, N> byPointer(const IndexPair (&pairs)[M]) {
    // The braces zero the table, so a pointer missing from the index reads as 0, which the
    // decoders take for no character. N must be above the largest pointer: a write past the end is
    // no constant expression and stops the build.
    std::array<char16_t, N> table{};
    for (const IndexPair& p : pairs)
        table[p.pointer] = p.code;
    return table;
}

// An index sorted by code point, each code point's pointers in order, for
// the encoders' look-up of the first pointer of a code point. Sorted once, at
// the first encoding (a fraction of a millisecond): sorting seven thousand
// entries at compile time passes some compilers' limits.
template <std::size_t M> std::array<IndexPair, M> byCode(const IndexPair (&pairs)[M]) {
    std::array<IndexPair, M> sorted{};
    std::copy(std::begin(pairs), std::end(pairs), sorted.begin());
    // Equal code points are ordered by pointer because std::sort promises no order among equals,
    // and firstPointer counts on the lowest coming first.
    std::sort(sorted.begin(), sorted.end(), [](const IndexPair& a, const IndexPair& b) {
        return a.code != b.code ? a.code < b.code : a.pointer < b.pointer;
    });
    return sorted;
}

// Shift_JIS reaches pointers up to 11279, EUC-JP's JIS X 0212 up to 8835:
// the tables cover what a decoder can ask.
constexpr auto kJis0208 = byPointer<11280>(kJis0208Pairs);
constexpr auto kJis0212 = byPointer<8836>(kJis0212Pairs);
// Indexed by the byte less 0x80, for the bytes 0x80 to 0xFF.
constexpr auto kWindows1252 = byPointer<128>(kWindows1252Pairs);
// Indexed by the code point less U+FF61, up to U+FF9F: 0x9F - 0x61 + 1 = 63 entries.
constexpr auto kKatakana = byPointer<63>(kIso2022JpKatakanaPairs);
const std::array<IndexPair, std::size(kJis0208Pairs)>& jis0208ByCode() {
    // A local static is built at the first call, by one thread even if several arrive together,
    // and the reference to it stays valid afterwards.
    static const auto table = byCode(kJis0208Pairs);
    return table;
}

const std::array<IndexPair, std::size(kWindows1252Pairs)>& windows1252ByCode() {
    static const auto table = byCode(kWindows1252Pairs);
    return table;
}

constexpr char32_t kReplacement = 0xFFFD;

// A pointer past the table gives 0 just as an empty entry does, so callers have one value to test.
char32_t jis0208(unsigned pointer) {
    return pointer < kJis0208.size() ? kJis0208[pointer] : 0;
}

char32_t jis0212(unsigned pointer) {
    return pointer < kJis0212.size() ? kJis0212[pointer] : 0;
}

// The first pointer of cp in a by-code index that `usable` accepts, -1 for
// none.
template <typename Table, typename Usable>
int firstPointer(const Table& table, char32_t cp, Usable usable) {
    // The index holds 16-bit code points, so nothing above U+FFFF can match.
    if (cp > 0xFFFF)
        return -1;
    auto it = std::lower_bound(table.begin(), table.end(), cp,
                               [](const IndexPair& p, char32_t c) { return p.code < c; });
    // A code point's pointers stand side by side, lowest first, so a refused one leads on to the
    // next. shiftJisPointer needs this to get past 8272 to 8835 to a later repeat.
    for (; it != table.end() && it->code == cp; ++it)
        if (usable(it->pointer))
            return it->pointer;
    return -1;
}

int jis0208Pointer(char32_t cp) {
    return firstPointer(jis0208ByCode(), cp, [](unsigned) { return true; });
}

// Shift_JIS never writes the NEC-selected IBM extensions (pointers 8272 to
// 8835): their characters go as the IBM extensions they repeat.
int shiftJisPointer(char32_t cp) {
    return firstPointer(jis0208ByCode(), cp, [](unsigned p) { return p < 8272 || p > 8835; });
}

void put(std::string& out, char32_t c) {
    AppendChr(out, c);
}

bool in(unsigned b, unsigned lo, unsigned hi) {
    return b >= lo && b <= hi;
}

// char may be signed: without the cast a byte from 0x80 up could turn into a huge unsigned number
// and miss every range test.
unsigned byteAt(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]);
}

// The end of a two-byte sequence whose trail byte is `trail`: its character
// `cp`, or U+FFFD where it names none, and then an ASCII trail byte is read
// again as itself. Whether the trail byte was taken.
bool pairEnd(std::string& out, char32_t cp, unsigned trail) {
    if (cp != 0) {
        put(out, cp);
        return true;
    }
    put(out, kReplacement);
    // false makes the caller stay on the byte, which is then read with no lead pending. In
    // Shift_JIS, 0x82 0x22 gives U+FFFD and then the quotation mark, which is not swallowed.
    return trail >= 0x80;
}

std::string decodeShiftJis(std::string_view s) {
    std::string out;
    // A two-byte kanji or kana takes three bytes in UTF-8. Half-width katakana grow from one byte
    // to three, so the string may still have to grow.
    out.reserve(s.size() + s.size() / 2);
    unsigned lead = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned b = byteAt(s, i);
        if (lead != 0) {
            const unsigned l = lead;
            // Cleared before the pair is judged: a trail byte that is not taken must come round
            // again as a first byte, or the loop would never leave it.
            lead = 0;
            char32_t cp = 0;
            if (in(b, 0x40, 0x7E) || in(b, 0x80, 0xFC)) {
                // Each lead byte covers 188 trail bytes, 0x40 to 0x7E and 0x80 to 0xFC; the gap at
                // 0x7F shifts the trail offset by one. Leads jump from 0x9F to 0xE0, hence their
                // two offsets. 0x82 0xA0 gives 1 * 188 + 0xA0 - 0x41 = 283.
                const unsigned pointer =
                    (l - (l < 0xA0 ? 0x81 : 0xC1)) * 188 + b - (b < 0x7F ? 0x40 : 0x41);
                // The user-defined rows stand for the Private Use Area.
                cp = in(pointer, 8836, 10715) ? 0xE000 - 8836 + pointer : jis0208(pointer);
            }
            if (pairEnd(out, cp, b))
                ++i;
            continue;
        }
        // A first byte. The half-width katakana are single bytes in a straight run: 0xB1 gives
        // U+FF71.
        if (b <= 0x80)
            put(out, b);
        else if (in(b, 0xA1, 0xDF))
            put(out, 0xFF61 - 0xA1 + b);
        else if (in(b, 0x81, 0x9F) || in(b, 0xE0, 0xFC))
            lead = b;
        else
            put(out, kReplacement);
        ++i;
    }
    // A lead byte that ends the text still yields one U+FFFD.
    if (lead != 0)
        put(out, kReplacement);
    return out;
}

// Two bytes from 0xA1 to 0xFE name a JIS X 0208 character, 0x8E and one byte a half-width
// katakana, 0x8F and two bytes a JIS X 0212 character. All three wait in `lead`, so the two
// prefixes are tested before the general pair.
std::string decodeEucJp(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 2);
    unsigned lead = 0;
    bool jis0212Next = false;
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned b = byteAt(s, i);
        if (lead == 0x8E && in(b, 0xA1, 0xDF)) {
            lead = 0;
            put(out, 0xFF61 - 0xA1 + b);
            ++i;
            continue;
        }
        // The byte after 0x8F becomes the new lead, and jis0212Next remembers which table the
        // third byte completes.
        if (lead == 0x8F && in(b, 0xA1, 0xFE)) {
            jis0212Next = true;
            lead = b;
            ++i;
            continue;
        }
        if (lead != 0) {
            const unsigned l = lead;
            lead = 0;
            char32_t cp = 0;
            if (in(l, 0xA1, 0xFE) && in(b, 0xA1, 0xFE)) {
                // Rows of 94 cells: 0xA4 0xA2 gives 3 * 94 + 1 = 283.
                const unsigned pointer = (l - 0xA1) * 94 + b - 0xA1;
                cp = jis0212Next ? jis0212(pointer) : jis0208(pointer);
            }
            // Reset whether or not the pair was good, or the next pair would be looked up in the
            // wrong table.
            jis0212Next = false;
            if (pairEnd(out, cp, b))
                ++i;
            continue;
        }
        if (b < 0x80)
            put(out, b);
        else if (b == 0x8E || b == 0x8F || in(b, 0xA1, 0xFE))
            lead = b;
        else
            put(out, kReplacement);
        ++i;
    }
    if (lead != 0)
        put(out, kReplacement);
    return out;
}

// A state machine in which escapes choose the character set. outputState is the set chosen last,
// to which a broken escape falls back. `lead` holds a pair's first byte or, in Escape, the
// escape's second byte; an escape inside a pair gives up the pair, so the two uses never overlap.
std::string decodeIso2022Jp(std::string_view s) {
    enum class State { Ascii, Roman, Katakana, LeadByte, TrailByte, EscapeStart, Escape };
    State state = State::Ascii;
    State outputState = State::Ascii;
    unsigned lead = 0;
    // Two escapes with nothing between them are an error.
    bool justEscaped = false;
    std::string out;
    out.reserve(s.size() + s.size() / 2);
    std::size_t i = 0;
    // The end of the text is handled inside the states, because a half-read pair or escape must
    // still put out its U+FFFD before a state returns.
    for (;;) {
        const bool end = i >= s.size();
        const unsigned b = end ? 0 : byteAt(s, i);
        switch (state) {
        case State::Ascii:
        case State::Roman:
            if (end)
                return out;
            if (b == 0x1B) {
                state = State::EscapeStart;
            } else if (b <= 0x7F && b != 0x0E && b != 0x0F) {
                justEscaped = false;
                // Roman differs from ASCII here in two bytes: 0x5C is the yen sign and 0x7E the
                // overline.
                if (state == State::Roman && b == 0x5C)
                    put(out, 0xA5);
                else if (state == State::Roman && b == 0x7E)
                    put(out, 0x203E);
                else
                    put(out, b);
            } else {
                justEscaped = false;
                put(out, kReplacement);
            }
            ++i;
            break;
        case State::Katakana:
            if (end)
                return out;
            if (b == 0x1B) {
                state = State::EscapeStart;
            } else {
                justEscaped = false;
                put(out, in(b, 0x21, 0x5F) ? 0xFF61 - 0x21 + b : kReplacement);
            }
            ++i;
            break;
        case State::LeadByte:
            if (end)
                return out;
            if (b == 0x1B) {
                state = State::EscapeStart;
            } else if (in(b, 0x21, 0x7E)) {
                justEscaped = false;
                lead = b;
                state = State::TrailByte;
            } else {
                justEscaped = false;
                put(out, kReplacement);
            }
            ++i;
            break;
        case State::TrailByte:
            if (end) {
                // The next round meets the end again in LeadByte and returns.
                state = State::LeadByte;
                put(out, kReplacement);
                break;
            }
            if (b == 0x1B) {
                state = State::EscapeStart;
                put(out, kReplacement);
            } else {
                // Unlike pairEnd, this takes a bad trail byte together with its lead, even an
                // ASCII one: both become a single U+FFFD.
                state = State::LeadByte;
                const char32_t cp = in(b, 0x21, 0x7E) ? jis0208((lead - 0x21) * 94 + b - 0x21) : 0;
                put(out, cp != 0 ? cp : kReplacement);
            }
            ++i;
            break;
        case State::EscapeStart:
            if (!end && (b == 0x24 || b == 0x28)) {
                lead = b;
                state = State::Escape;
                ++i;
                break;
            }
            // The byte is read again in the state before the escape.
            justEscaped = false;
            state = outputState;
            put(out, kReplacement);
            break;
        case State::Escape: {
            const unsigned l = lead;
            lead = 0;
            bool known = true;
            State next = State::Ascii;
            if (!end && l == 0x28 && b == 0x42)
                next = State::Ascii;
            else if (!end && l == 0x28 && b == 0x4A)
                next = State::Roman;
            else if (!end && l == 0x28 && b == 0x49)
                next = State::Katakana;
            else if (!end && l == 0x24 && (b == 0x40 || b == 0x42))
                next = State::LeadByte;
            else
                known = false;
            if (known) {
                ++i;
                // ESC $ B followed at once by ESC ( B puts out U+FFFD at the second escape. A byte
                // read between them clears justEscaped.
                state = outputState = next;
                if (justEscaped)
                    put(out, kReplacement);
                justEscaped = true;
                break;
            }
            // The escape's second byte and the byte after it are read
            // again in the state before the escape.
            --i;
            // In ASCII, ESC ( X comes out as U+FFFD, "(" and "X".
            justEscaped = false;
            state = outputState;
            put(out, kReplacement);
            break;
        }
        }
    }
}

std::string decodeWindows1252(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    for (const char ch : s) {
        const unsigned b = static_cast<unsigned char>(ch);
        put(out, b < 0x80 ? b : kWindows1252[b - 0x80]);
    }
    return out;
}

// One code point of UTF-8 text at pos (moved past it); an invalid byte is
// U+FFFD.
char32_t nextCodePoint(std::string_view s, std::size_t& pos) {
    // pos must be inside s, and a length above 1 must fit in what is left of it, because the later
    // bytes are read without a check.
    const std::size_t n = CharBytesAt(s, pos);
    const unsigned first = byteAt(s, pos);
    if (n == 1) {
        ++pos;
        return first < 0x80 ? first : kReplacement;
    }
    // The mask drops the length bits of the first byte, and each later byte adds six bits: E3 81
    // 82 gives 3, then 3 * 64 + 1 = 193, then 193 * 64 + 2 = 0x3042.
    char32_t cp = first & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < n; ++k)
        cp = (cp << 6) | (byteAt(s, pos + k) & 0x3F);
    pos += n;
    return cp;
}

// The Encoding Standard's encoders, one code point at a time: bytes are
// appended and true returned, or false for a code point the encoding cannot
// hold (`error`: the one whose reference is sent for it).
class TableEncoder {
public:
    enum class Kind { ShiftJis, EucJp, Iso2022Jp, Windows1252 };
    explicit TableEncoder(Kind kind) : kind_(kind) {}

    bool Encode(char32_t cp, std::string& bytes, char32_t& error) {
        // Set before cp is changed below, so a refusal names the character as it came; encodeJis
        // may put another in its place.
        error = cp;
        switch (kind_) {
        case Kind::Windows1252: {
            if (cp < 0x80) {
                bytes += static_cast<char>(cp);
                return true;
            }
            const int p = firstPointer(windows1252ByCode(), cp, [](unsigned) { return true; });
            if (p < 0)
                return false;
            bytes += static_cast<char>(0x80 + p);
            return true;
        }
        case Kind::ShiftJis: {
            if (cp <= 0x80) {
                bytes += static_cast<char>(cp);
                return true;
            }
            // These two share their bytes with the backslash and the tilde, so they do not survive
            // a round trip: decodeShiftJis reads 0x5C as a backslash.
            if (cp == 0xA5 || cp == 0x203E) {
                bytes += cp == 0xA5 ? '\x5C' : '\x7E';
                return true;
            }
            if (in(cp, 0xFF61, 0xFF9F)) {
                bytes += static_cast<char>(cp - 0xFF61 + 0xA1);
                return true;
            }
            if (cp == 0x2212)
                cp = 0xFF0D;
            const int p = shiftJisPointer(cp);
            if (p < 0)
                return false;
            // The decoder's sum undone: 283 gives lead 1 and trail 95, so 0x82 0xA0. Lead 0x1F is
            // the first past the jump to 0xE0, trail 0x3F the first past the gap at 0x7F.
            const unsigned lead = static_cast<unsigned>(p) / 188;
            const unsigned trail = static_cast<unsigned>(p) % 188;
            bytes += static_cast<char>(lead + (lead < 0x1F ? 0x81 : 0xC1));
            bytes += static_cast<char>(trail + (trail < 0x3F ? 0x40 : 0x41));
            return true;
        }
        case Kind::EucJp: {
            if (cp < 0x80) {
                bytes += static_cast<char>(cp);
                return true;
            }
            if (cp == 0xA5 || cp == 0x203E) {
                bytes += cp == 0xA5 ? '\x5C' : '\x7E';
                return true;
            }
            if (in(cp, 0xFF61, 0xFF9F)) {
                bytes += '\x8E';
                bytes += static_cast<char>(cp - 0xFF61 + 0xA1);
                return true;
            }
            if (cp == 0x2212)
                cp = 0xFF0D;
            const int p = jis0208Pointer(cp);
            if (p < 0)
                return false;
            // 283 gives row 3 and cell 1, so 0xA4 0xA2.
            bytes += static_cast<char>(p / 94 + 0xA1);
            bytes += static_cast<char>(p % 94 + 0xA1);
            return true;
        }
        case Kind::Iso2022Jp:
            return encodeJis(cp, bytes, error);
        }
        return false;
    }

    // What ends the text: ISO-2022-JP goes back to ASCII.
    void Finish(std::string& bytes) {
        // Text that ends in ASCII gets nothing added, and a second call adds nothing either.
        if (kind_ == Kind::Iso2022Jp && jis_ != Jis::Ascii) {
            bytes += "\x1B(B";
            jis_ = Jis::Ascii;
        }
    }

private:
    enum class Jis { Ascii, Roman, Jis0208 };

    // Each escape changes jis_ and goes round again, and the next pass writes the character or
    // refuses it, so a code point costs one escape at most.
    bool encodeJis(char32_t cp, std::string& bytes, char32_t& error) {
        for (;;) {
            // These controls would be read as shifts or the start of an escape, so U+FFFD is
            // reported in their place. Within JIS X 0208 the escape to ASCII below comes first,
            // and the next pass ends here.
            if (jis_ != Jis::Jis0208 && (cp == 0x0E || cp == 0x0F || cp == 0x1B)) {
                error = kReplacement;
                return false;
            }
            if (jis_ == Jis::Ascii && cp < 0x80) {
                bytes += static_cast<char>(cp);
                return true;
            }
            // The backslash and the tilde are left out because their bytes mean other characters
            // in Roman; they fall through to the escape to ASCII.
            if (jis_ == Jis::Roman &&
                ((cp < 0x80 && cp != 0x5C && cp != 0x7E) || cp == 0xA5 || cp == 0x203E)) {
                bytes += cp == 0xA5 ? '\x5C' : cp == 0x203E ? '\x7E' : static_cast<char>(cp);
                return true;
            }
            if (cp < 0x80) {
                jis_ = Jis::Ascii;
                bytes += "\x1B(B";
                continue;
            }
            if (cp == 0xA5 || cp == 0x203E) {
                jis_ = Jis::Roman;
                bytes += "\x1B(J";
                continue;
            }
            if (cp == 0x2212)
                cp = 0xFF0D;
            if (in(cp, 0xFF61, 0xFF9F))
                cp = kKatakana[cp - 0xFF61];
            // From here a refusal names the replaced code point, not the one passed in.
            error = cp;
            const int p = jis0208Pointer(cp);
            if (p < 0) {
                // The reference goes in ASCII.
                if (jis_ == Jis::Jis0208) {
                    // This escape stays in bytes although the next pass returns false, so the
                    // caller has to send bytes before the reference.
                    jis_ = Jis::Ascii;
                    bytes += "\x1B(B";
                    continue;
                }
                return false;
            }
            if (jis_ != Jis::Jis0208) {
                jis_ = Jis::Jis0208;
                bytes += "\x1B$B";
                continue;
            }
            // The same rows and cells as EUC-JP, counted from 0x21: 283 gives 0x24 0x22.
            bytes += static_cast<char>(p / 94 + 0x21);
            bytes += static_cast<char>(p % 94 + 0x21);
            return true;
        }
    }

    Kind kind_;
    // Has to match the last escape written, as a reader of the bytes would see it; a new text
    // needs a new encoder or a Finish before it.
    Jis jis_ = Jis::Ascii;
};

// kind is left unset when the answer is false, so it may be read only after true.
bool tableKind(const std::string& canonical, TableEncoder::Kind& kind) {
    if (canonical == "Shift_JIS")
        kind = TableEncoder::Kind::ShiftJis;
    else if (canonical == "EUC-JP")
        kind = TableEncoder::Kind::EucJp;
    else if (canonical == "ISO-2022-JP")
        kind = TableEncoder::Kind::Iso2022Jp;
    else if (canonical == "windows-1252")
        kind = TableEncoder::Kind::Windows1252;
    else
        return false;
    return true;
}

constexpr char kHex[] = "0123456789ABCDEF";

void appendEncoded(std::string& out, std::string_view bytes, PercentSet set) {
    for (const char ch : bytes) {
        const unsigned c = static_cast<unsigned char>(ch);
        bool keep;
        if (set == PercentSet::Form) {
            // A space becomes "+", so a real plus sign is not kept and goes out as %2B.
            if (c == ' ') {
                out += '+';
                continue;
            }
            keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                   c == '*' || c == '-' || c == '.' || c == '_';
        } else {
            // "%" is kept, so escapes already in a query are not encoded twice. Bytes are judged
            // singly: the Shift_JIS pair 0x83 0x41 goes out as "%83A".
            keep =
                c > 0x20 && c < 0x7F && c != '"' && c != '#' && c != '\'' && c != '<' && c != '>';
        }
        if (keep) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
}

// Added to the output directly, because appendEncoded would keep the "&" and "#" rules of its set.
// U+1F600 gives "%26%23128512%3B" in both sets.
void appendReference(std::string& out, char32_t cp) {
    out += "%26%23";
    out += std::to_string(static_cast<unsigned long>(cp));
    out += "%3B";
}

} // namespace

bool IsWebTableEncoding(std::string_view charset) {
    TableEncoder::Kind kind;
    return tableKind(CanonicalCharset(charset), kind);
}

std::string DecodeWebText(std::string_view bytes, std::string_view charset) {
    const std::string canonical = CanonicalCharset(charset);
    if (canonical.empty() || canonical == "UTF-8")
        return ToUTF8(bytes, "UTF-8");
    if (canonical == "Shift_JIS")
        return decodeShiftJis(bytes);
    if (canonical == "EUC-JP")
        return decodeEucJp(bytes);
    if (canonical == "ISO-2022-JP")
        return decodeIso2022Jp(bytes);
    if (canonical == "windows-1252")
        return decodeWindows1252(bytes);
    return ToUTF8(bytes, canonical);
}

std::string PercentEncodeAfterEncoding(std::string_view utf8, std::string_view charset,
                                       PercentSet set) {
    const std::string canonical = CanonicalCharset(charset);
    std::string out;
    // Three characters for each byte, as if all were escaped; references can take more.
    out.reserve(utf8.size() * 3);
    std::string bytes;
    TableEncoder::Kind kind;
    const bool tables = tableKind(canonical, kind);
    const bool utf8Out =
        canonical.empty() || canonical == "UTF-8" || canonical.starts_with("UTF-16");
    // Without tables, kind was never set, so a fixed one stands in; the encoder is then not used.
    TableEncoder encoder(tables ? kind : TableEncoder::Kind::Windows1252);
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t cp = nextCodePoint(utf8, pos);
        bytes.clear();
        if (tables) {
            char32_t error = 0;
            if (!encoder.Encode(cp, bytes, error)) {
                // A refused character may still have left an escape to ASCII in bytes, and the
                // reference must follow it to be read as ASCII.
                appendEncoded(out, bytes, set);
                appendReference(out, error);
                continue;
            }
        } else if (utf8Out || cp < 0x80) {
            put(bytes, cp);
        } else {
            // An encoding iconv converts: one character at a time, its
            // character reference standing for what it cannot hold.
            std::string one;
            put(one, cp);
            bytes = FromUTF8(one, canonical);
            // ASCII never gets here, so "?" or "&#" can only be the converter's sign of failure,
            // not the text's own character.
            if (bytes.starts_with("&#") || bytes == "?") {
                appendReference(out, cp);
                continue;
            }
        }
        appendEncoded(out, bytes, set);
    }
    bytes.clear();
    if (tables)
        encoder.Finish(bytes);
    // For ISO-2022-JP the closing escape goes out as "%1B(B" in the Unsafe set and "%1B%28B" in
    // the Form set.
    appendEncoded(out, bytes, set);
    return out;
}

} // namespace rt
