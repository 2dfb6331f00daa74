#include "runtime/TextEncoding.h"

#include "runtime/Text.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <map>

namespace rt {

namespace {

// U+FFFD in UTF-8, written on the decoding side for bytes that have no meaning in the source
// charset.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr char kEsc = 0x1B;

// Open iconv descriptors, per thread (a descriptor carries conversion state
// and must not be shared between threads), closed when the thread ends.
class IconvCache {
public:
    // Failed opens are cached as well, so the entries holding the failure value must be skipped
    // here.
    ~IconvCache() {
        for (auto& [key, cd] : open_)
            if (cd != invalid())
                iconv_close(cd);
    }

    // A descriptor reset to its initial state, or invalid() when iconv does
    // not know the pair.
    iconv_t get(const std::string& to, const std::string& from) {
        const std::string key = to + '\n' + from;
        auto it = open_.find(key);
        // A failed iconv_open is stored like a good descriptor, so asking again for an unknown
        // pair costs a map lookup and not another open.
        if (it == open_.end())
            it = open_.emplace(key, iconv_open(to.c_str(), from.c_str())).first;
        // The call with null buffers drops shift state left by an earlier conversion. For the same
        // reason a pair must not be fetched again in the middle of a conversion that uses it: both
        // would hold the same descriptor, and the second fetch would reset the first.
        if (it->second != invalid())
            iconv(it->second, nullptr, nullptr, nullptr, nullptr);
        return it->second;
    }

    // The value iconv_open returns on failure; it is not a null pointer, so compare with this and
    // not with nullptr.
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

private:
    std::map<std::string, iconv_t> open_;
};

// Built on a thread's first use. Descriptors obtained from it must stay on that thread, since they
// are closed when it ends.
IconvCache& cache() {
    thread_local IconvCache c;
    return c;
}

// Runs cd over in and appends the result to out. At a sequence cd cannot
// convert, onError(at, left, out) appends a stand-in and returns how many
// input bytes to skip (at least 1).
template <typename OnError>
void runIconv(iconv_t cd, std::string_view in, std::string& out, OnError onError) {
    // Output passes through this fixed buffer, so the size of the result need not be known
    // beforehand; a full buffer just means another turn of the loop.
    char buf[16384];
    // iconv's signature takes a non-const pointer, but it only advances the pointer and does not
    // write to the input.
    char* ip = const_cast<char*>(in.data());
    std::size_t left = in.size();
    while (left > 0) {
        char* op = buf;
        std::size_t room = sizeof buf;
        const std::size_t r = iconv(cd, &ip, &left, &op, &room);
        // Saved at once, because the append below may allocate and change errno.
        const int err = errno;
        out.append(buf, static_cast<std::size_t>(op - buf));
        if (r != static_cast<std::size_t>(-1))
            break;
        // The buffer is full. iconv has already moved ip and left past what it converted, so the
        // next turn resumes there.
        if (err == E2BIG)
            continue;
        // EILSEQ is an invalid or unconvertible sequence, EINVAL one cut off by the end of the
        // input. Other errors are not about the bytes at ip, so skipping input would not help, and
        // the loop ends with what has been converted.
        if (err != EILSEQ && err != EINVAL)
            break;
        // Clamped to between 1 and left, so the loop makes progress and left cannot wrap below
        // zero, whatever onError returns.
        const std::size_t skip = std::min(left, std::max<std::size_t>(1, onError(ip, left, out)));
        ip += skip;
        left -= skip;
    }
}

// Call once after the last input. A stateful target gets the sequence that returns it to its
// initial state, and a character the converter still holds back is written out.
void flushIconv(iconv_t cd, std::string& out) {
    char buf[64];
    char* op = buf;
    std::size_t room = sizeof buf;
    iconv(cd, nullptr, nullptr, &op, &room);
    out.append(buf, static_cast<std::size_t>(op - buf));
}

// Strips spaces, tabs and quotes from both ends, as labels copied out of headers or markup may
// carry them. Letter case is kept: CanonicalCharset folds a copy for its lookup and hands back
// this spelling when the label is not in its table.
std::string lowerTrimmed(std::string_view name) {
    std::size_t a = 0, b = name.size();
    auto junk = [](char c) {
        return c == ' ' || c == '\t' || c == '"' || c == '\'';
    };
    while (a < b && junk(name[a]))
        ++a;
    while (b > a && junk(name[b - 1]))
        --b;
    return std::string(name.substr(a, b - a));
}

// The name iconv knows a canonical charset by.
std::string iconvName(const std::string& canonical) {
    // The vendor variants are supersets in practice use: they also cover characters such as the
    // circled digits of NEC row 13, which the plain standard sets lack.
    if (canonical == "Shift_JIS")
        return "CP932";
    if (canonical == "EUC-JP")
        return "EUC-JP-MS";
    if (canonical == "windows-1252")
        return "CP1252";
    return canonical;
}

// Drops a leading byte order mark, then copies valid text as it is. Otherwise each byte that
// starts no well-formed sequence becomes one U+FFFD: E3 81 41 gives two of them and then "A",
// because CharBytesAt reports the cut sequence one byte at a time.
std::string sanitizeUtf8(std::string_view s) {
    if (s.substr(0, 3) == "\xEF\xBB\xBF")
        s.remove_prefix(3);
    if (IsValidUTF8(s))
        return std::string(s);
    std::string out;
    out.reserve(s.size() + 16);
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t n = CharBytesAt(s, pos);
        if (n == 1 && static_cast<unsigned char>(s[pos]) >= 0x80)
            out += kReplacement;
        else
            out.append(s.substr(pos, n));
        pos += n;
    }
    return out;
}

// unit is the number of input bytes dropped per error. It is 2 for UTF-16, so that reading stays
// aligned on code units after a bad one, and 1 for the byte-based charsets. An odd last byte is
// covered by the min with left.
std::string decodeWith(const std::string& from, std::string_view bytes, std::size_t unit) {
    iconv_t cd = cache().get("UTF-8", from);
    std::string out;
    // Two-byte Japanese characters mostly become three bytes in UTF-8, hence half as much again.
    out.reserve(bytes.size() + bytes.size() / 2);
    runIconv(cd, bytes, out, [unit](const char*, std::size_t left, std::string& o) {
        o += kReplacement;
        return std::min(unit, left);
    });
    flushIconv(cd, out);
    return out;
}

// The descriptor opened for this test stays in the cache, so a decodeWith that follows reuses it.
bool knownToIconv(const std::string& from) {
    return cache().get("UTF-8", from) != IconvCache::invalid();
}

// ISO-2022-JP is read by rewriting it as EUC-JP, which holds the same
// character sets (JIS X 0208 with the NEC row 13 that CP50221 writers use,
// JIS X 0212, half-width katakana by ESC ( I or SO/SI), and reading that:
// glibc's own ISO-2022-JP decoder refuses the vendor rows and half-width
// katakana that Japanese mail and pages carry. JIS-Roman (ESC ( J) is read as
// ASCII so that "\" and "~" in links survive. 0xFF, which EUC-JP never uses,
// marks a byte that has no meaning here.
std::string jisToEuc(std::string_view s) {
    enum class Mode { Ascii, Jis0208, Jis0212, Kana };
    Mode mode = Mode::Ascii;
    // Kept apart from mode: SO switches to katakana over whatever set an escape chose, and SI
    // falls back to that set.
    bool shiftedOut = false;
    std::string out;
    out.reserve(s.size());
    // Reads past the end give 0, which matches no escape and no valid second byte, so the
    // lookahead below needs no length checks.
    auto at = [&](std::size_t i) {
        return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
    };
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = at(i);
        if (c == kEsc) {
            const unsigned char a = at(i + 1), b = at(i + 2), d = at(i + 3);
            if (a == '(' && (b == 'B' || b == 'J' || b == 'H')) {
                mode = Mode::Ascii;
                i += 3;
            } else if (a == '(' && b == 'I') {
                mode = Mode::Kana;
                i += 3;
            } else if (a == '$' && (b == '@' || b == 'B')) {
                mode = Mode::Jis0208;
                i += 3;
            } else if (a == '$' && b == '(' && (d == 'B' || d == 'Q' || d == 'O')) {
                mode = Mode::Jis0208;
                i += 4;
            } else if (a == '$' && b == '(' && d == 'D') {
                mode = Mode::Jis0212;
                i += 4;
            } else if (a == '&' && b == '@') {
                i += 3; // announces the JIS X 0208-1990 revision; ESC $ B follows
            } else {
                // Only the ESC itself is marked and consumed; the bytes after it are read again as
                // ordinary text in the current mode.
                out += '\xFF';
                ++i;
            }
            continue;
        }
        if (c == 0x0E || c == 0x0F) {
            shiftedOut = c == 0x0E;
            ++i;
            continue;
        }
        if (c >= 0x80) {
            out += '\xFF';
            ++i;
            continue;
        }
        // Spaces and control bytes pass through in every mode, and a line end does not reset the
        // mode.
        if (c <= 0x20 || c == 0x7F) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        const Mode m = shiftedOut ? Mode::Kana : mode;
        if (m == Mode::Ascii) {
            out += static_cast<char>(c);
            ++i;
        } else if (m == Mode::Kana) {
            // Half-width katakana occupy 0x21 to 0x5F here; EUC-JP writes them as 0x8E and the
            // byte with its high bit set, so 0x31 becomes 8E B1.
            if (c <= 0x5F) {
                out += '\x8E';
                out += static_cast<char>(c | 0x80);
            } else {
                out += '\xFF';
            }
            ++i;
        } else {
            const unsigned char t = at(i + 1);
            // Only the first byte is consumed, so an ESC or line end that cuts a character in two
            // is still acted on in the next turn.
            if (t < 0x21 || t > 0x7E) {
                out += '\xFF';
                ++i;
                continue;
            }
            // Both sets share the byte layout, 24 22 becoming A4 A2; the 0x8F prefix is what tells
            // JIS X 0212 from JIS X 0208 in EUC-JP.
            if (m == Mode::Jis0212)
                out += '\x8F';
            out += static_cast<char>(c | 0x80);
            out += static_cast<char>(t | 0x80);
            i += 2;
        }
    }
    return out;
}

// EUC-JP (as EUC-JP-MS writes it) rewritten as ISO-2022-JP in CP50221's
// manner; every line ends in ASCII mode, as mail and forms expect.
std::string eucToJis(std::string_view s) {
    enum class Mode { Ascii, Jis0208, Jis0212, Kana };
    Mode mode = Mode::Ascii;
    std::string out;
    out.reserve(s.size() + s.size() / 4 + 8);
    // Writes an escape only when the set changes, so a run of characters from one set shares a
    // single escape. A4 A2 A4 A4 comes out as ESC $ B, 24 22 24 24, then ESC ( B.
    auto enter = [&](Mode m, std::string_view esc) {
        if (mode != m) {
            out += esc;
            mode = m;
        }
    };
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            enter(Mode::Ascii, "\x1B(B");
            out += static_cast<char>(c);
            ++i;
        } else if (c == 0x8E && i + 1 < s.size()) {
            enter(Mode::Kana, "\x1B(I");
            out += static_cast<char>(s[i + 1] & 0x7F);
            i += 2;
        } else if (c == 0x8F && i + 2 < s.size()) {
            enter(Mode::Jis0212, "\x1B$(D");
            out += static_cast<char>(s[i + 1] & 0x7F);
            out += static_cast<char>(s[i + 2] & 0x7F);
            i += 3;
        } else if (i + 1 < s.size()) {
            enter(Mode::Jis0208, "\x1B$B");
            out += static_cast<char>(c & 0x7F);
            out += static_cast<char>(s[i + 1] & 0x7F);
            i += 2;
        } else {
            ++i;
        }
    }
    // Text ending in a Japanese character needs this last switch back; text already in ASCII mode
    // gets nothing added.
    enter(Mode::Ascii, "\x1B(B");
    return out;
}

std::string decodeUtf16(std::string_view bytes, const std::string& canonical) {
    std::string from = canonical;
    // Only the plain label looks for a mark. Under the explicit LE and BE labels the byte order is
    // fixed and the bytes go to the decoder untouched.
    if (canonical == "UTF-16") {
        // A byte order mark decides; without one, little-endian, as browsers
        // read the label.
        from = "UTF-16LE";
        if (bytes.substr(0, 2) == "\xFE\xFF") {
            from = "UTF-16BE";
            bytes.remove_prefix(2);
        } else if (bytes.substr(0, 2) == "\xFF\xFE") {
            bytes.remove_prefix(2);
        }
    }
    return decodeWith(from, bytes, 2);
}

// Looks for escapes that select a Japanese set or JIS-Roman. ESC ( B does not count, since it
// merely returns to ASCII.
bool hasJisEscape(std::string_view s) {
    for (std::size_t i = s.find(kEsc); i != std::string_view::npos; i = s.find(kEsc, i + 1)) {
        const std::string_view t = s.substr(i + 1, 3);
        if (t.starts_with("$@") || t.starts_with("$B") || t.starts_with("(I") ||
            t.starts_with("(J") || t == "$(D" || t == "$(Q" || t == "$(O")
            return true;
    }
    return false;
}

// Valid UTF-8 up to a last character that the end of the bytes may cut.
bool utf8UpToCut(std::string_view s) {
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t n = CharBytesAt(s, pos);
        const auto c = static_cast<unsigned char>(s[pos]);
        if (n == 1 && c >= 0x80) {
            // The length the lead byte promises. A failure is forgiven only if fewer bytes than
            // that remain: a final E3 81 passes, being two bytes of three, while E3 81 followed by
            // "A" does not.
            const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            if (c < 0xC2 || c > 0xF4 || s.size() - pos >= need)
                return false;
            for (std::size_t k = pos + 1; k < s.size(); ++k)
                if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80)
                    return false;
            return true;
        }
        pos += n;
    }
    return true;
}

// The tally of reading bytes as one charset. It means something only beside the other reader's
// tally for the same bytes. In both readers a character cut off by the end is neither scored nor
// counted as an error.
struct Reading {
    long score = 0;
    long errors = 0;
};

// Shift_JIS as CP932 writes it: points for characters that Japanese text is
// made of (kana and the common kanji rows count most, half-width katakana
// least, since an EUC-JP text read as Shift_JIS turns into a run of them).
Reading readAsShiftJis(std::string_view s) {
    Reading r;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
        } else if (c >= 0xA1 && c <= 0xDF) {
            r.score += 1;
            ++i;
        } else if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
            if (i + 1 >= s.size())
                break;
            const auto t = static_cast<unsigned char>(s[i + 1]);
            // An impossible second byte costs one error, and only the lead is skipped, so the
            // second byte gets its own chance to start a character.
            if (t < 0x40 || t == 0x7F || t > 0xFC) {
                ++r.errors;
                ++i;
                continue;
            }
            // Leads 0x82 and 0x83 hold the hiragana and katakana.
            if (c == 0x82 || c == 0x83)
                r.score += 3;
            else if (c <= 0x9F || c <= 0xEA)
                r.score += 2;
            else if (c == 0xED || c == 0xEE || c >= 0xFA)
                r.score += 1;
            i += 2;
        } else {
            ++r.errors;
            ++i;
        }
    }
    return r;
}

// The EUC-JP counterpart, on the same scale. For A4 A2 A4 A4 it scores 6, two kana at 3 each,
// while readAsShiftJis sees four half-width katakana and scores 4; neither finds an error, so the
// score decides.
Reading readAsEucJp(std::string_view s) {
    Reading r;
    auto in = [](unsigned char c, int lo, int hi) {
        return c >= lo && c <= hi;
    };
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t need = c < 0x80 ? 1 : c == 0x8F ? 3 : 2;
        if (need == 1) {
            ++i;
            continue;
        }
        if (i + need > s.size())
            break;
        const auto t = static_cast<unsigned char>(s[i + 1]);
        bool ok = false;
        if (c == 0x8E) {
            ok = in(t, 0xA1, 0xDF);
            r.score += ok ? 1 : 0;
        } else if (c == 0x8F) {
            ok = in(t, 0xA1, 0xFE) && in(static_cast<unsigned char>(s[i + 2]), 0xA1, 0xFE);
            r.score += ok ? 1 : 0;
        } else if (in(c, 0xA1, 0xFE)) {
            ok = in(t, 0xA1, 0xFE);
            // Rows A4 and A5 are the kana; B0 to F4 are the kanji rows.
            if (ok)
                r.score += (c == 0xA4 || c == 0xA5) ? 3 : (c <= 0xA8 || in(c, 0xB0, 0xF4)) ? 2 : 1;
        }
        if (ok) {
            i += need;
        } else {
            ++r.errors;
            ++i;
        }
    }
    return r;
}

} // namespace

// An unknown label comes back trimmed but otherwise unchanged, so iconv can still be tried with
// it. The result is empty only when nothing remains after trimming.
std::string CanonicalCharset(std::string_view name) {
    const std::string trimmed = lowerTrimmed(name);
    const std::string n = Lowercase(trimmed);
    // The Latin-1 and ASCII labels map to windows-1252, as browsers do, so bytes 0x80 to 0x9F read
    // as printable characters such as curly quotes where that charset defines them.
    static const std::map<std::string, std::string, std::less<>> aliases = {
        {"shift_jis", "Shift_JIS"},
        {"shift-jis", "Shift_JIS"},
        {"shiftjis", "Shift_JIS"},
        {"sjis", "Shift_JIS"},
        {"x-sjis", "Shift_JIS"},
        {"s-jis", "Shift_JIS"},
        {"ms_kanji", "Shift_JIS"},
        {"csshiftjis", "Shift_JIS"},
        {"windows-31j", "Shift_JIS"},
        {"cswindows31j", "Shift_JIS"},
        {"cp932", "Shift_JIS"},
        {"ms932", "Shift_JIS"},
        {"x-ms-cp932", "Shift_JIS"},
        {"euc-jp", "EUC-JP"},
        {"eucjp", "EUC-JP"},
        {"euc_jp", "EUC-JP"},
        {"x-euc-jp", "EUC-JP"},
        {"x-euc", "EUC-JP"},
        {"ujis", "EUC-JP"},
        {"cseucpkdfmtjapanese", "EUC-JP"},
        {"euc-jp-ms", "EUC-JP"},
        {"eucjp-ms", "EUC-JP"},
        {"eucjp-win", "EUC-JP"},
        {"iso-2022-jp", "ISO-2022-JP"},
        {"iso2022jp", "ISO-2022-JP"},
        {"csiso2022jp", "ISO-2022-JP"},
        {"jis", "ISO-2022-JP"},
        {"utf-8", "UTF-8"},
        {"utf8", "UTF-8"},
        {"unicode-1-1-utf-8", "UTF-8"},
        {"unicode11utf8", "UTF-8"},
        {"unicode20utf8", "UTF-8"},
        {"x-unicode20utf8", "UTF-8"},
        {"utf-16", "UTF-16"},
        {"utf16", "UTF-16"},
        {"unicode", "UTF-16"},
        {"ucs-2", "UTF-16"},
        {"csunicode", "UTF-16"},
        {"iso-10646-ucs-2", "UTF-16"},
        {"utf-16le", "UTF-16LE"},
        {"utf16le", "UTF-16LE"},
        {"utf-16be", "UTF-16BE"},
        {"utf16be", "UTF-16BE"},
        {"windows-1252", "windows-1252"},
        {"cp1252", "windows-1252"},
        {"x-cp1252", "windows-1252"},
        {"iso-8859-1", "windows-1252"},
        {"iso8859-1", "windows-1252"},
        {"iso_8859-1", "windows-1252"},
        {"iso-ir-100", "windows-1252"},
        {"latin1", "windows-1252"},
        {"l1", "windows-1252"},
        {"csisolatin1", "windows-1252"},
        {"cp819", "windows-1252"},
        {"ibm819", "windows-1252"},
        {"us-ascii", "windows-1252"},
        {"ascii", "windows-1252"},
        {"ansi_x3.4-1968", "windows-1252"},
    };
    const auto it = aliases.find(n);
    return it == aliases.end() ? trimmed : it->second;
}

bool IsValidUTF8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t n = CharBytesAt(bytes, pos);
        if (n == 1 && static_cast<unsigned char>(bytes[pos]) >= 0x80)
            return false;
        pos += n;
    }
    return true;
}

// The tests run from the strongest evidence to the weakest: byte order marks, then JIS escapes in
// pure ASCII bytes, then UTF-8, which other charsets rarely satisfy by chance, and last a contest
// between the two Japanese charsets. Empty input gives "UTF-8".
std::string GuessEncoding(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return "UTF-8";
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        return "UTF-16";
    bool high = false;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            high = true;
            break;
        }
    if (!high)
        return hasJisEscape(bytes) ? "ISO-2022-JP" : "UTF-8";
    // Tolerates a cut last character, so a leading piece of a longer UTF-8 text is still
    // recognised.
    if (utf8UpToCut(bytes))
        return "UTF-8";
    const Reading sjis = readAsShiftJis(bytes);
    const Reading euc = readAsEucJp(bytes);
    if (euc.errors == 0 && sjis.errors > 0)
        return "EUC-JP";
    if (sjis.errors == 0 && euc.errors > 0)
        return "Shift_JIS";
    // An error weighs more than two kana, so a few lucky characters do not outvote a broken
    // reading. A tie goes to Shift_JIS.
    const long e = euc.score - 8 * euc.errors;
    const long s = sjis.score - 8 * sjis.errors;
    return e > s ? "EUC-JP" : "Shift_JIS";
}

std::string ToUTF8(std::string_view bytes, std::string_view charset) {
    const std::string canonical = CanonicalCharset(charset);
    // GuessEncoding does not return an empty name, so the call back into this function cannot land
    // in this branch again.
    if (canonical.empty())
        return ConvertToUTF8(bytes);
    // The label is believed even if the bytes are not valid UTF-8; they are repaired, not guessed
    // at.
    if (canonical == "UTF-8")
        return sanitizeUtf8(bytes);
    if (canonical == "ISO-2022-JP")
        return decodeWith(iconvName("EUC-JP"), jisToEuc(bytes), 1);
    if (canonical == "UTF-16" || canonical == "UTF-16LE" || canonical == "UTF-16BE")
        return decodeUtf16(bytes, canonical);
    const std::string from = iconvName(canonical);
    if (!knownToIconv(from))
        return ConvertToUTF8(bytes);
    return decodeWith(from, bytes, 1);
}

std::string FromUTF8(std::string_view utf8, std::string_view charset) {
    std::string canonical = CanonicalCharset(charset);
    // Returned as it is, without the repair that ToUTF8 does. A charset iconv does not know also
    // gives the UTF-8 text back unchanged.
    if (canonical.empty() || canonical == "UTF-8")
        return std::string(utf8);
    const bool jis = canonical == "ISO-2022-JP";
    // jis is recorded first because canonical is overwritten here; the EUC-JP result is turned
    // into ISO-2022-JP at the end. Plain UTF-16 becomes little-endian, and naming the order keeps
    // iconv from adding a byte order mark.
    if (jis)
        canonical = "EUC-JP";
    else if (canonical == "UTF-16")
        canonical = "UTF-16LE";
    iconv_t cd = cache().get(iconvName(canonical), "UTF-8");
    if (cd == IconvCache::invalid())
        return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    runIconv(cd, utf8, out, [cd](const char* at, std::size_t left, std::string& o) {
        const std::string_view rest(at, left);
        const std::size_t n = CharBytesAt(rest, 0);
        // Tells a real character the target lacks from a stray byte. The first becomes a numeric
        // character reference, so "あ" (U+3042) written to windows-1252 gives "&#12354;"; the
        // second becomes "?".
        const bool valid = n > 1 || static_cast<unsigned char>(rest[0]) < 0x80;
        const std::string stand = valid ? "&#" + std::to_string(Asc(rest)) + ";" : "?";
        // The stand-in goes through the same descriptor, so it comes out in
        // the target charset (UTF-16 too) and keeps its shift state.
        runIconv(cd, stand, o, [](const char*, std::size_t, std::string&) { return 1; });
        // Skips the whole character, so its continuation bytes are not reported as further errors.
        return n;
    });
    flushIconv(cd, out);
    // Must follow the flush, so that eucToJis sees the complete EUC-JP text.
    return jis ? eucToJis(out) : out;
}

std::string ConvertToUTF8(std::string_view bytes) {
    return ToUTF8(bytes, GuessEncoding(bytes));
}

} // namespace rt
