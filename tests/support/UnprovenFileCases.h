#pragma once
#include "support/HalfWayServer.h"
#include "support/OwnFileEndings.h"
#include "support/ScriptedServer.h"
#include "support/TestFiles.h"
#include "support/VersionedFile.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

// A file of the item's name that no note ties to it (the user's own, or one
// whose notes were lost) lies in the download folder under the continuing
// policy, while the server's file is the version it was taken from or
// another: the rows both download windows run, with either engine. The file
// is continued only once its last bytes prove to be the server's; otherwise
// it stays as it was and the download takes the numbered name.
namespace bm::test {

inline constexpr std::size_t kUnprovenSize = 200000;
inline constexpr std::size_t kUnprovenPart = 150000;

struct UnprovenFileRow {
    const char* name;
    // f.bin is version 1 whole (else its first kUnprovenPart bytes).
    bool whole;
    // The server's file now.
    int version;
    std::size_t size;
    // The file the item ends with: f.bin continued, or a numbered name with
    // f.bin as it was.
    const char* written;

    std::string userBytes() const {
        const std::string v1 = versionBytes(1, kUnprovenSize);
        return whole ? v1 : v1.substr(0, kUnprovenPart);
    }
    std::string body() const { return versionBytes(version, size); }
    ServerCase server() const {
        ServerCase c;
        c.respond = [v = version, n = size](const std::string& request) {
            const VersionedAnswer a = versionedFileAnswer(request, v, n);
            return std::vector<std::string>{a.head + a.body};
        };
        return c;
    }
};

inline void PrintTo(const UnprovenFileRow& row, std::ostream* os) {
    *os << row.name;
}

inline const UnprovenFileRow kUnprovenFileRows[] = {
    {"SameVersionIsContinued", false, 1, kUnprovenSize, "f.bin"},
    {"ChangedAtTheSameSizeTakesANumberedName", false, 2, kUnprovenSize, "f1.bin"},
    {"ChangedAtAnotherSizeTakesANumberedName", false, 2, kUnprovenSize + 70000, "f1.bin"},
    // The continue from its end would be answered 416, which says nothing of
    // its bytes.
    {"WholeChangedAtTheSameSizeTakesANumberedName", true, 2, kUnprovenSize, "f1.bin"},
};

// How every row ends: the item's file whole with its one "OK" line, the
// user's file as it was where it was not continued, nothing else; a file
// continued was fetched only from its last 64 KiB on.
inline void ExpectUnprovenEnding(const UnprovenFileRow& row, const std::string& folder,
                                 const std::string& history,
                                 const std::vector<std::string>& requests) {
    const std::string user = row.userBytes();
    const std::string body = row.body();
    const bool continued = std::string(row.written) == "f.bin";
    ExpectOwnFileEnding(folder, history,
                        {.userFileKept = !continued,
                         .userBytes = user,
                         .written = row.written,
                         .body = body,
                         .historyLines = 1});
    EXPECT_TRUE(AskedFrom(requests, user.size() - 64 * 1024))
        << "its last bytes were never asked for";
    // The first look at the file (a HEAD, or the socket's GET that reads
    // only the head) aside, a file continued is never fetched whole.
    if (continued) {
        for (std::size_t i = 1; i < requests.size(); ++i)
            EXPECT_NE(requests[i].find("\r\nRange: "), std::string::npos)
                << "fetched whole: " << requests[i];
    }
}

} // namespace bm::test
