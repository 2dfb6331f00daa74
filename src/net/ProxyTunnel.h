#pragma once
#include "net/ResponseHead.h"

#include <string>
#include <string_view>

namespace rt {
class SSLSocket;
}

// An https request through an HTTP proxy, as the page clients make it: a
// plain connection to the proxy, "CONNECT host:port", and once the proxy has
// answered 2xx, TLS over that same connection with the origin's certificate
// name checked. The request then goes out as to the origin, so nothing of it
// (target, cookies, credentials) crosses the proxy in the clear. Owns no
// socket; the client feeds it its socket's events while Active.
class ProxyTunnel {
public:
    // Before Connect: the socket will connect in the clear and later check the
    // certificate of originHost. `proxyLines` (header lines each ended by CR
    // LF: the proxy's credentials) go on the CONNECT, read by the proxy alone.
    void Prepare(rt::SSLSocket& socket, const std::string& originHost, int originPort,
                 const std::string& proxyLines = {});
    // Back to no tunnel (every new connection starts here).
    void Reset();
    bool Active() const { return step_ != Step::None; }
    // True while the proxy's answer to CONNECT is awaited: the client's reads
    // go to OnData.
    bool AwaitingAnswer() const { return step_ == Step::Requested; }
    // True while the tunnel is not yet usable (connecting, CONNECT written,
    // TLS handshake).
    bool SettingUp() const { return step_ != Step::None && step_ != Step::Open; }

    // The socket's Connected event: true when it belonged to the set-up (the
    // CONNECT request was written) and the client must wait; false when the
    // connection is ready for the client's request.
    bool OnConnected(rt::SSLSocket& socket);

    enum class Answer { NeedMore, Open, NotHTTP, Refused };
    // Bytes of the proxy's answer. Open: the handshake has started and
    // Connected follows once it succeeded. Refused: Status() holds the
    // proxy's status.
    Answer OnData(rt::SSLSocket& socket, std::string_view bytes);
    int Status() const { return head_.Status(); }

private:
    enum class Step { None, Connecting, Requested, Handshake, Open };
    Step step_ = Step::None;
    std::string authority_;
    std::string proxyLines_;
    ResponseHead head_;
};
