#include "common/HtmlEntities.h"

#include "runtime/Text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace URIed {

namespace {

struct Entity {
    std::string_view name;
    char32_t first;
    char32_t second;
};

constexpr Entity kEntities[] = {
#include "common/HtmlEntityTable.inc"
};

// The entry of that very name ("amp;", "amp"), or null.
const Entity* entityNamed(std::string_view name) {
    const auto it =
        std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
                         [](const Entity& e, std::string_view n) { return e.name < n; });
    return it != std::end(kEntities) && it->name == name ? it : nullptr;
}

} // namespace

namespace {

bool isReferenceAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int referenceDigit(char c, bool hex) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (!hex)
        return -1;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// What HTML makes of the codes 128 to 159, which pages written in
// windows-1252 send as numbers (0: the code stands for itself).
constexpr char32_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char32_t referenceCode(std::uint64_t v) {
    if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0xFFFD;
    if (v >= 0x80 && v <= 0x9F && kWindows1252[v - 0x80] != 0)
        return kWindows1252[v - 0x80];
    return static_cast<char32_t>(v);
}

void appendReferenceUtf8(std::string& out, char32_t c) {
    out += rt::Chr(static_cast<std::int64_t>(c));
}

void appendEntity(std::string& out, const Entity& e) {
    appendReferenceUtf8(out, e.first);
    if (e.second != 0)
        appendReferenceUtf8(out, e.second);
}

// The longest name of the table that the reference's run of letters and
// digits begins with: the run and its ";" where the table has that name,
// else the longest of the names HTML reads without their ";" (none is
// longer than six letters). Null when none matches.
const Entity* longestMatch(std::string_view run, bool semicolonFollows) {
    if (semicolonFollows && !run.empty()) {
        std::string withSemicolon(run);
        withSemicolon += ';';
        if (const Entity* e = entityNamed(withSemicolon))
            return e;
    }
    for (std::size_t n = std::min<std::size_t>(run.size(), 6); n > 0; --n)
        if (const Entity* e = entityNamed(run.substr(0, n)))
            return e;
    return nullptr;
}

// Every character reference of raw decoded as HTML decodes one, in running
// text or (inAttribute) in an attribute value, where a name without its ";"
// that a letter, a digit or "=" follows is kept as written.
std::string decodeReferences(std::string_view raw, bool inAttribute) {
    std::string out;
    out.reserve(raw.size());
    std::size_t pos = 0;
    while (pos < raw.size()) {
        const std::size_t amp = raw.find('&', pos);
        if (amp == std::string_view::npos) {
            out.append(raw.substr(pos));
            break;
        }
        out.append(raw.substr(pos, amp - pos));
        std::size_t p = amp + 1;
        if (p < raw.size() && raw[p] == '#') {
            ++p;
            const bool hex = p < raw.size() && (raw[p] == 'x' || raw[p] == 'X');
            if (hex)
                ++p;
            const std::size_t digits = p;
            std::uint64_t v = 0;
            for (int d; p < raw.size() && (d = referenceDigit(raw[p], hex)) >= 0; ++p)
                v = std::min<std::uint64_t>(v * (hex ? 16 : 10) + static_cast<unsigned>(d),
                                            0x110000);
            if (p == digits) {
                // "&#" without digits is text.
                out += '&';
                pos = amp + 1;
                continue;
            }
            if (p < raw.size() && raw[p] == ';')
                ++p;
            appendReferenceUtf8(out, referenceCode(v));
            pos = p;
            continue;
        }
        const std::size_t nameStart = p;
        while (p < raw.size() && isReferenceAlnum(raw[p]))
            ++p;
        const std::string_view run = raw.substr(nameStart, p - nameStart);
        const Entity* match = longestMatch(run, p < raw.size() && raw[p] == ';');
        if (!match) {
            out += '&';
            pos = amp + 1;
            continue;
        }
        const std::size_t after = nameStart + match->name.size();
        // In an attribute a name without its ";" that a letter, a digit or
        // "=" follows is no reference: "?a=1&copy=2" stays as written.
        const bool keptInAttribute = match->name.back() != ';' && after < raw.size() &&
                                     (isReferenceAlnum(raw[after]) || raw[after] == '=');
        if (inAttribute && keptInAttribute) {
            out += '&';
            pos = amp + 1;
            continue;
        }
        appendEntity(out, *match);
        pos = after;
    }
    return out;
}

} // namespace

std::string HtmlAttributeText(std::string_view raw) {
    return decodeReferences(raw, true);
}

std::string HtmlText(std::string_view raw) {
    return decodeReferences(raw, false);
}

} // namespace URIed
