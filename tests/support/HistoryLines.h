#pragma once
#include <string>
#include <vector>

// The download history's lines as the tests read them.
namespace bm::test {

// The lines that name `url` as their URL, in order.
inline std::vector<std::string> LinesFor(const std::string& history, const std::string& url) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < history.size()) {
        std::size_t end = history.find('\n', start);
        if (end == std::string::npos)
            end = history.size();
        const std::string line = history.substr(start, end - start);
        if (line.find("\t" + url + "\t") != std::string::npos)
            out.push_back(line);
        start = end + 1;
    }
    return out;
}

// Whether the last line naming `url` is an "OK".
inline bool EndedOK(const std::string& history, const std::string& url) {
    const std::vector<std::string> lines = LinesFor(history, url);
    return !lines.empty() && lines.back().find("\tOK\t") != std::string::npos;
}

} // namespace bm::test
