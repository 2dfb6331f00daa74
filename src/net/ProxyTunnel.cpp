/*
 * Takes a client's https request through an HTTP proxy: CONNECT goes out in the clear, then TLS
 * starts on the same connection. Prepare must run before the socket connects. OnConnected is then
 * due twice, first to send CONNECT and later to mark the tunnel open, with OnData reading the
 * proxy's answer in between; step_ tells them apart.
 */
#include "net/ProxyTunnel.h"

#include "common/HeaderValue.h"
#include "common/URIed.h"
#include "runtime/SSLSocket.h"

void ProxyTunnel::Prepare(rt::SSLSocket& socket, const std::string& originHost, int originPort,
                          const std::string& proxyLines) {
    head_.Reset();
    proxyLines_ = proxyLines;
    // Goes raw into the request line and Host, where a line break would start a new header;
    // "example.com" and 443 give "example.com:443".
    authority_ =
        myglobal::StripHeaderBreaks(URIed::AceHost(originHost)) + ":" + std::to_string(originPort);
    socket.SetSecure(false);
    socket.VerifyHost = originHost;
    socket.VerifyPort = originPort;
    step_ = Step::Connecting;
}

void ProxyTunnel::Reset() {
    step_ = Step::None;
    authority_.clear();
    proxyLines_.clear();
    head_.Reset();
}

bool ProxyTunnel::OnConnected(rt::SSLSocket& socket) {
    switch (step_) {
    case Step::Connecting:
        step_ = Step::Requested;
        // proxyLines_ brings its own line ends, so the last CR LF is the blank line ending the
        // head, also when it is empty.
        socket.Write("CONNECT " + authority_ + " HTTP/1.1\r\nHost: " + authority_ + "\r\n" +
                     proxyLines_ + "\r\n");
        return true;
    case Step::Handshake:
        step_ = Step::Open;
        return false;
    default:
        return false;
    }
}

ProxyTunnel::Answer ProxyTunnel::OnData(rt::SSLSocket& socket, std::string_view bytes) {
    switch (head_.Feed(bytes)) {
    case ResponseHead::State::NeedMore:
        return Answer::NeedMore;
    case ResponseHead::State::NotHTTP:
    case ResponseHead::State::TooLong:
        return Answer::NotHTTP;
    case ResponseHead::State::Complete:
        break;
    }
    const int status = head_.Status();
    // A 407, say, leaves step_ at Requested, so AwaitingAnswer stays true until Reset or Prepare.
    if (status < 200 || status > 299)
        return Answer::Refused;
    // Set before SetSecure, so that a Connected raised from inside that call would already find
    // Handshake and open the tunnel.
    step_ = Step::Handshake;
    socket.SetSecure(true);
    return Answer::Open;
}
