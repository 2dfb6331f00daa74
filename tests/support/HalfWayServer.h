#pragma once
#include "support/ScriptedServer.h"
#include "support/TestFiles.h"
#include "support/VersionedFile.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// The server of the same-name policy tests: a file of 100,000 bytes whose
// answers stop after 50,000 (the connection closed, or left silent), and
// what a folder holds afterwards.
namespace bm::test {

inline constexpr std::size_t kHalfWaySize = 100000;
inline constexpr long long kHalfWayCut = 50000;

inline std::string HalfWayBody() {
    return testBytes(kHalfWaySize, 23);
}

// Announces the whole file to every request, ranges or not, and closes after
// 50,000 bytes of it: no attempt ever completes.
inline ServerCase ClosesHalfWay() {
    ServerCase c;
    c.name = "closes half way";
    c.reply = {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", HalfWayBody()};
    c.cutBodyAfter = kHalfWayCut;
    return c;
}

// Serves ranges; an answer from the file's first byte stops after 50,000
// bytes (the connection closed, or left open and silent): the first attempt
// leaves a part, and a resume of it gets the rest whole.
inline ServerCase HalfWayThenTheRest(bool silent) {
    ServerCase c;
    c.name = "half way, then the rest";
    c.respond = [](const std::string& request) {
        VersionedAnswer a = rangedAnswer(request, HalfWayBody());
        const bool fromTheStart = a.head.starts_with("HTTP/1.1 200") ||
                                  a.head.find("Content-Range: bytes 0-") != std::string::npos;
        if (fromTheStart && a.body.size() > static_cast<std::size_t>(kHalfWayCut))
            a.body.resize(static_cast<std::size_t>(kHalfWayCut));
        return std::vector<std::string>{a.head, a.body};
    };
    c.keepOpen = silent;
    return c;
}

// The names of the files directly in `folder`, sorted.
inline std::vector<std::string> FileNamesIn(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.is_regular_file())
            out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The size of the largest file directly in `folder`.
inline std::uintmax_t LargestFileIn(const std::string& folder) {
    std::uintmax_t most = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.is_regular_file())
            most = std::max(most, e.file_size(ec));
    return most;
}

} // namespace bm::test
