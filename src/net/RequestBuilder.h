#pragma once
#include <array>
#include <string>
#include <vector>

// The HTTP request of the program's socket clients, built whole in memory and
// written with one Write: one request per connection, and the server asked to
// close the connection after its answer. The lines stand in this order, each
// ended by CR LF, a line whose condition fails left out:
//
//   request line              GET|POST <target> HTTP/1.0|HTTP/1.1
//   Range: bytes=<n>-         a resumed request (always GET, HTTP/1.1), and
//   If-Range: <validator>     when the resumed request names a version, or
//   Range: bytes=0-           a fresh HTTP/1.1 request asking from byte 0
//   Connection: Close         every HTTP/1.1 request
//   Host: <host[:port]>
//   User-Agent: ...           header slot 0
//   slot 3, or Accept-Language: ja,en-us when the slots are not in force
//   slots 2, 4, 5, 6, 7       custom header lines as stored (a
//                             Proxy-Authorization line only to a proxy)
//   Referer: ...              header slot 1
//   Cookie: a=1; b=2;         each pair followed by "; "
//   Authorization: Basic ...  in place of a custom slot's Authorization line
//   Content-Type: application/x-www-form-urlencoded, Content-Length: <n>
//   (blank line), then the form body
//
// Every header value from outside (user agent, referer, cookies, the custom
// slots, the host, the target) is written without CR, LF or NUL, so no value
// can end its line early and add lines of its own; only the free-text slot 7
// may hold several lines, joined by CR LF without blank ones. A custom slot
// that is empty after that adds no line (an empty line would end the head).
class RequestBuilder {
public:
    // The request target as it goes on the request line (already encoded).
    std::string Target;
    // Resume form: GET, HTTP/1.1, "Range: bytes=<ResumeFrom>-" (ResumeFrom
    // as plain decimal digits), whatever Http11 and FormBody hold.
    bool Resume = false;
    double ResumeFrom = 0;
    // Not empty on a resumed request: "If-Range: <IfRange>" after the Range
    // line, so a server whose file has changed since sends it whole.
    std::string IfRange;
    bool Http11 = false;
    // On a fresh HTTP/1.1 request: "Range: bytes=0-".
    bool ZeroRange = false;
    // The value of the Host line.
    std::string Host;
    // Empty: no User-Agent line.
    std::string UserAgent;
    // The eight header slots; when CustomHeaderCheck is off only the user
    // agent, the fixed Accept-Language line and the referer are sent. The
    // texts of slots 0 and 1 are never sent: their switches decide whether
    // UserAgent and Referer are.
    bool CustomHeaderCheck = false;
    std::array<std::string, 8> CustomHeader{};
    std::array<bool, 8> CustomHeaderUse{};
    // Off for a request to another origin than the one its fetch began at:
    // the slots' Authorization, Proxy-Authorization and Cookie lines are left
    // out (myglobal::CarriesCredentials), their other lines stay; a request
    // the proxy reads keeps the proxy's line (Path).
    bool CustomCredentials = true;
    // Where the request goes. The slots' Proxy-Authorization lines hold the
    // credentials of the proxy: they go with a request the proxy reads
    // (Proxy, whatever origin it is for) and never into a tunnel, where the
    // origin would read them (a tunnel's CONNECT carries them, ProxyLines).
    // A request without any proxy (Origin) leaves them out.
    enum class Via { Origin, Proxy, Tunnel };
    Via Path = Via::Origin;
    // Empty: no Referer line.
    std::string Referer;
    // The cookie pairs of the Cookie line, in order; none: no line.
    std::vector<std::string> Cookies;
    // Basic authorisation: sent when AuthorizationPass is not empty and
    // AuthorizationOption is 1 (every request) or 0 with AfterChallenge (only
    // the request that answers a 401); any other option never.
    int AuthorizationOption = -1;
    bool AfterChallenge = false;
    std::string AuthorizationID;
    std::string AuthorizationPass;
    // Not empty: a POST with this body (already form-encoded).
    std::string FormBody;

    // The slots' Proxy-Authorization lines in force, each ended by CR LF
    // ("" for none): what the CONNECT of a tunnel carries.
    std::string ProxyLines() const;
    // Whether the Authorization line goes with this request.
    bool SendsAuthorization() const;
    std::string Build() const;
};
