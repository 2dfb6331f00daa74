#include "runtime/SSLSocket.h"

#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslError>
#include <QtNetwork/QSslSocket>
#include <mutex>

namespace rt {

namespace {

// CAs added for the whole process. Setting a CA list on a configuration turns
// off Qt's loading of the system's CAs on demand, so the list handed to a
// socket is the system's and the added ones together.
struct TrustedCAs {
    std::mutex mutex;
    // Read once: loading them takes a good part of a second.
    QList<QSslCertificate> system;
    QList<QSslCertificate> added;
    QList<QSslCertificate> combined;
};

TrustedCAs& trusted() {
    static TrustedCAs t;
    return t;
}

} // namespace

SSLSocket::SSLSocket() = default;

SSLSocket::~SSLSocket() = default;

bool SSLSocket::AddTrustedCA(const std::string& pemPath) {
    const QList<QSslCertificate> certs =
        QSslCertificate::fromPath(QString::fromStdString(pemPath), QSsl::Pem);
    if (certs.isEmpty())
        return false;
    TrustedCAs& t = trusted();
    std::lock_guard lock(t.mutex);
    if (t.system.isEmpty())
        t.system = QSslConfiguration::systemCaCertificates();
    t.added += certs;
    t.combined = t.system + t.added;
    return true;
}

void SSLSocket::ResetTrustedCAs() {
    TrustedCAs& t = trusted();
    std::lock_guard lock(t.mutex);
    t.added.clear();
    t.combined.clear();
}

void SSLSocket::SetSecure(bool on) {
    if (on == secure_)
        return;
    secure_ = on;
    auto* s = static_cast<QSslSocket*>(socket());
    if (on && s && s->state() == QAbstractSocket::ConnectedState &&
        s->mode() == QSslSocket::UnencryptedMode)
        startHandshake();
}

QTcpSocket* SSLSocket::newSocket() {
    auto* s = new QSslSocket;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    {
        TrustedCAs& t = trusted();
        std::lock_guard lock(t.mutex);
        if (!t.added.isEmpty())
            config.setCaCertificates(t.combined);
    }
    s->setSslConfiguration(config);
    QObject::connect(s, &QSslSocket::encrypted, context(), [this] {
        encrypted_ = true;
        markConnected();
    });
    // Reported from inside the read that takes the alert in, before that
    // read reports the end it brings.
    QObject::connect(s, &QSslSocket::alertReceived, context(),
                     [this](QSsl::AlertLevel, QSsl::AlertType type, const QString&) {
                         if (type == QSsl::AlertType::CloseNotify)
                             closeNotified_ = true;
                     });
    QObject::connect(s, &QSslSocket::encryptedBytesWritten, context(),
                     [this](qint64) { checkSent(); });
    // Qt reports a failed check as SslHandshakeFailedError with the first
    // reason only; the log gets them all.
    QObject::connect(s, &QSslSocket::sslErrors, context(), [this](const QList<QSslError>& errors) {
        std::string text = "TLS certificate check failed:";
        for (const QSslError& e : errors)
            text += " " + e.errorString().toStdString() + ".";
        setFailureText(text);
    });
    return s;
}

bool SSLSocket::PeerEndedInOrder() const {
    return TCPSocket::PeerEndedInOrder() && (!encrypted_ || closeNotified_);
}

void SSLSocket::open(QTcpSocket* socket) {
    auto* s = static_cast<QSslSocket*>(socket);
    encrypted_ = false;
    closeNotified_ = false;
    const QString host = QString::fromStdString(Address);
    const auto port = static_cast<quint16>(Port);
    if (secure_)
        s->connectToHostEncrypted(host, port, QString::fromStdString(peerName()));
    else
        s->connectToHost(host, port);
}

void SSLSocket::tcpConnected() {
    auto* s = static_cast<QSslSocket*>(socket());
    if (!secure_)
        markConnected();
    else if (s->mode() == QSslSocket::UnencryptedMode)
        startHandshake(); // Secure was switched on while connecting plainly
    // Otherwise `encrypted` marks the connection ready.
}

bool SSLSocket::allSent() const {
    auto* s = static_cast<QSslSocket*>(socket());
    return s->bytesToWrite() == 0 && s->encryptedBytesToWrite() == 0;
}

void SSLSocket::startHandshake() {
    auto* s = static_cast<QSslSocket*>(socket());
    markNotReady();
    encrypted_ = false;
    closeNotified_ = false;
    s->setPeerVerifyName(QString::fromStdString(peerName()));
    s->startClientEncryption();
}

} // namespace rt
