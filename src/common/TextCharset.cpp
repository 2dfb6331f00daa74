#include "common/TextCharset.h"

#include "runtime/TextEncoding.h"
#include "runtime/Thread.h"
#include "runtime/WebEncoding.h"

namespace myglobal {

namespace {

constexpr std::string_view kKey = "charset=";
// Byte positions (from 1) past this one end a charset value.
constexpr std::size_t kLastValuePosition = 1000;

// The byte offset of the first "charset=" in any ASCII letter case.
std::size_t findKey(std::string_view text) {
    for (std::size_t at = 0; at + kKey.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < kKey.size()) {
            const unsigned char c = static_cast<unsigned char>(text[at + i]);
            const unsigned char lower = (c >= 'A' && c <= 'Z') ? c + 32 : c;
            if (lower != static_cast<unsigned char>(kKey[i]))
                break;
            ++i;
        }
        if (i == kKey.size())
            return at;
    }
    return std::string_view::npos;
}

} // namespace

std::string MG_textcon(std::string_view s) {
    const std::string guess = rt::GuessEncoding(s);
    if (guess == "UTF-8")
        return std::string(s);
    return rt::ToUTF8(s, guess);
}

std::string MG_textconUni(std::string_view s) {
    if (rt::IsValidUTF8(s))
        return std::string(s);
    return rt::ConvertToUTF8(s);
}

std::string MG_textconInternet(std::string_view s, std::string_view charset) {
    if (charset.empty())
        return MG_textconUni(s);
    return rt::ToUTF8(s, charset);
}

std::string MG_CharSet(std::string_view text) {
    const std::size_t key = findKey(text);
    if (key == std::string_view::npos)
        return {};
    std::size_t at = key + kKey.size(); // offset of the value's first byte
    const bool quoted = at < text.size() && text[at] == '"';
    if (quoted)
        ++at;
    std::string value;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"' || c == '\'' || c == '>' || c == '\r' || (quoted && c == ' '))
            break;
        value += c;
        ++at;
        rt::yieldToLoop();
        // The next byte's position, counted from 1, is at + 1. The check
        // follows the byte taken, so a value that starts late keeps one byte.
        if (at + 1 > kLastValuePosition)
            break;
    }
    return value;
}

std::string MG_PageCharset(std::string_view text) {
    const std::string declared = MG_CharSet(text);
    return declared.empty() ? rt::GuessEncoding(text) : rt::CanonicalCharset(declared);
}

PageText MG_PageText(std::string_view bytes) {
    PageText page;
    page.charset = MG_PageCharset(bytes);
    page.text = rt::DecodeWebText(bytes, page.charset);
    return page;
}

} // namespace myglobal
