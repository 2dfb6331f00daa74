/*
 * Cleans and filters header text before it goes into a request. StripHeaderBreaks handles a single
 * value and CleanHeaderLines a block of lines; the functions that drop or pick lines pass a test
 * built on IsHeader to keptLines. keptLines cuts at CR LF alone, so a block that may hold a lone
 * CR or LF has to go through CleanHeaderLines first, or two lines would be judged as one.
 */
#include "common/HeaderValue.h"

#include <algorithm>

namespace myglobal {

std::string StripHeaderBreaks(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c != '\r' && c != '\n' && c != '\0')
            out.push_back(c);
    }
    return out;
}

std::string CleanHeaderLines(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        // A CR LF pair is cut twice, and the empty line between its halves is dropped as blank.
        // For "A: 1", CR LF, "B: 2" the cuts fall at 4 and 5, and the second line starts at 6.
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line = StripHeaderBreaks(text.substr(start, end - start));
        const bool blank =
            std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
        if (!blank) {
            if (!out.empty())
                out += "\r\n";
            out += line;
        }
        start = end + 1;
    }
    return out;
}

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool equalsAsciiCI(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// The lines of text (joined by CR LF) that `keep` keeps, joined likewise.
template <typename Keep> std::string keptLines(std::string_view text, Keep keep) {
    std::string out;
    while (true) {
        const std::size_t end = text.find("\r\n");
        // Without a further CR LF, end is npos and substr takes all that remains, so the last line
        // is tested too.
        const std::string_view line = text.substr(0, end);
        if (keep(line)) {
            if (!out.empty())
                out += "\r\n";
            out += line;
        }
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 2);
    }
    return out;
}

} // namespace

bool IsHeader(std::string_view line, std::string_view name) {
    const std::size_t colon = line.find(':');
    // A line without a colon belongs to no header. Only the line's side is trimmed, so name must
    // come without blanks.
    return colon != std::string_view::npos && equalsAsciiCI(trimmed(line.substr(0, colon)), name);
}

bool AsksForEncodedBody(std::string_view line) {
    // IsHeader has already found a colon, so find cannot fail here. The value is compared as a
    // whole: "gzip, identity" and an empty value both count as asking.
    return IsHeader(line, "Accept-Encoding") &&
           !equalsAsciiCI(trimmed(line.substr(line.find(':') + 1)), "identity");
}

std::string WithoutEncodedBodyRequests(std::string_view text) {
    return keptLines(text, [](std::string_view line) { return !AsksForEncodedBody(line); });
}

std::string WithoutHeader(std::string_view text, std::string_view name) {
    return keptLines(text, [name](std::string_view line) { return !IsHeader(line, name); });
}

std::string OnlyHeader(std::string_view text, std::string_view name) {
    return keptLines(text, [name](std::string_view line) { return IsHeader(line, name); });
}

bool CarriesCredentials(std::string_view line) {
    return IsHeader(line, "Authorization") || IsHeader(line, "Proxy-Authorization") ||
           IsHeader(line, "Cookie");
}

std::string WithoutCredentialLines(std::string_view text) {
    // Cleaning first puts a Cookie line that follows a lone LF on a line of its own, where the
    // test can see it.
    return keptLines(CleanHeaderLines(text),
                     [](std::string_view line) { return !CarriesCredentials(line); });
}

} // namespace myglobal
