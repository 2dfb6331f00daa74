#pragma once
#include "support/EngineCases.h"
#include "support/ScriptedServer.h"
#include "support/TestFiles.h"

#include <string>

namespace bm::test {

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
    {"PastTheEndOfALongerFile",
     [](const std::string& body, long long from) {
         if (from < static_cast<long long>(body.size()))
             return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) +
                    "-19999/20000\r\nContent-Length: " +
                    std::to_string(body.size() - static_cast<std::size_t>(from)) + "\r\n\r\n" +
                    body.substr(static_cast<std::size_t>(from));
         return std::string("HTTP/1.1 416 Requested Range Not Satisfiable\r\n"
                            "Content-Range: bytes */20000\r\nContent-Length: 0\r\n\r\n");
     },
     [] { return testBytes(30000, kEngineCaseSeed + 1); }, false},
};

inline void PrintTo(const RefusedResume& r, std::ostream* os) {
    *os << r.name;
}

inline ServerCase RefusedResumeServer(const RefusedResume& r) {
    return EngineCaseRanges(r.name, kRefusedResumeSize, r.toRange);
}

} // namespace bm::test
