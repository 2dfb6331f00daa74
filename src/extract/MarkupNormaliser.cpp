#include "extract/MarkupNormaliser.h"

#include "runtime/Thread.h"

#include <cstring>
#include <string_view>

namespace URLALL {

namespace {

char foldASCII(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Writes word (given in lower case) over every occurrence of it in text, in
// any ASCII letter case, left to right without overlaps. Only the letters A
// to Z change, so the length and every other byte stay.
void lowerWord(std::string& text, std::string_view word) {
    const std::size_t m = word.size();
    if (m == 0 || text.size() < m)
        return;
    const char first = word[0];
    const std::size_t last = text.size() - m;
    for (std::size_t i = 0; i <= last;) {
        if (foldASCII(text[i]) != first) {
            ++i;
            continue;
        }
        std::size_t k = 1;
        while (k < m && foldASCII(text[i + k]) == word[k])
            ++k;
        if (k == m) {
            std::memcpy(text.data() + i, word.data(), m);
            i += m;
        } else {
            ++i;
        }
    }
}

bool isQuote(char c) {
    return c == '"' || c == '\'';
}

} // namespace

std::string MP_RegEX_src(std::string text) {
    lowerWord(text, "src");
    return text;
}

std::string MP_RegEX_href(std::string text) {
    lowerWord(text, "href");
    return text;
}

std::string MP_RegEX_frame(std::string text) {
    lowerWord(text, "frame");
    return text;
}

std::string MP_RegEX_BR(std::string text) {
    lowerWord(text, "<br>");
    lowerWord(text, "javascript:");
    return text;
}

std::string MP_RegEX_SingleQ(std::string text) {
    for (char& c : text)
        if (c == '\'')
            c = '"';
    return text;
}

std::string MP_RegEX_http(std::string text) {
    lowerWord(text, "http://");
    lowerWord(text, "https://");
    lowerWord(text, "ftp://");
    lowerWord(text, "mailto:");
    return text;
}

std::string MP_TokushuLink_Background(const std::string& source, const std::string& tag) {
    std::string w = MP_RegEX_SingleQ(source);
    lowerWord(w, "body");
    lowerWord(w, "background");

    const std::size_t tagAt = w.find(tag);
    if (tag.empty() || tagAt == std::string::npos)
        return {};
    const std::size_t start = tagAt + tag.size();
    std::size_t end = start;
    while (end < w.size() && end - start < 1000 && w[end] != '>') {
        ++end;
        rt::yieldToLoop();
    }
    const std::string_view tagText = std::string_view(w).substr(start, end - start);

    const std::size_t attr = tagText.find("background");
    if (attr == std::string_view::npos)
        return {};
    std::size_t p = start + attr + 10;
    if (p < end && w[p] == ' ')
        ++p;
    if (p < end && w[p] == '=')
        ++p;
    if (p < end && w[p] == ' ')
        ++p;
    // The value is cut from the page as received: a quoted value ends at the
    // next quote of the kind that opened it, so an apostrophe inside a
    // double-quoted value is part of it.
    char quote = 0;
    if (p < end && isQuote(source[p]))
        quote = source[p++];
    std::size_t e = p;
    while (e < end) {
        const char c = source[e];
        if (quote ? c == quote : (isQuote(c) || c == ' '))
            break;
        ++e;
        rt::yieldToLoop();
    }
    return source.substr(p, e - p);
}

} // namespace URLALL
