#pragma once
#include <cstddef>
#include <string>

namespace bm::test {

// The answer of a server whose file comes in numbered versions, each with
// its own ETag ("v<version>"), Last-Modified and bytes (testBytes(size,
// 100 + version)), and that honours Range and If-Range as servers do: a
// range of the version it has now (or a range without If-Range) as 206, a
// range naming another version, or no range, as the whole file (200). A
// HEAD request gets the head of the whole file alone.
struct VersionedAnswer {
    std::string head;
    std::string body;
};
VersionedAnswer versionedFileAnswer(const std::string& request, int version, std::size_t size);

// The bytes of one version, as served.
std::string versionBytes(int version, std::size_t size);

} // namespace bm::test
