#pragma once
// The file the download benchmarks serve: the tests' reproducible bytes,
// written in blocks so that a file of a gibibyte never stands in memory.
#include "support/NginxServer.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace bench {

inline bool writeServedFile(const std::string& path, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    constexpr std::size_t kBlock = 64u << 20;
    for (std::size_t at = 0; at < size && out; at += kBlock) {
        const std::string bytes = bm::test::testBytes(std::min(kBlock, size - at), 77, at);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return static_cast<bool>(out);
}

// The big file as "/big.bin" of a running nginx; says on stderr what failed.
inline bool serveBigFile(const bm::test::NginxServer& nginx, std::size_t size) {
    if (!nginx.ok()) {
        std::fprintf(stderr, "nginx: %s\n", nginx.error().c_str());
        return false;
    }
    const std::string served = nginx.root() + "/big.bin";
    if (!writeServedFile(served, size)) {
        std::fprintf(stderr, "cannot write %s\n", served.c_str());
        return false;
    }
    return true;
}

} // namespace bench
