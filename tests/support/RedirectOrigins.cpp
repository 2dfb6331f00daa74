/*
 * Builds the scripted answers and the server pairs that redirect tests run on. For turns a kind of
 * hop into a start URL, a target URL and the two servers behind them; Follow then queues a
 * redirect on the first and a one-byte file on the second, starts the client and copies out the
 * request each server received. RangedFile computes its answer from the request itself, using
 * HeaderOf to read the Range.
 */
#include "support/RedirectOrigins.h"

#include "support/Spin.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <vector>

namespace bm::test {

std::string HeaderOf(const std::string& request, const std::string& name) {
    // The leading CRLF ties the match to the start of a header line, so "Range" is not found
    // inside another header's name. Case and the single space after the colon must match exactly.
    const std::size_t at = request.find("\r\n" + name + ": ");
    if (at == std::string::npos)
        return {};
    // The 4 covers the CRLF before the name and the ": " after it: a match at 20 for "Range" gives
    // a value starting at 29.
    const std::size_t start = at + name.size() + 4;
    return request.substr(start, request.find("\r\n", start) - start);
}

ServerCase RedirectTo(const std::string& target) {
    ServerCase c;
    c.name = "redirect to " + target;
    c.reply = {"HTTP/1.1 302 Found\r\nLocation: " + target + "\r\nContent-Length: 0\r\n\r\n"};
    return c;
}

ServerCase RangedFile(std::size_t size, std::uint64_t seed) {
    ServerCase c;
    c.name = "ranged file";
    c.respond = [size, seed](const std::string& request) -> std::vector<std::string> {
        const bool head = request.starts_with("HEAD ");
        const std::string range = HeaderOf(request, "Range");
        if (range.starts_with("bytes=")) {
            // stoull stops at the dash, so "bytes=100-199" gives 100 here.
            const std::size_t first = std::stoull(range.substr(6));
            const std::string to = range.substr(range.find('-') + 1);
            // An open end means up to the last byte, and an end past the file is clamped: with
            // size 1000, "bytes=900-" and "bytes=900-5000" both give last 999 and n 100.
            const std::size_t last =
                to.empty() ? size - 1 : std::min<std::size_t>(std::stoull(to), size - 1);
            const std::size_t n = last - first + 1;
            return {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " +
                    std::to_string(first) + "-" + std::to_string(last) + "/" +
                    std::to_string(size) + "\r\nContent-Length: " + std::to_string(n) + "\r\n\r\n" +
                    (head ? "" : testBytes(n, seed, first))};
        }
        return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" +
                (head ? "" : testBytes(size, seed))};
    };
    return c;
}

RedirectOrigins::Route RedirectOrigins::For(Hop hop, const std::string& from,
                                            const std::string& to) {
    const std::string p = std::to_string(plain.port());
    // The same-origin route is the base; each other hop replaces just the server or URL that
    // differs.
    Route r{&plain, &plain, "http://127.0.0.1:" + p + from, "http://127.0.0.1:" + p + to};
    switch (hop) {
    case Hop::SameOrigin:
        break;
    case Hop::OtherPort:
        r.b = &other;
        r.target = "http://127.0.0.1:" + std::to_string(other.port()) + to;
        break;
    case Hop::OtherHostName:
        r.target = "http://localhost:" + p + to;
        break;
    case Hop::HttpsToHttp:
        r.a = &secure;
        r.start = "https://127.0.0.1:" + std::to_string(secure.port()) + from;
        break;
    }
    return r;
}

bool RedirectOrigins::Follow(
    const Route& route, const std::function<std::shared_ptr<void>(const std::string& url)>& start,
    Followed& out) {
    // Both answers are queued before the client starts, because a connection that finds no case is
    // reported as a test failure. On a same-origin route both go into one queue, so the redirect
    // has to be first.
    route.a->enqueue(RedirectTo(route.target));
    ServerCase file;
    file.name = "file";
    file.reply = {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx"};
    route.b->enqueue(file);
    out.client = start(route.start);
    // With one server for both ends, its request 0 is the redirected one and request 1 the
    // follow-up. The indexes count from the server's first recorded request, so the route's
    // servers must have no earlier ones.
    const std::size_t bIndex = route.a == route.b ? 1 : 0;
    if (!spinUntil([&] { return route.b->requests().size() > bIndex; }, 20000))
        return false;
    out.first = route.a->requests()[0];
    out.second = route.b->requests()[bIndex];
    return true;
}

} // namespace bm::test
