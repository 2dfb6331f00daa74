#include "net/NameCleaning.h"

#include "net/NotesStoreName.h"
#include "runtime/Text.h"

#include <cstdint>

namespace NameSafety {

namespace {

// An extension longer than this is more likely part of the name than a file
// type, and is cut like the rest.
constexpr std::size_t kMaxKeptExtension = 16;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the valid UTF-8 character at the start of `s` and its code
// point; 0 when `s` starts with no valid character.
std::size_t decodeOne(std::string_view s, char32_t& cp) {
    const auto b = [&](std::size_t i) {
        return static_cast<unsigned char>(s[i]);
    };
    const unsigned char c = b(0);
    std::size_t len = 0;
    char32_t min = 0;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < len)
        return 0;
    for (std::size_t i = 1; i < len; ++i) {
        if (!isContinuation(b(i)))
            return 0;
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

bool dropped(char32_t cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

// The longest start of `s` of at most `limit` bytes that ends before a
// character begins, so no UTF-8 sequence is split.
std::string_view cutAtCharacter(std::string_view s, std::size_t limit) {
    if (s.size() <= limit)
        return s;
    std::size_t end = limit;
    while (end > 0 && isContinuation(static_cast<unsigned char>(s[end])))
        --end;
    return s.substr(0, end);
}

// Whether a case-blind volume (FAT, exFAT, a case-folding folder) finds
// `store` under `name`: the name's letters compared as such a volume folds
// them, the long s and the Kelvin sign among them.
bool foundAs(std::string_view name, std::string_view store) {
    std::size_t at = 0;
    while (!name.empty()) {
        char32_t cp = 0;
        const std::size_t len = decodeOne(name, cp);
        if (len == 0 || at >= store.size())
            return false;
        if (cp == 0x017F)
            cp = 's';
        else if (cp == 0x212A)
            cp = 'k';
        else if (cp >= 'A' && cp <= 'Z')
            cp = cp - 'A' + 'a';
        if (cp != static_cast<unsigned char>(store[at]))
            return false;
        ++at;
        name.remove_prefix(len);
    }
    return at == store.size();
}

} // namespace

std::string CleanName(std::string_view name) {
    std::string clean;
    clean.reserve(name.size());
    while (!name.empty()) {
        char32_t cp = 0;
        const std::size_t len = decodeOne(name, cp);
        if (len == 0) {
            clean += kReplacement;
            name.remove_prefix(1);
            continue;
        }
        if (cp == '/' || cp == '\\')
            clean.clear();
        else if (!dropped(cp))
            clean.append(name.substr(0, len));
        name.remove_prefix(len);
    }
    if (clean == "." || clean == "..")
        return {};
    // The folder's own notes of whose its files are: a server naming its file
    // so must not write over them, in any case a case-blind volume takes for
    // the same name.
    if (foundAs(clean, FileNotes::kStoreFileName) || foundAs(clean, FileNotes::kStoreFolderName))
        clean.insert(0, "_");
    if (clean.size() <= kMaxNameBytes)
        return clean;

    const auto dot = clean.rfind('.');
    std::string_view extension;
    if (dot != std::string::npos && dot > 0 && clean.size() - dot <= kMaxKeptExtension)
        extension = std::string_view(clean).substr(dot);
    const std::string_view stem =
        std::string_view(clean).substr(0, clean.size() - extension.size());
    std::string cut(cutAtCharacter(stem, kMaxNameBytes - extension.size()));
    cut += extension;
    return cut;
}

std::string ValidUTF8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        char32_t cp = 0;
        const std::size_t len = decodeOne(text, cp);
        if (len == 0) {
            out += kReplacement;
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, len));
            text.remove_prefix(len);
        }
    }
    return out;
}

std::string NumberedName(std::string_view name, int n) {
    const std::string number = std::to_string(n);
    const auto numbered = [&number](std::string_view stem, std::string_view extension) {
        std::string_view kept =
            cutAtCharacter(stem, kMaxNameBytes - number.size() - extension.size());
        // A cut that took off exactly what the number puts back ("...x1" as
        // the first numbered form of itself) takes one character more.
        if (kept.size() < stem.size() && stem.substr(kept.size()) == number && !kept.empty())
            kept = cutAtCharacter(kept, kept.size() - 1);
        std::string out(kept);
        out += number;
        out += extension;
        return out;
    };
    std::string_view stem = name;
    std::string_view extension;
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    if (number.size() + extension.size() > kMaxNameBytes)
        return numbered(name, {});
    std::string out = numbered(stem, extension);
    // An extension so long that the whole stem gave way to a number equal to
    // it ("1" + a 254-byte extension) would give the name itself: the number
    // then goes at the end of the whole name.
    if (out == name)
        out = numbered(name, {});
    return out;
}

bool HasExtension(std::string_view name, std::string_view ext) {
    return !ext.empty() && rt::EndsWithCI(name, ext);
}

std::string WithExtension(std::string_view name, std::string_view ext, bool keepOwn) {
    std::string named(name);
    if (ext.empty() || HasExtension(name, ext))
        return CleanName(named);
    const std::string_view lastFive = name.size() > 5 ? name.substr(name.size() - 5) : name;
    if (lastFive.find('.') == std::string_view::npos)
        named += ext;
    else if (!keepOwn)
        named = named.substr(0, named.rfind('.')) + std::string(ext);
    return CleanName(named);
}

std::string SegmentFolderName(std::string_view fileName) {
    std::string name(fileName);
    for (char& c : name)
        if (c == '/')
            c = '|';
    const std::string clean = CleanName(name);
    if (clean.size() + 1 <= kMaxNameBytes)
        return "~" + clean;
    // "~" and a name near the limit do not fit one name, and a cut alone
    // would give two long names that differ only at their ends one folder:
    // the cut name carries a hash of the whole name, the same at every start.
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : clean) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string tail = "~";
    for (int shift = 60; shift >= 0; shift -= 4)
        tail += kHex[(hash >> shift) & 0xF];
    return "~" + std::string(cutAtCharacter(clean, kMaxNameBytes - 1 - tail.size())) + tail;
}

} // namespace NameSafety
