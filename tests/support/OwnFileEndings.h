#pragma once
#include "support/HalfWayServer.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// What both download windows' tables of an item's own file share: the
// server's answer cut or held half way, and what the folder and the history
// hold once the item has ended (AskedFrom, beside the half-way server, finds
// the request that continues a stopped part).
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

// Every name directly in `folder` (files and folders alike), sorted.
inline std::vector<std::string> EntriesIn(const std::string& folder) {
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        entries.push_back(e.path().filename().string());
    std::sort(entries.begin(), entries.end());
    return entries;
}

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
