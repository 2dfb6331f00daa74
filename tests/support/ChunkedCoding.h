#pragma once
#include "runtime/ChunkedDecoder.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace bm::test {

// `data` in the chunked transfer coding, in chunks of sizes that change from
// one to the next (some larger than the body pump's block), size lines in
// either letter case and some with an extension, then the last chunk and a
// trailer field.
inline std::string chunkedCoding(const std::string& data) {
    static const std::size_t kSizes[] = {7000, 1, 300000, 65536, 1300000, 12345};
    std::string coded;
    char line[48];
    for (std::size_t at = 0, i = 0; at < data.size(); ++i) {
        const std::size_t n = std::min(data.size() - at, kSizes[i % std::size(kSizes)]);
        std::snprintf(line, sizeof line, i % 2 ? "%zx;i=%zu\r\n" : "%zX\r\n", n, i);
        coded += line;
        coded.append(data, at, n);
        coded += "\r\n";
        at += n;
    }
    return coded + "0\r\nTrailer-Field: x\r\n\r\n";
}

// The data of the first `bytes` bytes of a chunked coding.
inline std::string chunkedDataIn(const std::string& coded, std::size_t bytes) {
    rt::ChunkedDecoder d;
    std::string data;
    d.Feed(std::string_view(coded).substr(0, bytes), data);
    return data;
}

// A chunked answer whose framing holds or does not: the rows the windows
// run through both engines, plain and over TLS.
struct ChunkedFraming {
    const char* name;
    // Head lines beside "Transfer-Encoding: chunked".
    const char* head;
    // What follows the last data chunk's data, in place of its CR LF and
    // the last chunk.
    const char* tail;
    // Whole: the item completes with the data. Otherwise the body is cut
    // ("Socket Error") and its file keeps the data that came.
    bool whole;
    // curl itself takes the framing for the body's end: a row of the socket
    // engine alone.
    bool socketOnly;
};

inline void PrintTo(const ChunkedFraming& f, std::ostream* os) {
    *os << f.name;
}

inline const ChunkedFraming kChunkedFramings[] = {
    // A Content-Length beside the chunks announces nothing.
    {"LengthBesideTheChunks", "Content-Length: 99\r\n", "\r\n0\r\n\r\n", true, false},
    // After a size's digits only blanks and an extension may come.
    {"LastChunkFollowedByAHexPrefix", "", "\r\n0x10\r\nAAAAAAAAAAAAAAAA\r\n0\r\n\r\n", false,
     false},
    {"LastChunkFollowedByLetters", "", "\r\n0zz\r\n\r\n", false, true},
    {"LastChunkWithAFraction", "", "\r\n0.5\r\n\r\n", false, true},
    // A chunk's data ends with CR LF.
    {"DataFollowedByOtherBytes", "", "XX0\r\n\r\n", false, false},
};

// Each framing row plain and over TLS (true), with the socket engine and,
// but for the rows of the socket engine alone, with curl (true).
using ChunkedFramingRun = std::tuple<ChunkedFraming, bool, bool>;
inline std::vector<ChunkedFramingRun> chunkedFramingRuns() {
    std::vector<ChunkedFramingRun> runs;
    for (const ChunkedFraming& f : kChunkedFramings)
        for (const bool tls : {false, true})
            for (const bool curl : {false, true})
                if (!curl || !f.socketOnly)
                    runs.emplace_back(f, tls, curl);
    return runs;
}

inline std::string chunkedFramingRunName(const ::testing::TestParamInfo<ChunkedFramingRun>& info) {
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Tls" : "Plain") +
           (std::get<2>(info.param) ? "Curl" : "Socket");
}

// The answer of a framing row: its head, `data` in chunks, then its tail.
inline std::string chunkedFramingAnswer(const ChunkedFraming& f, const std::string& data) {
    static constexpr std::string_view kEnd = "\r\n0\r\nTrailer-Field: x\r\n\r\n";
    const std::string coded = chunkedCoding(data);
    return "HTTP/1.1 200 OK\r\n" + std::string(f.head) + "Transfer-Encoding: chunked\r\n\r\n" +
           coded.substr(0, coded.size() - kEnd.size()) + f.tail;
}

} // namespace bm::test
