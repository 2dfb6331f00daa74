#pragma once
#include "runtime/ChunkedDecoder.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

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

} // namespace bm::test
