#pragma once
#include "net/FileNotes.h"
#include "support/NotesStoreFiles.h"
#include "support/ScriptedServer.h"
#include "support/TestFiles.h"
#include "support/VersionedFile.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The server of the same-name policy tests: a file of 200,000 bytes whose
// answers stop after 100,000 (the connection closed, or left silent), and
// what a folder holds afterwards. The part a stop leaves is longer than the
// overlap a continue compares (64 KiB), so that a continue never asks from
// the first byte again.
namespace bm::test {

inline constexpr std::size_t kHalfWaySize = 200000;
inline constexpr long long kHalfWayCut = 100000;

inline std::string HalfWayBody() {
    return testBytes(kHalfWaySize, 23);
}

// Announces the whole file to every request, ranges or not, and closes after
// half of it: no attempt ever completes.
inline ServerCase ClosesHalfWay() {
    ServerCase c;
    c.name = "closes half way";
    c.reply = {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kHalfWaySize) + "\r\n\r\n",
               HalfWayBody()};
    c.cutBodyAfter = kHalfWayCut;
    return c;
}

// Serves `answer(request)`; while `*cut` holds, an answer from the file's
// first byte (a whole one, or a range from byte 0) stops after half the file's bytes
// of its body, and the connection stays open and silent: a download stopped
// there leaves a part. Every answer is whole once `*cut` is cleared.
inline ServerCase HalfWayWhile(std::shared_ptr<std::atomic<bool>> cut,
                               std::function<VersionedAnswer(const std::string&)> answer) {
    ServerCase c;
    c.respond = [cut, answer](const std::string& request) {
        VersionedAnswer a = answer(request);
        const bool fromTheStart = a.head.starts_with("HTTP/1.1 200") ||
                                  a.head.find("Content-Range: bytes 0-") != std::string::npos;
        if (*cut && fromTheStart && !request.starts_with("HEAD ") &&
            a.body.size() > static_cast<std::size_t>(kHalfWayCut))
            a.body.resize(static_cast<std::size_t>(kHalfWayCut));
        return std::vector<std::string>{a.head, a.body};
    };
    c.keepOpen = true;
    return c;
}

// Serves ranges; an answer from the file's first byte stops half way
// (the connection closed, or left open and silent): the first attempt
// leaves a part, and a resume of it gets the rest whole.
inline ServerCase HalfWayThenTheRest(bool silent) {
    ServerCase c =
        HalfWayWhile(std::make_shared<std::atomic<bool>>(true), [](const std::string& request) {
            return rangedAnswer(request, HalfWayBody());
        });
    c.name = "half way, then the rest";
    c.keepOpen = silent;
    return c;
}

// The names of the files directly in `folder`, sorted; the program's notes
// store (where the folder keeps no attributes) is none of them.
inline std::vector<std::string> FileNamesIn(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (!IsNotesStoreName(e.path().filename().string()) && e.is_regular_file(ec))
            out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The size of the part that a download of `name` into `folder`, written
// aside, holds: the file there other than `name`, or, split, the first
// segment in the segments' folder "~name"; 0 while there is none.
inline std::uintmax_t PartBeside(const std::string& folder, const std::string& name,
                                 bool split = false) {
    const std::string partFolder = split ? folder + "/~" + name : folder;
    std::uintmax_t size = 0;
    std::error_code ec;
    for (const std::string& entry : FileNamesIn(partFolder))
        if (entry != name && (!split || entry == "segment0"))
            size = std::filesystem::file_size(partFolder + "/" + entry, ec);
    return size;
}

// Whether one of `requests` asks for the file from byte `from` on.
inline bool AskedFrom(const std::vector<std::string>& requests, std::uintmax_t from) {
    const std::string range = "\r\nRange: bytes=" + std::to_string(from) + "-";
    return std::any_of(requests.begin(), requests.end(),
                       [&](const std::string& r) { return r.find(range) != std::string::npos; });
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
