#include "extract/ClickableURL.h"

#include <array>
#include <string_view>

namespace ClickableURL {

bool MP_URLkinsimojicheck(char32_t c) {
    if (c <= 0x20 || c >= 0x7F)
        return true;
    switch (c) {
    case '"':
    case '<':
    case '>':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return true;
    default:
        return false;
    }
}

namespace {

bool startsWithCI(const std::u32string& text, std::size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char32_t c = text[at + i];
        if (c >= 'A' && c <= 'Z')
            c += 32;
        if (c != static_cast<unsigned char>(prefix[i]))
            return false;
    }
    return true;
}

} // namespace

std::optional<Hit> Find(const std::u32string& text, int caret) {
    const int n = static_cast<int>(text.size());
    if (caret <= 0 || caret >= n)
        return std::nullopt;
    if (MP_URLkinsimojicheck(text[caret]) || MP_URLkinsimojicheck(text[caret - 1]))
        return std::nullopt;
    int start = caret - 1;
    while (start > 0 && !MP_URLkinsimojicheck(text[start - 1]))
        --start;
    static constexpr std::array<std::string_view, 4> kSchemes = {"http://", "https://", "ftp://",
                                                                 "mailto:"};
    std::size_t scheme = 0;
    for (std::string_view s : kSchemes)
        if (startsWithCI(text, static_cast<std::size_t>(start), s)) {
            scheme = s.size();
            break;
        }
    if (scheme == 0)
        return std::nullopt;
    int end = start + static_cast<int>(scheme);
    while (end < n && !MP_URLkinsimojicheck(text[end]))
        ++end;
    if (end == n && caret == n - 1)
        return std::nullopt;
    return Hit{start, end - start};
}

} // namespace ClickableURL
