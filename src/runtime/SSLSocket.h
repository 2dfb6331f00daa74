#pragma once
#include "runtime/TCPSocket.h"

#include <memory>
#include <string>
#include <utility>

namespace rt {

// The class library's secure socket: a TCPSocket that speaks TLS when Secure
// is on. TLS 1.2 or newer only; the peer's certificate must chain to a trusted
// CA (the system's, plus any added with AddTrustedCA) and name the host. A
// failed check ends the connection with Error 100, the reason in
// LastErrorText and PeerRefusal; Connected is raised only once the
// handshake has succeeded.
// The Qt socket carries the TCP connection (and a proxy's tunnel, plain
// until the handshake); the TLS session is this object's own (TlsSession),
// so that HandOver can give it, with the connection, to a reader on another
// thread.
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
    // tunnel sets the origin's name here, Address being the proxy's, and
    // the origin's port in VerifyPort (read only with VerifyHost).
    std::string VerifyHost;
    int VerifyPort = 0;

    // After the last handshake (accepted or refused): whether it resumed a
    // session kept from an earlier connection to the same peer (Address,
    // Port and the name checked; behind a tunnel the origin's name and
    // port). The name is checked on a resumed connection as on any other.
    bool SessionResumed() const { return resumed_; }

    // After a connection that refused the peer's certificate: every reason,
    // in Qt's words ("The certificate has expired."), until the next
    // Connect; empty when it refused none.
    const std::string& PeerRefusal() const { return refusal_; }
    // True once after such a refusal, for the one who reports it.
    bool TakeRefusalReport() { return std::exchange(refusalToReport_, false); }

    // Trusts the CA certificates of a PEM file, on top of the system's, for
    // every socket connected from now on, in the whole process. False when the
    // file holds no certificate.
    static bool AddTrustedCA(const std::string& pemPath);
    // Back to the system's CAs alone.
    static void ResetTrustedCAs();

    // Over TLS, only a close after the peer's close_notify is in order.
    bool PeerEndedInOrder() const override;

protected:
    void open(QTcpSocket* socket) override;
    void tcpConnected() override;
    bool allSent() const override;
    std::size_t streamWaiting() const override;
    std::size_t readStream(char* out, std::size_t room) override;
    void writeStream(const char* data, std::size_t size) override;
    void rawArrived() override;
    bool giveSession(std::unique_ptr<TlsSession>& session) override;
    void connectionGone() override;

private:
    void startHandshake();
    // Moves what the session has to send into the Qt socket.
    void send();
    // Feeds the session what the Qt socket holds, at most `most` bytes;
    // false when it held nothing.
    bool feed(std::size_t most);
    void handshake();
    // The session failed: the connection ends with its reason.
    void sessionFailed();
    std::string peerName() const { return VerifyHost.empty() ? Address : VerifyHost; }
    // The peer as the sessions kept for resumption know it.
    std::string resumeKey(const std::string& name) const;

    std::unique_ptr<TlsSession> session_;
    // Written while the handshake runs; sent once it has succeeded.
    std::string held_;
    // Ciphertext on its way from the Qt socket into the session.
    std::string wire_;
    bool secure_ = false;
    // The connection's TLS session stands (or stood), and the peer has sent
    // its close_notify in it. A session given away takes both along.
    bool encrypted_ = false;
    bool closeNotified_ = false;
    bool resumed_ = false;
    std::string refusal_;
    bool refusalToReport_ = false;
};

} // namespace rt
