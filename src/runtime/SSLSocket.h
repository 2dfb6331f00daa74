#pragma once
#include "runtime/TCPSocket.h"

#include <string>

namespace rt {

// The class library's secure socket: a TCPSocket that speaks TLS when Secure
// is on. TLS 1.2 or newer only; the peer's certificate must chain to a trusted
// CA (the system's, plus any added with AddTrustedCA) and name the host. A
// failed check ends the connection with Error 100, the reason in
// LastErrorText; Connected is raised only once the handshake has succeeded.
class SSLSocket : public TCPSocket {
public:
    // ConnectionType's value for TLS. The class library's older values named
    // SSL versions that are not offered any more; here they mean a plain
    // connection.
    enum { ConnectionTLS = 3 };

    SSLSocket();
    ~SSLSocket() override;

    bool Secure() const { return secure_; }
    // Before Connect: whether the connection starts with a TLS handshake. On an
    // open plain connection (a tunnel through a proxy's CONNECT), switching it
    // on starts the handshake there, and Connected is raised again once it has
    // succeeded. Switching it off only affects the next Connect.
    void SetSecure(bool on);
    // 3 (TLS) exactly when Secure is on; setting it sets Secure.
    int ConnectionType() const { return secure_ ? ConnectionTLS : 0; }
    void SetConnectionType(int type) { SetSecure(type == ConnectionTLS); }

    // The name the peer's certificate must carry; empty means Address. A
    // tunnel sets the origin's name here, Address being the proxy's.
    std::string VerifyHost;

    // Trusts the CA certificates of a PEM file, on top of the system's, for
    // every socket connected from now on, in the whole process. False when the
    // file holds no certificate.
    static bool AddTrustedCA(const std::string& pemPath);
    // Back to the system's CAs alone.
    static void ResetTrustedCAs();

    // Over TLS, only a close after the peer's close_notify is in order.
    bool PeerEndedInOrder() const override;

protected:
    QTcpSocket* newSocket() override;
    void open(QTcpSocket* socket) override;
    void tcpConnected() override;
    bool allSent() const override;

private:
    void startHandshake();
    std::string peerName() const { return VerifyHost.empty() ? Address : VerifyHost; }

    bool secure_ = false;
    // The connection's TLS session stands (or stood), and the peer has sent
    // its close_notify in it.
    bool encrypted_ = false;
    bool closeNotified_ = false;
};

} // namespace rt
