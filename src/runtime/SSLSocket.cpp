/*
 * Layers TLS over a TCPSocket by overriding its stream hooks: with no session_ the bytes go
 * straight through, and with one they pass through it both ways. Incoming ciphertext goes from the
 * Qt socket through feed into the session and comes out decrypted in readStream; writeStream hands
 * plain text to the session, and send moves the resulting ciphertext on. Until the handshake is
 * done, arriving bytes drive it through rawArrived, and written data waits in held_. A step that
 * can leave output in the session must be followed by send, or the peer waits for it.
 */
#include "runtime/SSLSocket.h"

#include "runtime/HostName.h"
#include "runtime/TlsSession.h"

#include <QtNetwork/QSslError>
#include <QtNetwork/QTcpSocket>
#include <algorithm>
#include <openssl/x509_vfy.h>

namespace rt {

namespace {

// Ciphertext is fed to the session in steps of this much, so that what
// waits decrypted stays near what the reader has room for.
constexpr std::size_t kFeedBytes = 64 * 1024;

// The reasons a certificate is refused, told in Qt's words, as the log has
// always told them.
QSslError::SslError qtReason(int reason) {
    switch (reason) {
    case TlsSession::kNoPeerCertificate:
        return QSslError::NoPeerCertificate;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        return QSslError::UnableToGetIssuerCertificate;
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
        return QSslError::UnableToDecryptCertificateSignature;
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
        return QSslError::UnableToDecodeIssuerPublicKey;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        return QSslError::CertificateSignatureFailed;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return QSslError::CertificateNotYetValid;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return QSslError::CertificateExpired;
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
        return QSslError::InvalidNotBeforeField;
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
        return QSslError::InvalidNotAfterField;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        return QSslError::SelfSignedCertificate;
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return QSslError::SelfSignedCertificateInChain;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        return QSslError::UnableToGetLocalIssuerCertificate;
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return QSslError::UnableToVerifyFirstCertificate;
    case X509_V_ERR_CERT_REVOKED:
        return QSslError::CertificateRevoked;
    case X509_V_ERR_INVALID_CA:
        return QSslError::InvalidCaCertificate;
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
        return QSslError::PathLengthExceeded;
    case X509_V_ERR_INVALID_PURPOSE:
        return QSslError::InvalidPurpose;
    case X509_V_ERR_CERT_UNTRUSTED:
        return QSslError::CertificateUntrusted;
    case X509_V_ERR_CERT_REJECTED:
        return QSslError::CertificateRejected;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return QSslError::HostNameMismatch;
    default:
        return QSslError::UnspecifiedError;
    }
}

// The name as SNI and the certificate carry it: an international domain name
// in its ASCII form.
std::string asciiName(const std::string& name) {
    // A name that HostToAscii refuses is passed on unchanged.
    return HostToAscii(name).value_or(name);
}

} // namespace

SSLSocket::SSLSocket() = default;

SSLSocket::~SSLSocket() = default;

bool SSLSocket::AddTrustedCA(const std::string& pemPath) {
    return TlsSession::AddTrustedCA(pemPath);
}

void SSLSocket::ResetTrustedCAs() {
    TlsSession::ResetTrustedCAs();
}

void SSLSocket::SetSecure(bool on) {
    if (on == secure_)
        return;
    secure_ = on;
    QTcpSocket* s = socket();
    // On a connection that is already open the handshake has to start here; before that,
    // tcpConnected starts it. The check of session_ keeps a second handshake from replacing a
    // session in use.
    if (on && s && s->state() == QAbstractSocket::ConnectedState && !session_)
        startHandshake();
}

bool SSLSocket::PeerEndedInOrder() const {
    // A plain connection, or one whose handshake never succeeded, is judged by TCP alone; after a
    // handshake, a TCP close without close_notify counts as cut off.
    return TCPSocket::PeerEndedInOrder() && (!encrypted_ || closeNotified_);
}

void SSLSocket::open(QTcpSocket* socket) {
    // A session left from the last connection must go first, since tcpConnected starts a handshake
    // only when there is none.
    session_.reset();
    refusal_.clear();
    refusalToReport_ = false;
    held_.clear();
    encrypted_ = false;
    closeNotified_ = false;
    socket->connectToHost(QString::fromStdString(Address), static_cast<quint16>(Port));
}

void SSLSocket::tcpConnected() {
    if (!secure_)
        markConnected();
    else if (!session_)
        startHandshake();
}

bool SSLSocket::allSent() const {
    // Unsent bytes can wait in three places: the Qt socket, held_ during a handshake, and the
    // session's own output.
    return socket()->bytesToWrite() == 0 && held_.empty() &&
           (!session_ || !session_->HasOutgoing());
}

std::string SSLSocket::resumeKey(const std::string& name) const {
    // For a tunnel through "proxy" port 8080 to "example.com" port 443 the key is "proxy 8080
    // example.com 443"; the last part keeps two ports of one origin apart, which the proxy's
    // address and port cannot do.
    std::string key = Address + " " + std::to_string(Port) + " " + name;
    if (!VerifyHost.empty())
        key += " " + std::to_string(VerifyPort);
    return key;
}

void SSLSocket::startHandshake() {
    markNotReady();
    encrypted_ = false;
    closeNotified_ = false;
    resumed_ = false;
    refusal_.clear();
    refusalToReport_ = false;
    const std::string name = asciiName(peerName());
    session_ = TlsSession::Client(name, resumeKey(name));
    if (!session_) {
        fail(ErrorOther, "TLS is not available");
        return;
    }
    handshake();
}

void SSLSocket::handshake() {
    const TlsSession::Status status = session_->Handshake();
    // Comes before the status is looked at: after Again the peer can only answer what has reached
    // it, and a failed handshake may have left an alert to deliver.
    send();
    if (status == TlsSession::Status::Again)
        return;
    resumed_ = session_->Resumed();
    if (status != TlsSession::Status::Ok) {
        sessionFailed();
        return;
    }
    encrypted_ = true;
    markConnected();
    if (!held_.empty()) {
        // Swapped out first, so that writeStream is not handed held_'s own buffer while it could
        // still append to held_.
        std::string held;
        held.swap(held_);
        writeStream(held.data(), held.size());
    }
}

void SSLSocket::sessionFailed() {
    const std::vector<int>& reasons = session_->PeerErrors();
    // Without certificate reasons the session's own error text is told, and refusal_ stays empty,
    // so PeerRefusal speaks of certificates only.
    if (reasons.empty()) {
        fail(ErrorOther, session_->ErrorText());
        return;
    }
    // The log gets every reason.
    std::string text;
    for (const int reason : reasons)
        text += (text.empty() ? "" : " ") +
                QSslError(qtReason(reason)).errorString().toStdString() + ".";
    refusal_ = text;
    refusalToReport_ = true;
    fail(ErrorOther, "TLS certificate check failed: " + text);
}

void SSLSocket::send() {
    if (session_ && session_->HasOutgoing()) {
        const std::string bytes = session_->TakeOutgoing();
        TCPSocket::writeStream(bytes.data(), bytes.size());
    }
}

bool SSLSocket::feed(std::size_t most) {
    QTcpSocket* s = socket();
    const qint64 n = std::min(s->bytesAvailable(), static_cast<qint64>(most));
    if (n <= 0)
        return false;
    wire_.resize(static_cast<std::size_t>(n));
    const qint64 got = s->read(wire_.data(), n);
    if (got <= 0)
        return false;
    session_->Feed(wire_.data(), static_cast<std::size_t>(got));
    return true;
}

void SSLSocket::rawArrived() {
    // Once the session is established, ciphertext stays in the Qt socket until readStream asks for
    // it, so decryption keeps to the reader's pace.
    if (!session_ || session_->Established() || session_->HasFailed())
        return;
    // The handshake takes in everything that has arrived; application data that came right behind
    // the peer's last handshake message then waits in the session.
    while (feed(kFeedBytes)) {
    }
    handshake();
}

std::size_t SSLSocket::streamWaiting() const {
    if (!session_)
        return TCPSocket::streamWaiting();
    if (!session_->Established())
        return 0;
    // Bytes not yet decrypted count too, so that a reader learns of them; the sum can exceed what
    // readStream then returns, as TLS records carry overhead.
    return session_->Waiting() + TCPSocket::streamWaiting();
}

std::size_t SSLSocket::readStream(char* out, std::size_t room) {
    if (!session_)
        return TCPSocket::readStream(out, room);
    if (!session_->Established())
        return 0;
    std::size_t total = 0;
    // Takes what is decrypted before feeding more. With room for 100 KB and an empty session, Read
    // says Again, one step of at most 64 KB goes in, and Read is tried anew. The loop ends when
    // the room is full, the Qt socket has nothing left, or the stream closes or fails.
    while (total < room) {
        std::size_t got = 0;
        const TlsSession::Status status = session_->Read(out + total, room - total, got);
        if (status == TlsSession::Status::Ok) {
            total += got;
            continue;
        }
        if (status == TlsSession::Status::Again) {
            if (feed(kFeedBytes))
                continue;
            break;
        }
        if (status == TlsSession::Status::Closed) {
            // The peer's close_notify ends the stream in order.
            closeNotified_ = true;
            fail(ErrorLost, "the peer closed the connection");
        } else {
            sessionFailed();
        }
        break;
    }
    // Reading may have made the session answer the peer.
    send();
    return total;
}

void SSLSocket::writeStream(const char* data, std::size_t size) {
    if (!session_) {
        TCPSocket::writeStream(data, size);
        return;
    }
    if (!session_->Established()) {
        held_.append(data, size);
        return;
    }
    if (session_->Write(data, size) != TlsSession::Status::Ok) {
        sessionFailed();
        return;
    }
    send();
}

void SSLSocket::connectionGone() {
    // Everything the session decrypted was taken in before the end; how the
    // stream ended stays known (PeerEndedInOrder) without it.
    session_.reset();
    held_ = std::string();
    wire_ = std::string();
}

bool SSLSocket::giveSession(std::unique_ptr<TlsSession>& session) {
    // True with an empty `session` means a plain connection, which has none to give; false means
    // the session cannot be given now.
    session.reset();
    if (!session_)
        return true;
    // What waits in held_ would stay behind, and output still in the session would not have gone
    // out through this socket, so both must be empty.
    if (!session_->Established() || session_->HasOutgoing() || !held_.empty())
        return false;
    // The move leaves session_ null, so from here on the stream methods treat the connection as
    // plain TCP.
    session = std::move(session_);
    // The stream's end is the reader's to tell from now on.
    encrypted_ = false;
    closeNotified_ = false;
    return true;
}

} // namespace rt
