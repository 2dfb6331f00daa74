#pragma once
#include "net/FileNotes.h"
#include "support/HalfWayServer.h"
#include "support/NotesStoreFiles.h"
#include "support/ScriptedServer.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// What the tests of an item's own file share, in both download windows and
// the program itself: the server's answer cut or held half way, two files of
// one name, and what the folder and the history hold once the item has
// ended (AskedFrom, beside the half-way server, finds the request that
// continues a stopped part).
namespace bm::test {

// `answer` (head and body, in parts) as a row's server sends it: cut half
// way through its body when `cutHalfWay`, else, given `heldAfter`, its head
// and the body's first `heldAfter` bytes apart from the rest (which the
// server holds back while the test wants); otherwise as it is.
inline std::vector<std::string> CutOrHeld(const std::vector<std::string>& answer, bool cutHalfWay,
                                          std::size_t heldAfter) {
    std::string all;
    for (const std::string& part : answer)
        all += part;
    const std::size_t bodyAt = all.find("\r\n\r\n") + 4;
    if (cutHalfWay)
        return {all.substr(0, bodyAt + (all.size() - bodyAt) / 2)};
    if (heldAfter > 0 && all.size() > bodyAt + heldAfter)
        return {all.substr(0, bodyAt + heldAfter), all.substr(bodyAt + heldAfter)};
    return answer;
}

// Every name directly in `folder` (files and folders alike), sorted; none
// when it cannot be read.
inline std::vector<std::string> EntriesIn(const std::string& folder) {
    std::vector<std::string> entries;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (!IsNotesStoreName(e.path().filename().string()))
            entries.push_back(e.path().filename().string());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Two different files of one size behind URLs whose names are the same
// (/a/f.bin and /b/f.bin), for two items that decide their file while the
// other writes. A look at the head is answered with the head alone.
struct SameNamePair {
    explicit SameNamePair(std::size_t size)
        : first(testBytes(size, 41)), second(testBytes(size, 42)),
          head("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) +
               "\r\nContent-Type: application/octet-stream\r\n\r\n") {}

    // The first file: its head and the first half of its body, then the
    // rest, held back while `holdRest` says so.
    ServerCase First(std::function<bool()> holdRest) const {
        ServerCase c;
        c.respond = [head = head, body = first](const std::string& request) {
            if (request.starts_with("HEAD "))
                return std::vector<std::string>{head};
            return std::vector<std::string>{head + body.substr(0, body.size() / 2),
                                            body.substr(body.size() / 2)};
        };
        c.holdRestWhile = std::move(holdRest);
        return c;
    }
    // The second file, whole, its answer held back while `hold` says so.
    ServerCase Second(std::function<bool(const std::string&)> hold) const {
        ServerCase c;
        c.respond = [head = head, body = second](const std::string& request) {
            return std::vector<std::string>{request.starts_with("HEAD ") ? head : head + body};
        };
        c.holdWhile = std::move(hold);
        return c;
    }

    const std::string first;
    const std::string second;
    const std::string head;
};

// How a row of an own-file table ends.
struct OwnFileEnding {
    // The user's file, f.bin, is left holding `userBytes`.
    bool userFileKept;
    const std::string& userBytes;
    // The file the item ends with, holding `body`; "" when it is skipped,
    // which leaves no history line.
    const char* written;
    const std::string& body;
    // The history's lines when the item is written, and how the first one
    // begins where that is given.
    std::ptrdiff_t historyLines = 1;
    const char* firstLineBegins = nullptr;
};

// Checks the folder and the history after a row: the user's file as it was
// where the row keeps it, the item's whole file and its "OK" line naming it,
// or no line at all when skipped, and nothing else in the folder.
inline void ExpectOwnFileEnding(const std::string& folder, const std::string& history,
                                const OwnFileEnding& end) {
    std::vector<std::string> expected;
    if (end.userFileKept) {
        EXPECT_TRUE(readFileBytes(folder + "/f.bin") == end.userBytes)
            << "the user's file was changed";
        expected.push_back("f.bin");
    }
    if (*end.written) {
        EXPECT_TRUE(readFileBytes(folder + "/" + end.written) == end.body)
            << end.written << " is not the file whole";
        EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), end.historyLines) << history;
        if (end.firstLineBegins) {
            EXPECT_TRUE(history.starts_with(end.firstLineBegins)) << history;
        }
        EXPECT_NE(history.find("\tOK\t" + std::string(end.written) + "\t"), std::string::npos)
            << history;
        expected.push_back(end.written);
    } else {
        // Skipped as the user chose: nothing is logged for it.
        EXPECT_EQ(history, "");
    }
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(EntriesIn(folder), expected);
}

} // namespace bm::test
