/*
 * Builds HTTP answers as head and body strings, with no socket, so a test server can imitate a
 * file that changes. The switching answer picks version 1 or 2 from the request's range, the
 * versioned answer settles If-Range against that version's ETag, and the ranged answer cuts the
 * bytes and writes the status. Apart from the caller's optional flag, nothing is kept between
 * calls.
 */
#include "support/VersionedFile.h"

#include "support/TestFiles.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace bm::test {

std::string versionBytes(int version, std::size_t size) {
    return testBytes(size, 100 + static_cast<std::uint64_t>(version));
}

namespace {

std::string headerOf(const std::string& request, const std::string& name) {
    // The leading CR LF keeps "Range" from matching inside "If-Range"; the match is
    // case-sensitive, and an absent header gives an empty string.
    const std::size_t at = request.find("\r\n" + name + ": ");
    if (at == std::string::npos)
        return std::string();
    const std::size_t from = at + 4 + name.size();
    return request.substr(from, request.find("\r\n", from) - from);
}

} // namespace

VersionedAnswer rangedAnswer(const std::string& request, const std::string& body,
                             const std::string& headers) {
    const std::size_t size = body.size();
    const std::string range = headerOf(request, "Range");
    std::string head = "HTTP/1.1 200 OK\r\n";
    std::string sent = body;
    if (range.starts_with("bytes=")) {
        const std::size_t dash = range.find('-');
        const std::size_t first = std::stoull(range.substr(6, dash - 6));
        // Checked before size - 1 is used below, which would wrap around for an empty body.
        if (first >= size) {
            // A range past the end: nothing of the file, and its length.
            head = "HTTP/1.1 416 Requested Range Not Satisfiable\r\nContent-Range: bytes */" +
                   std::to_string(size) + "\r\nContent-Length: 0\r\n" + headers + "\r\n";
            return {head, {}};
        }
        // The end is inclusive and cut to the body: with 10 bytes, "bytes=4-" and "bytes=4-99"
        // both give 4-9, six bytes.
        const std::size_t last =
            dash + 1 < range.size()
                ? std::min<std::size_t>(size - 1, std::stoull(range.substr(dash + 1)))
                : size - 1;
        sent = body.substr(first, last - first + 1);
        head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(first) +
               "-" + std::to_string(last) + "/" + std::to_string(size) + "\r\n";
    }
    head += "Content-Length: " + std::to_string(sent.size()) + "\r\n" + headers + "\r\n";
    // Content-Length is already written, so HEAD reports the length of the body it leaves out.
    if (request.starts_with("HEAD "))
        return {head, {}};
    return {head, sent};
}

VersionedAnswer versionedFileAnswer(const std::string& request, int version, std::size_t size) {
    const std::string etag = "\"v" + std::to_string(version) + "\"";
    const std::string common = "ETag: " + etag + "\r\nLast-Modified: Thu, 17 Dec 2026 09:" +
                               std::to_string(10 + version % 50) +
                               ":00 GMT\r\nDate: Thu, 17 Dec 2026 10:00:00 GMT\r\n";
    const std::string body = versionBytes(version, size);
    const std::string ifRange = headerOf(request, "If-Range");
    if (!ifRange.empty() && ifRange != etag) {
        // A range of another version than the one named: the whole file.
        std::string plain = request;
        // Erases from the CR LF before the header up to the one ending it, which then separates
        // the neighbouring lines; searching from at + 2 skips the first.
        const std::size_t at = plain.find("\r\nRange: ");
        if (at != std::string::npos)
            plain.erase(at, plain.find("\r\n", at + 2) - at);
        return rangedAnswer(plain, body, common);
    }
    return rangedAnswer(request, body, common);
}

VersionedAnswer switchingFileAnswer(const std::string& request, std::size_t size,
                                    bool honoursIfRange, std::atomic<bool>* replaced) {
    // The prefix is 15 characters long, so the range's numbers start at range + 15. With size
    // 1000, "0-499" is a first segment, while "0-999" and "0-" count as later.
    const std::size_t range = request.find("\r\nRange: bytes=");
    // A request for the file's first bytes with an end short of the file's
    // last byte (segment 0 of a split) comes with the first look; any other
    // range (a continue, and its overlap, from byte 0 too, the whole file's
    // as well) comes later.
    const bool firstSegment = range != std::string::npos &&
                              request.compare(range + 15, 2, "0-") == 0 &&
                              range + 17 < request.size() &&
                              std::isdigit(static_cast<unsigned char>(request[range + 17])) &&
                              std::stoull(request.substr(range + 17)) + 1 < size;
    const bool later = range != std::string::npos && !firstSegment;
    std::string asked = request;
    // Without If-Range, the versioned answer has no ETag to compare and serves the range as 206.
    if (!honoursIfRange) {
        if (const std::size_t at = asked.find("\r\nIf-Range: "); at != std::string::npos)
            asked.erase(at, asked.find("\r\n", at + 2) - at);
    }
    // A null flag leaves each request judged by its range alone.
    const bool second = later || (replaced && *replaced);
    if (second && replaced)
        *replaced = true;
    return versionedFileAnswer(asked, second ? 2 : 1, size);
}

} // namespace bm::test
