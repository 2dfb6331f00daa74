#include "runtime/TCPSocket.h"

#include "runtime/ByteBlocks.h"
#include "runtime/PeerOwner.h"
#include "runtime/TlsSession.h"

#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QTcpSocket>
#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rt {

namespace {
// The bound of a paused connection's buffer in the Qt socket.
constexpr qint64 kPausedReadBuffer = 64 * 1024;
} // namespace

TCPSocket::TCPSocket() = default;

TCPSocket::~TCPSocket() {
    teardown();
}

void TCPSocket::Connect() {
    teardown();
    buf_.clear();
    peerReset_ = false;
    readPaused_ = false;
    boundBeforePause_ = -1;
    lastErrorCode_ = 0;
    lastErrorText_.clear();
    failureText_.clear();
    if (Port < 1 || Port > 65535) {
        fail(ErrorInvalidPort, "invalid port " + std::to_string(Port));
        return;
    }
    if (Address.empty()) {
        fail(ErrorNameNotResolved, "no host name");
        return;
    }
    QTcpSocket* s = newSocket();
    attach(s);
    open(s);
}

QTcpSocket* TCPSocket::newSocket() {
    return new QTcpSocket;
}

void TCPSocket::open(QTcpSocket* socket) {
    socket->connectToHost(QString::fromStdString(Address), static_cast<quint16>(Port));
}

void TCPSocket::tcpConnected() {
    markConnected();
}

bool TCPSocket::allSent() const {
    return sock_->bytesToWrite() == 0;
}

std::size_t TCPSocket::streamWaiting() const {
    const qint64 n = sock_ ? sock_->bytesAvailable() : 0;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t TCPSocket::readStream(char* out, std::size_t room) {
    const qint64 got = sock_->read(out, static_cast<qint64>(room));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

void TCPSocket::writeStream(const char* data, std::size_t size) {
    sock_->write(data, static_cast<qint64>(size));
}

bool TCPSocket::giveSession(std::unique_ptr<TlsSession>& session) {
    session.reset();
    return true;
}

void TCPSocket::attach(QTcpSocket* s) {
    sock_ = s;
    // Proxies are the engines' business (an https request through a proxy
    // tunnels with CONNECT over this socket); Qt must not pick one itself.
    s->setProxy(QNetworkProxy::NoProxy);
    // Qt stops reading from the system when its buffer is full (and takes up
    // reading again once we read from it).
    s->setReadBufferSize(static_cast<qint64>(kMaxUnread));
    // The slots only take bytes and note what happened; handlers run later from
    // the loop, so none of them runs inside a signal of the Qt socket.
    QObject::connect(s, &QAbstractSocket::connected, &notifier_, [this] {
        if (kept_ < 0 && sock_ && sock_->socketDescriptor() >= 0)
            kept_ = ::fcntl(static_cast<int>(sock_->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
        tcpConnected();
    });
    QObject::connect(s, &QIODevice::readyRead, &notifier_, [this] {
        rawArrived();
        pull(ending_);
        scheduleNotify();
    });
    QObject::connect(s, &QIODevice::bytesWritten, &notifier_, [this](qint64) { checkSent(); });
    QObject::connect(s, &QAbstractSocket::errorOccurred, &notifier_,
                     [this](QAbstractSocket::SocketError e) { socketError(e); });
    // A close by the peer comes as RemoteHostClosedError and then as
    // `disconnected`; whichever comes first ends the connection.
    QObject::connect(s, &QAbstractSocket::disconnected, &notifier_, [this] {
        if (!ending_)
            peerReset_ = resetByPeer();
        fail(ErrorLost,
             peerReset_ ? "the peer reset the connection" : "the peer closed the connection");
    });
}

bool TCPSocket::resetByPeer() const {
    if (kept_ < 0)
        return false;
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(kept_, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return false;
    // A close by the peer leaves the connection waiting for ours; a reset
    // ends it there and then.
    return info.tcpi_state == TCP_CLOSE;
}

void TCPSocket::Write(const std::string& bytes) {
    if (!sock_ || ending_) {
        lastErrorCode_ = ErrorInvalidState;
        return;
    }
    if (bytes.empty())
        return;
    sending_ = true;
    writeStream(bytes.data(), bytes.size());
}

void TCPSocket::checkSent() {
    if (sending_ && allSent()) {
        sending_ = false;
        sendCompletePending_ = true;
        scheduleNotify();
    }
}

void TCPSocket::Close() {
    teardown();
}

void TCPSocket::Disconnect() {
    pull(true);
    teardown();
    fail(ErrorLost, "closed by Disconnect");
}

void TCPSocket::SetReadPaused(bool paused) {
    if (paused == readPaused_)
        return;
    readPaused_ = paused;
    if (!sock_)
        return;
    if (paused) {
        // An unbounded Qt socket would go on taking everything the peer sends.
        if (sock_->readBufferSize() == 0) {
            boundBeforePause_ = 0;
            sock_->setReadBufferSize(kPausedReadBuffer);
        }
        return;
    }
    if (boundBeforePause_ >= 0) {
        sock_->setReadBufferSize(boundBeforePause_);
        boundBeforePause_ = -1;
    }
    pull();
    if (!buf_.empty())
        newBytes_ = true;
    scheduleNotify();
}

void TCPSocket::Poll() {
    if (sock_ && !ending_ && !readPaused_ && sock_->state() == QAbstractSocket::ConnectedState) {
        // Both wait calls report a zero wait that found nothing as
        // SocketTimeoutError, which socketError ignores. They are never made
        // before the connection stands: Qt would block on the host lookup, and
        // a zero wait for the connection itself abandons it.
        sock_->waitForReadyRead(0);
        if (sock_->state() == QAbstractSocket::ConnectedState && sock_->bytesToWrite() > 0)
            sock_->waitForBytesWritten(0);
    }
    deliver(true);
}

int TCPSocket::HandOver(std::string& received, std::unique_ptr<TlsSession>& session) {
    if (!sock_ || !ready_ || ending_ || kept_ < 0 ||
        sock_->state() != QAbstractSocket::ConnectedState || !allSent())
        return -1;
    // Everything Qt holds comes out first; the rest waits in the system.
    // (Over TLS a record cut by the end of what came stays in the session.)
    takeIn(true);
    // What came may have ended the stream (a close_notify, a TLS failure):
    // that end is reported as any other.
    if (ending_ || !giveSession(session))
        return -1;
    peerReset_ = false;
    received = ReadAll();
    const int fd = kept_;
    kept_ = -1;
    // Qt only closes its own descriptor: the connection stays open on ours.
    teardown();
    return fd;
}

std::string TCPSocket::ReadAll() {
    std::string out;
    out.swap(buf_);
    madeRoom();
    return out;
}

std::string TCPSocket::Read(std::size_t n) {
    if (n >= buf_.size())
        return ReadAll();
    std::string out = buf_.substr(0, n);
    buf_.erase(0, n);
    madeRoom();
    return out;
}

void TCPSocket::madeRoom() {
    // Bytes that waited in the Qt socket raise no new readyRead: announce
    // them from the loop, where deliver takes them in.
    if (sock_ && streamWaiting() > 0 && buf_.size() < kMaxUnread)
        scheduleNotify();
}

std::string TCPSocket::Lookahead() const {
    return buf_;
}

std::size_t TCPSocket::BytesAvailable() const {
    return buf_.size();
}

bool TCPSocket::IsConnected() const {
    return sock_ && ready_ && !ending_ && sock_->state() == QAbstractSocket::ConnectedState;
}

std::string TCPSocket::RemoteAddress() const {
    if (!sock_ || sock_->state() != QAbstractSocket::ConnectedState)
        return {};
    return sock_->peerAddress().toString().toStdString();
}

std::optional<unsigned> TCPSocket::PeerOwner() const {
    if (!sock_ || sock_->state() != QAbstractSocket::ConnectedState)
        return std::nullopt;
    const auto near = rt::PeerOwner::MakeEndpoint(sock_->localAddress().toString().toStdString(),
                                                  sock_->localPort());
    const auto far = rt::PeerOwner::MakeEndpoint(sock_->peerAddress().toString().toStdString(),
                                                 sock_->peerPort());
    if (!near || !far)
        return std::nullopt;
    return rt::PeerOwner::Find(*near, *far);
}

void TCPSocket::markConnected() {
    ready_ = true;
    connectedPending_ = true;
    scheduleNotify();
}

void TCPSocket::fail(int code, const std::string& text) {
    if (ending_)
        return;
    ending_ = true;
    endCode_ = code;
    endText_ = failureText_.empty() ? text : failureText_;
    scheduleNotify();
}

void TCPSocket::socketError(int qtError) {
    const auto e = static_cast<QAbstractSocket::SocketError>(qtError);
    if (e == QAbstractSocket::SocketTimeoutError)
        return; // only a zero wait of Poll that found nothing
    int code = ErrorOther;
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError:
        code = ErrorRefused;
        break;
    case QAbstractSocket::RemoteHostClosedError:
        code = ErrorLost;
        if (!ending_)
            peerReset_ = resetByPeer();
        break;
    case QAbstractSocket::HostNotFoundError:
        code = ErrorNameNotResolved;
        break;
    case QAbstractSocket::AddressInUseError:
        code = ErrorAddressInUse;
        break;
    case QAbstractSocket::NetworkError:
        // A reset of a connection that stood is a lost connection.
        code = ready_ ? ErrorLost : ErrorOther;
        if (ready_ && !ending_)
            peerReset_ = true;
        break;
    default:
        break;
    }
    fail(code, sock_->errorString().toStdString());
}

void TCPSocket::pull(bool everything) {
    if (!readPaused_)
        takeIn(everything);
}

void TCPSocket::pullAll() {
    takeIn(true);
}

void TCPSocket::takeIn(bool everything) {
    if (!sock_)
        return;
    // Over TLS one read may give less than waits (a record not whole yet).
    for (std::size_t waiting = streamWaiting(); waiting > 0; waiting = streamWaiting()) {
        const std::size_t room =
            everything ? SIZE_MAX : (buf_.size() < kMaxUnread ? kMaxUnread - buf_.size() : 0);
        if (room == 0)
            return;
        // Straight into our buffer: a readAll() copy first would cost a
        // second pass over every byte of a download.
        const std::size_t available = std::min(waiting, room);
        const std::size_t old = buf_.size();
        // ReadAll hands the buffer on whole; the next one is a kept block.
        if (old == 0 && buf_.capacity() < available)
            buf_ = ByteBlocks::Take(available);
        ByteBlocks::Extend(buf_, available);
        const std::size_t got = readStream(buf_.data() + old, available);
        buf_.resize(old + got);
        if (got == 0)
            return;
        newBytes_ = true;
    }
}

void TCPSocket::scheduleNotify() {
    if (notifyPending_)
        return;
    notifyPending_ = true;
    const unsigned gen = gen_;
    QMetaObject::invokeMethod(
        &notifier_,
        [this, gen] {
            if (gen != gen_)
                return;
            notifyPending_ = false;
            deliver(false);
        },
        Qt::QueuedConnection);
}

void TCPSocket::deliver(bool fromPoll) {
    // Any handler may close, reconnect or destroy this object: after each one,
    // nothing goes on unless the object and its connection are still there.
    const std::weak_ptr<int> alive = alive_;
    const unsigned gen = gen_;
    auto stop = [&] {
        return alive.expired() || gen != gen_;
    };

    if (connectedPending_) {
        connectedPending_ = false;
        Connected();
        if (stop())
            return;
    }
    // Once the connection ends there is nothing left to hold back, and the Qt
    // socket goes with what it holds.
    pull(ending_);
    if (buf_.empty())
        newBytes_ = false;
    // Bytes that arrive while the handler runs (it may Poll) are announced
    // again once it returns, unless it read them.
    while (newBytes_ && !inDataAvailable_) {
        newBytes_ = false;
        inDataAvailable_ = true;
        DataAvailable();
        if (alive.expired())
            return;
        inDataAvailable_ = false;
        if (gen != gen_)
            return;
        if (buf_.empty())
            newBytes_ = false;
    }
    if (sendCompletePending_) {
        sendCompletePending_ = false;
        SendComplete(false);
        if (stop())
            return;
    }
    if (!ending_ || inDataAvailable_)
        return; // the DataAvailable being handled goes on to the Error
    if (fromPoll) {
        scheduleNotify();
        return;
    }
    // The bytes a paused connection holds stay readable after its end.
    if (readPaused_)
        pullAll();
    newBytes_ = false;
    const int code = endCode_;
    const std::string text = endText_;
    teardown();
    lastErrorCode_ = code;
    lastErrorText_ = text;
    Error();
}

void TCPSocket::teardown() {
    ++gen_;
    notifyPending_ = false;
    connectedPending_ = false;
    sendCompletePending_ = false;
    sending_ = false;
    newBytes_ = false;
    ending_ = false;
    ready_ = false;
    endCode_ = 0;
    endText_.clear();
    if (kept_ >= 0) {
        ::close(kept_);
        kept_ = -1;
    }
    if (sock_) {
        QObject::disconnect(sock_, nullptr, &notifier_, nullptr);
        sock_->abort();
        // A handler may run while a signal of the Qt socket is still on the
        // stack (a nested loop); deleting it later is always safe.
        sock_->deleteLater();
        sock_ = nullptr;
    }
    connectionGone();
}

} // namespace rt
