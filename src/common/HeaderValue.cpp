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

} // namespace

bool AsksForEncodedBody(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos ||
        !equalsAsciiCI(trimmed(line.substr(0, colon)), "Accept-Encoding"))
        return false;
    return !equalsAsciiCI(trimmed(line.substr(colon + 1)), "identity");
}

namespace {

std::string linesWithout(std::string_view text, bool (*drop)(std::string_view)) {
    std::string out;
    while (true) {
        const std::size_t end = text.find("\r\n");
        const std::string_view line = text.substr(0, end);
        if (!drop(line)) {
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

std::string WithoutEncodedBodyRequests(std::string_view text) {
    return linesWithout(text, AsksForEncodedBody);
}

bool CarriesCredentials(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string_view name = trimmed(line.substr(0, colon));
    return equalsAsciiCI(name, "Authorization") || equalsAsciiCI(name, "Proxy-Authorization") ||
           equalsAsciiCI(name, "Cookie");
}

std::string WithoutCredentialLines(std::string_view text) {
    return linesWithout(CleanHeaderLines(text), CarriesCredentials);
}

} // namespace myglobal
