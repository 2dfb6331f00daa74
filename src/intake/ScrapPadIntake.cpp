/*
 * Turns text into URL rows and reads list files within fixed bounds. ReadList cuts the text into
 * lines, LineURLs expands each one, and SchemeRule drops or repairs the results. ReadListFile does
 * no URL filtering: it hands raw lines to its callback and reports an outcome, which FileRefusal
 * turns into a message.
 */
#include "intake/ScrapPadIntake.h"

#include "extract/Renban.h"
#include "extract/URLIntake.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"

#include <filesystem>
#include <fstream>

namespace ScrapPad {

std::string SchemeRule(const std::string& candidate) {
    // The download windows' rule takes "https:" too; the scrap pad does not.
    if (rt::StartsWithCI(candidate, "https:"))
        return {};
    return URLIntake::SchemeRule(candidate);
}

std::vector<std::string> LineURLs(const std::string& line) {
    std::vector<std::string> urls;
    if (line.empty())
        return urls;
    std::vector<std::string> list;
    const std::string result = myglobal::MG_MakeRenbanList(line, list, 0);
    if (result.empty()) {
        for (const std::string& entry : list) {
            if (entry.empty())
                continue;
            std::string url = SchemeRule(entry);
            if (!url.empty())
                urls.push_back(std::move(url));
        }
    } else if (result.back() != '/') {
        std::string url = SchemeRule(result);
        if (!url.empty())
            urls.push_back(std::move(url));
    }
    return urls;
}

void ReadList(const std::string& text, const std::function<void(const std::string&)>& add) {
    // Lines() accepts CR, LF and CR LF: text pasted or dropped on Linux ends
    // its lines in LF, and cutting at CR alone would make one row of it.
    for (const std::string& line : URLIntake::Lines(text)) {
        for (const std::string& url : LineURLs(line)) {
            add(url);
            rt::yieldToLoop();
        }
        rt::yieldToLoop();
    }
}

FileRead ReadListFile(const std::string& path,
                      const std::function<void(const std::string&)>& line) {
    std::error_code ec;
    const std::filesystem::path file(path);
    if (!std::filesystem::is_regular_file(file, ec))
        return FileRead::Unopened;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    // Tested before the size, because a failed file_size returns the largest uintmax_t and would
    // pass for TooLarge.
    if (ec)
        return FileRead::Unopened;
    if (size > kMaxListFileBytes)
        return FileRead::TooLarge;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return FileRead::Unopened;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Cuts off the zero fill if the file shrank after it was measured; those bytes would otherwise
    // make it NotText.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    // What the file held when it was measured; bytes added since are left.
    if (bytes.find('\0') != std::string::npos)
        return FileRead::NotText;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = bytes.size();
        if (end - at <= kMaxLineBytes)
            line(bytes.substr(at, end - at));
        at = end;
        // Steps over one line end, taking CR LF as a pair. In "a\r\nb" at goes from 1 to 3, so no
        // empty line appears between "a" and "b"; "\n\n" does hand on empty lines.
        if (at < bytes.size() && bytes[at++] == '\r' && at < bytes.size() && bytes[at] == '\n')
            ++at;
        rt::yieldToLoop();
    }
    return FileRead::Read;
}

std::string FileRefusal(FileRead outcome) {
    switch (outcome) {
    case FileRead::TooLarge:
        return "ファイルが大きすぎるため読み込みませんでした";
    case FileRead::NotText:
        return "テキストファイルではないため読み込みませんでした";
    case FileRead::Read:
    case FileRead::Unopened:
        break;
    }
    return {};
}

} // namespace ScrapPad
