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

} // namespace myglobal
