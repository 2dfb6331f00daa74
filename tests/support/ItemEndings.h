#pragma once
#include "support/EngineCases.h"
#include "support/ScriptedServer.h"
#include "support/TestFiles.h"

#include <cstddef>
#include <string>
#include <vector>

// How download items end badly, as rows that both windows and the built
// program are tried with, and the history line each item leaves.
namespace bm::test {

// The fields of the one history line (time, result, file name, URL, size)
// that names `url`; empty when there is none, and with a note appended when
// there are several.
inline std::vector<std::string> HistoryLineOf(const std::string& history, const std::string& url) {
    std::vector<std::string> found;
    std::size_t lines = 0;
    std::size_t at = 0;
    while (at < history.size()) {
        std::size_t end = history.find('\n', at);
        if (end == std::string::npos)
            end = history.size();
        std::vector<std::string> fields;
        std::size_t from = at;
        while (true) {
            const std::size_t tab = history.find('\t', from);
            if (tab == std::string::npos || tab > end) {
                fields.push_back(history.substr(from, end - from));
                break;
            }
            fields.push_back(history.substr(from, tab - from));
            from = tab + 1;
        }
        if (fields.size() >= 4 && fields[3] == url) {
            found = fields;
            ++lines;
        }
        at = end + 1;
    }
    if (lines > 1)
        found.push_back("(" + std::to_string(lines) + " lines)");
    return found;
}

// A server that never ends an answer well: it never answers, falls silent in
// the middle of the body, closes or resets the connection. The item ends
// within its time-out with a history line that names the cause.
struct BadAnswer {
    const char* name;
    ServerCase answer;
    // The cause the history names when both engines name the same one.
    const char* cause;
};

inline const std::vector<BadAnswer>& BadAnswers() {
    static const std::vector<BadAnswer> rows = {
        {"Silent", {.name = "silent", .idle = true}, "タイムアウト"},
        {"SilentAfterHalfTheBody",
         {.name = "silent after half the body",
          .reply = {"HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n" + std::string(20000, 'h')},
          .cutBodyAfter = 10000,
          .silentAfterCut = true},
         "タイムアウト"},
        {"ClosedWithoutAByte", {.name = "closed", .closeWithoutAnswer = true}, nullptr},
        {"Reset", {.name = "reset", .resetWithoutAnswer = true}, nullptr},
        // Only an orderly close ends a body without a length.
        {"ResetPartWayWithoutALength",
         {.name = "reset part way without a length",
          .reply = {"HTTP/1.0 200 OK\r\n\r\n" + std::string(400000, 'r')},
          .cutBodyAfter = 150000,
          .resetAfterCut = true},
         "Socket Error"},
    };
    return rows;
}

inline void PrintTo(const BadAnswer& b, std::ostream* os) {
    *os << b.name;
}

// A file of 20000 bytes whose server does not grant a resume: the download
// folder holds part of it (or a longer file of that name) under the first
// same-name policy, and the server answers the range request wrongly. The
// windows end such an item with the server's whole file, or with an error
// that leaves the file on disk as it was: never "complete" with the old part.
struct RefusedResume {
    const char* name;
    // Answers a range request from byte `from`: head and bytes, given the
    // whole body.
    std::string (*toRange)(const std::string& body, long long from);
    // The file on disk before the item starts.
    std::string (*existing)();
    // The item ends with the whole file; else with an error.
    bool whole;
};

inline constexpr std::size_t kRefusedResumeSize = 20000;

inline std::string RefusedResumeBody() {
    return testBytes(kRefusedResumeSize, kEngineCaseSeed);
}

// A server that honours Range: the part from `from`, or 416 and the file's
// length for a range past its end.
inline std::string RangeOrPastTheEnd(const std::string& body, long long from) {
    if (from < static_cast<long long>(body.size()))
        return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) +
               "-19999/20000\r\nContent-Length: " +
               std::to_string(body.size() - static_cast<std::size_t>(from)) + "\r\n\r\n" +
               body.substr(static_cast<std::size_t>(from));
    return "HTTP/1.1 416 Requested Range Not Satisfiable\r\n"
           "Content-Range: bytes */20000\r\nContent-Length: 0\r\n\r\n";
}

inline const RefusedResume kRefusedResumes[] = {
    {"AnsweredWhole",
     [](const std::string& body, long long) {
         return "HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n" + body;
     },
     [] { return testBytes(5000, kEngineCaseSeed); }, true},
    {"AnsweredFromTheFirstByte",
     [](const std::string& body, long long) {
         return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-19999/20000\r\n"
                "Content-Length: 20000\r\n\r\n" +
                body;
     },
     [] { return testBytes(5000, kEngineCaseSeed); }, true},
    {"AnsweredWithoutContentRange",
     [](const std::string& body, long long) {
         return "HTTP/1.1 206 Partial Content\r\nContent-Length: 20000\r\n\r\n" + body;
     },
     [] { return testBytes(5000, kEngineCaseSeed); }, false},
    {"AnsweredFromAnotherByte",
     [](const std::string& body, long long) {
         return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1000-19999/20000\r\n"
                "Content-Length: 19000\r\n\r\n" +
                body.substr(1000);
     },
     [] { return testBytes(5000, kEngineCaseSeed); }, false},
    // Longer by more than the 64 KiB a continue that nothing vouches for
    // asks for again: even that range lies past the server's end.
    {"PastTheEndOfALongerFile", RangeOrPastTheEnd,
     [] { return testBytes(30000 + 64 * 1024, kEngineCaseSeed + 1); }, false},
    // The file is already whole: the resume is answered 416 with its own
    // length, and the item is complete without a transfer.
    {"AlreadyWhole", RangeOrPastTheEnd, RefusedResumeBody, true},
};

inline void PrintTo(const RefusedResume& r, std::ostream* os) {
    *os << r.name;
}

// Where the server's whole file lies once a refused resume's item is
// complete: under the name its history line (`line`) names, `name` itself
// only where the file there was continued (its bytes `before` the first of
// the whole file's). The file there is the user's (no note names the item),
// never written over: a whole answer leaves it as it was, beside the
// numbered name.
inline void ExpectRefusedResumeWhole(const std::string& folder, const std::string& name,
                                     const std::vector<std::string>& line,
                                     const std::string& before) {
    ASSERT_GE(line.size(), 3u);
    const std::string whole = RefusedResumeBody();
    EXPECT_TRUE(readFileBytes(folder + "/" + line[2]) == whole)
        << line[2] << " is not the server's whole file";
    if (line[2] == name) {
        EXPECT_TRUE(whole.starts_with(before)) << name << ", of other bytes, was written over";
    } else {
        EXPECT_TRUE(readFileBytes(folder + "/" + name) == before) << name << " was written";
    }
}

inline ServerCase RefusedResumeServer(const RefusedResume& r) {
    return EngineCaseRanges(r.name, kRefusedResumeSize, r.toRange);
}

} // namespace bm::test
