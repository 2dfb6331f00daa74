#include "app/SecondStart.h"

#include "app/SecondStartCodec.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <unistd.h>

namespace app {

namespace {

constexpr char kAccepted = 'A';
constexpr char kRefused = 'R';

QString socketPathQ() {
    return QString::fromStdString(SecondStart::SocketPath());
}

} // namespace

// One second start talking to the running copy; deletes itself when the
// other side goes, and goes with the server.
class SecondStart::Connection : public QObject {
public:
    Connection(SecondStart& owner, QLocalSocket* socket, QObject* parent)
        : QObject(parent), owner_(owner), socket_(socket) {
        socket_->setParent(this);
        QObject::connect(socket_, &QLocalSocket::readyRead, this, [this] { read(); });
        QObject::connect(socket_, &QLocalSocket::disconnected, this, [this] { deleteLater(); });
        read();
    }

private:
    void read() {
        if (done_)
            return;
        codec_.Feed(socket_->readAll().toStdString());
        for (;;) {
            SecondStartCodec::Result r = codec_.Next();
            switch (r.status) {
            case SecondStartCodec::Status::NeedMore:
                return;
            case SecondStartCodec::Status::Message:
                owner_.Received(r.message);
                continue;
            case SecondStartCodec::Status::End:
                finish(kAccepted);
                return;
            case SecondStartCodec::Status::Refused:
                finish(kRefused);
                owner_.Refused(r.reason);
                return;
            }
        }
    }

    void finish(char answer) {
        done_ = true;
        socket_->write(&answer, 1);
        socket_->flush();
        socket_->disconnectFromServer();
    }

    SecondStart& owner_;
    QLocalSocket* socket_;
    SecondStartCodec codec_;
    bool done_ = false;
};

SecondStart::SecondStart() = default;

SecondStart::~SecondStart() {
    if (server_)
        server_->close();
}

std::string SecondStart::SocketPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(QLatin1Char('/')) && QFileInfo(runtime).isDir())
        return (runtime + QStringLiteral("/brackenmoore.socket")).toStdString();
    return (QDir::tempPath() + QStringLiteral("/brackenmoore-%1.socket").arg(::getuid()))
        .toStdString();
}

SecondStart::Handoff SecondStart::SendToRunning(const std::vector<SecondStartMessage>& messages,
                                                int timeoutMs) {
    const QString path = socketPathQ();
    const QFileInfo info(path);
    // In a shared temporary folder another user could have made the socket:
    // what a second start hands over goes only to a copy of our own user.
    if (!info.exists() || info.ownerId() != ::getuid())
        return Handoff::NoRunningCopy;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return Handoff::NoRunningCopy;
    std::string bytes;
    for (const SecondStartMessage& m : messages)
        bytes += SecondStartCodec::Encode(m);
    bytes += SecondStartCodec::EncodeEnd();
    socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(timeoutMs))
            return Handoff::Refused;
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(timeoutMs))
        return Handoff::Refused;
    char answer = 0;
    if (socket.read(&answer, 1) != 1 || answer != kAccepted)
        return Handoff::Refused;
    return Handoff::Delivered;
}

bool SecondStart::Listen() {
    const QString path = socketPathQ();
    // A copy that listens answers; a file left by one that ended does not.
    // Asked first, since Qt makes an owner-only socket beside the path and
    // renames it over whatever is there, a live socket included.
    {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(1000))
            return false;
    }
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        if (server_->serverError() != QAbstractSocket::AddressInUseError)
            return false;
        QLocalServer::removeServer(path);
        if (!server_->listen(path))
            return false;
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(),
                     [this] { accept(); });
    return true;
}

bool SecondStart::IsListening() const {
    return server_ && server_->isListening();
}

void SecondStart::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection())
        new Connection(*this, socket, server_.get());
}

} // namespace app
