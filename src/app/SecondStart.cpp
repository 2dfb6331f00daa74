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
                batch_.push_back(std::move(r.message));
                continue;
            case SecondStartCodec::Status::End:
                finish(std::string(1, kAccepted));
                apply();
                return;
            case SecondStartCodec::Status::Refused:
                batch_.clear();
                finish(kRefused + r.reason);
                owner_.Refused(r.reason);
                return;
            }
        }
    }

    void apply() {
        // The owner may go while a handler runs (a message that quits).
        const std::vector<SecondStartMessage> batch = std::move(batch_);
        batch_.clear();
        if (batch.empty()) {
            owner_.Activated();
            return;
        }
        for (const SecondStartMessage& m : batch)
            owner_.Received(m);
    }

    void finish(const std::string& answer) {
        done_ = true;
        socket_->write(answer.data(), static_cast<qint64>(answer.size()));
        socket_->flush();
        socket_->disconnectFromServer();
    }

    SecondStart& owner_;
    QLocalSocket* socket_;
    SecondStartCodec codec_;
    std::vector<SecondStartMessage> batch_;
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
                                                int timeoutMs, std::string* reason) {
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
    auto refused = [reason](const char* why) {
        if (reason)
            *reason = why;
        return Handoff::Refused;
    };
    std::string bytes;
    for (const SecondStartMessage& m : messages)
        bytes += SecondStartCodec::Encode(m);
    bytes += SecondStartCodec::EncodeEnd();
    socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(timeoutMs))
            return refused("the running copy did not take the arguments");
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(timeoutMs))
        return refused("the running copy did not answer");
    char answer = 0;
    if (socket.read(&answer, 1) != 1)
        return refused("the running copy did not answer");
    if (answer == kAccepted)
        return Handoff::Delivered;
    // The reason follows the refusal until the running copy closes; it is
    // short, and bounded here in case it is not.
    QByteArray why = socket.readAll();
    while (why.size() < 4096 && socket.state() == QLocalSocket::ConnectedState &&
           socket.waitForReadyRead(timeoutMs))
        why += socket.readAll();
    if (reason)
        *reason = answer == kRefused && !why.isEmpty()
                      ? "the running copy refused the arguments: " + why.left(4096).toStdString()
                      : std::string("the running copy refused the arguments");
    return Handoff::Refused;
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

void SecondStart::Close() {
    // QLocalServer::close removes the socket file it made.
    if (server_)
        server_->close();
}

bool SecondStart::IsListening() const {
    return server_ && server_->isListening();
}

void SecondStart::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection())
        new Connection(*this, socket, server_.get());
}

} // namespace app
