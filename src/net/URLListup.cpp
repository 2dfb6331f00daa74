#include "net/URLListup.h"

#include "common/PlainURLScanner.h"
#include "runtime/Text.h"

namespace {

bool endByte(unsigned char c, bool queryEnds) {
    switch (c) {
    case ' ':
    case 9:
    case 10:
    case 11:
    case 13:
    case 23:
    case '"':
    case '\'':
    case '<':
    case '>':
    case '(':
    case ')':
    case ',':
        return true;
    case '?':
        return queryEnds;
    default:
        return c >= 128;
    }
}

// The bytes of `text` from `from` up to its first end byte at or after `scanFrom`.
std::string scan(std::string_view text, std::size_t from, std::size_t scanFrom, bool queryEnds) {
    std::size_t i = scanFrom;
    while (i < text.size() && !endByte(static_cast<unsigned char>(text[i]), queryEnds))
        ++i;
    return std::string(text.substr(from, i - from));
}

std::string addressAt(std::string_view text, std::size_t at, bool queryEnds) {
    // The scan begins with the occurrence's second "/", which is no end byte.
    return scan(text, at, at + 6, queryEnds);
}

std::string firstAddress(std::string_view text, bool queryEnds) {
    const std::size_t at = text.find("http://");
    if (at == std::string_view::npos)
        return {};
    return addressAt(text, at, queryEnds);
}

} // namespace

std::string URLListup::First(std::string_view text) {
    return firstAddress(text, false);
}

std::string URLListup::Address(std::string_view text, bool schemeTest) {
    if (schemeTest && (rt::StartsWithCI(text, "http://") || rt::StartsWithCI(text, "https://")))
        return std::string(text);
    return firstAddress(text, true);
}

bool URLListup::EndsListedAddress(unsigned char byte) {
    return PlainURLScanner::IsTerminator(byte, PlainURLScanner::Terminators::ToolList);
}

std::vector<std::string> URLListup::Every(std::string_view text) {
    std::vector<std::string> links;
    PlainURLScanner scanner("http://", PlainURLScanner::Terminators::ToolList);
    const PlainURLScanner::Sink sink = [&](const std::string& url) {
        links.push_back(url);
        return true;
    };
    scanner.Feed(text, sink);
    // Finish gets the same sink, so an address reported only at the end of the text still joins
    // the list, after the earlier ones.
    scanner.Finish(sink);
    return links;
}
