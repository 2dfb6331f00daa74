#pragma once
#include <atomic>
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

// `body` as a server that honours Range serves it to `request`: its head
// alone for HEAD, the part a "Range: bytes=a-b" (or "a-") names as 206 (416
// for a range past the end), else the whole as 200; `headers` (lines ended by
// CR LF) go into the head.
VersionedAnswer rangedAnswer(const std::string& request, const std::string& body,
                             const std::string& headers = "");

// The bytes of one version, as served.
std::string versionBytes(int version, std::size_t size);

// The answer of a server whose file changes between the first look and the
// range request that continues it (a file replaced in between, or a load
// balancer with two versions behind it): version 1 to a request without a
// range or with one for the first bytes short of the file's end (a split's
// first segment), version 2 to any other range (a continue, and the overlap
// before it, from the first byte too). When `honoursIfRange` is false, the server sends the part of
// version 2 whatever version If-Range names. Given `replaced`, the file stays replaced: once
// version 2 has been served, every later request is answered with it.
VersionedAnswer switchingFileAnswer(const std::string& request, std::size_t size,
                                    bool honoursIfRange, std::atomic<bool>* replaced = nullptr);

} // namespace bm::test
