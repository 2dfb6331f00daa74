#pragma once
#include "support/ScriptedServer.h"
#include "support/TestCertificates.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace bm::test {

// The header set of the redirect tests: its free-text slot holds each kind of
// line that carries credentials and one line that does not. The lines for
// the server go to the origin the item began at alone; the proxy's line goes
// to no server, and without a proxy nowhere.
inline const std::string kCredentialFreeText =
    "Authorization: Bearer TOKEN7\r\nCookie: hc=HDRCOOKIE\r\n"
    "Proxy-Authorization: Basic UFJPWFk=\r\nX-Trace: seven";
inline const char* const kSetCredentialLines[] = {"Authorization: Bearer TOKEN7",
                                                  "Cookie: hc=HDRCOOKIE"};
inline const char* const kSetProxyLine = "Proxy-Authorization: Basic UFJPWFk=";
inline const char* const kSetOtherLine = "X-Trace: seven";

// Whether the request's head holds `line` as a line of its own.
inline bool Carries(const std::string& request, const std::string& line) {
    return request.find("\r\n" + line + "\r\n") != std::string::npos;
}

// The value of the request's header `name` (as written), "" for none.
std::string HeaderOf(const std::string& request, const std::string& name);

// A 302 answer that leads to `target`.
ServerCase RedirectTo(const std::string& target);

// A file of `size` bytes (testBytes with `seed`) that answers a Range with
// its part (206), as a server that can be split does, and HEAD with its
// length.
ServerCase RangedFile(std::size_t size, std::uint64_t seed);

// Where a redirect leads from server A: to A itself, to another port, to the
// name localhost for A's address, or from https to http.
enum class Hop { SameOrigin, OtherPort, OtherHostName, HttpsToHttp };

// The three servers of a redirect test on 127.0.0.1: a plain one, a second
// plain one on another port and a TLS one with the test certificate.
class RedirectOrigins {
public:
    explicit RedirectOrigins(const TestCertificates& certs)
        : secure(certs.serverPem(), certs.serverKey()) {}
    bool ok() const { return plain.port() != 0 && other.port() != 0 && secure.port() != 0; }

    // An item starting at `from` on A, redirected to `to` on B.
    struct Route {
        ScriptedServer* a;
        ScriptedServer* b;
        std::string start;
        std::string target;
    };
    Route For(Hop hop, const std::string& from, const std::string& to);

    // One redirect followed: the client, the request A was sent and the one
    // B was sent after the redirect.
    struct Followed {
        std::shared_ptr<void> client;
        std::string first;
        std::string second;
    };
    // A answers the route's start with a redirect to its target and B with a
    // one-byte file; `start` starts the client at the start URL. False when
    // B is not asked within the bound.
    static bool Follow(const Route& route,
                       const std::function<std::shared_ptr<void>(const std::string& url)>& start,
                       Followed& out);

    ScriptedServer plain;
    ScriptedServer other;
    ScriptedServer secure;
};

} // namespace bm::test
