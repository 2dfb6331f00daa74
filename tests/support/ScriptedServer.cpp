/*
 * Plays prepared HTTP answers to real connections on loopback and records the requests that came
 * in. The Listener takes a case for each accepted connection from the shared State and hands it to
 * a Session, which reads the request, waits out holds, writes the answer in chunks and ends the
 * connection as the case says. The Qt objects live on the server's own thread; the test's thread
 * works through State under its mutex and through blocking calls at construction and destruction.
 * Connections are numbered from 1, and that number ties together what State knows of one
 * connection.
 */
#include "support/ScriptedServer.h"

#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslKey>
#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpServer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace bm::test {

// Shared between the test's thread and the server's.
struct ScriptedServer::State {
    // Guards the fields below. The methods of State that need it lock it themselves, so they must
    // not be called with it held.
    mutable std::mutex mutex;
    // Signalled by record() after a request was added; waitForRequests() sleeps on it.
    mutable std::condition_variable changed;
    std::deque<ServerCase> queue;
    std::optional<ServerCase> fallback;
    std::map<std::string, ServerCase> routes;
    std::vector<std::string> requests;
    int connections = 0;
    // The connections open now, by the number taken at their acceptance.
    std::map<int, ScriptedServer::Held> open;
    // True while a session withholds its answer, false once it was released; a connection that was
    // not held has no entry.
    std::map<int, bool> holding;
    // The sockets of the open connections and the listener's, looked at by
    // the test's thread without touching the server's objects.
    std::map<int, qintptr> sockets;
    qintptr listening = -1;

    // Picks the case for a new connection: the queue first, then the routes, then the fallback.
    // With routes the path is not known yet, so a placeholder marked byPath is returned and the
    // session looks up the real case once it has the request. The connection is entered in `open`
    // even when no case is found, so the caller has to call closed() on every path that gives it
    // up.
    std::optional<ServerCase> take(int& id) {
        std::lock_guard lock(mutex);
        id = ++connections;
        open[id] = {};
        if (queue.empty() && !routes.empty()) {
            ServerCase c;
            c.name = "route";
            c.byPath = true;
            return c;
        }
        if (queue.empty())
            return fallback;
        ServerCase c = std::move(queue.front());
        queue.pop_front();
        return c;
    }

    // The target is the second word of the request line: "GET /a HTTP/1.1" has its spaces at 3 and
    // 6, which gives "/a". It is compared whole, query included. An unknown target is answered
    // with 404 and is no test failure, unlike a connection without a case.
    ServerCase route(const std::string& request) {
        const std::size_t sp = request.find(' ');
        const std::size_t sp2 = sp == std::string::npos ? sp : request.find(' ', sp + 1);
        const std::string target =
            sp2 == std::string::npos ? std::string() : request.substr(sp + 1, sp2 - sp - 1);
        std::lock_guard lock(mutex);
        const auto it = routes.find(target);
        if (it != routes.end())
            return it->second;
        ServerCase missing;
        missing.name = "no route " + target;
        missing.reply = {"HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n"};
        return missing;
    }

    void held(int id, const std::string& request, bool partWay, bool on) {
        std::lock_guard lock(mutex);
        // A look at the hold may come after the connection has ended.
        if (!open.count(id))
            return;
        // The request is stored when the hold begins; a release changes just the flag and leaves
        // the stored request as it was.
        if (on)
            open[id] = {request, partWay};
        holding[id] = on;
    }

    void closed(int id) {
        std::lock_guard lock(mutex);
        open.erase(id);
        holding.erase(id);
        sockets.erase(id);
    }

    void taken(int id, qintptr socket) {
        std::lock_guard lock(mutex);
        // Skips a connection already closed, so that no socket entry outlives its connection.
        if (open.count(id))
            sockets[id] = socket;
    }

    // A mismatch fails the test but the request is still recorded, so a test waiting for a number
    // of requests goes on. The comparison and the report run before the lock is taken.
    void record(const ServerCase& c, const std::string& request) {
        if (!c.expectRequest.empty()) {
            const bool ok =
                c.expectPrefix ? request.starts_with(c.expectRequest) : request == c.expectRequest;
            if (!ok)
                ADD_FAILURE() << "scripted server, case \"" << c.name
                              << "\": unexpected request\n  expected"
                              << (c.expectPrefix ? " prefix" : "") << ": "
                              << ::testing::PrintToString(c.expectRequest)
                              << "\n  received: " << ::testing::PrintToString(request);
        }
        {
            std::lock_guard lock(mutex);
            requests.push_back(request);
        }
        changed.notify_all();
    }
};

namespace {

// Whether `bytes` hold a whole request: a head ending in CRLFCRLF and, when it
// names a Content-Length, that many bytes after it.
bool requestComplete(const std::string& bytes) {
    const std::size_t headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return false;
    // Keeps the CRLF of the last header line, and lowers the case because header names may be
    // written in any. `bytes` itself is left alone.
    std::string head = bytes.substr(0, headEnd + 2);
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::size_t length = 0;
    const std::size_t field = head.find("\r\ncontent-length:");
    // 17 is the length of the CRLF plus "content-length:"; strtoull skips the space that may
    // follow.
    if (field != std::string::npos)
        length = std::strtoull(head.c_str() + field + 17, nullptr, 10);
    // The 4 is the blank line's CRLFCRLF: a head ending at 100 with a length of 5 needs 109 bytes.
    // Without a Content-Length the head alone completes the request.
    return bytes.size() >= headEnd + 4 + length;
}

// Plays one case on one connection; a child of its socket, so it goes with it.
class Session : public QObject {
public:
    Session(QTcpSocket* socket, ServerCase c, std::shared_ptr<ScriptedServer::State> state, int id)
        : QObject(socket), sock_(socket), case_(std::move(c)), state_(std::move(state)), id_(id) {
        // The signals are connected before a possible immediate answer, since answering can close
        // the socket at once and ended() must hear of it.
        connect(sock_, &QIODevice::readyRead, this, [this] { received(); });
        connect(sock_, &QAbstractSocket::disconnected, this, [this] { ended(); });
        connect(sock_, &QAbstractSocket::errorOccurred, this,
                [this](QAbstractSocket::SocketError) { ended(); });
        // Such a case answers before it has read anything; the request is still collected and
        // recorded when it arrives.
        if (!case_.waitForRequest)
            answer();
    }

private:
    void received() {
        const QByteArray data = sock_->readAll();
        got_.append(data.constData(), static_cast<std::size_t>(data.size()));
        // A connection plays one case, so bytes that come after the first complete request are
        // collected but start no second answer.
        if (recorded_ || !requestComplete(got_))
            return;
        recorded_ = true;
        // The placeholder is replaced before record(), so the request is checked against the
        // expectation of the route's own case.
        if (case_.byPath)
            case_ = state_->route(got_);
        state_->record(case_, got_);
        if (case_.respond)
            case_.reply = case_.respond(got_);
        if (case_.holdWhile && case_.holdWhile(got_)) {
            state_->held(id_, got_, false, true);
            // The condition is a plain function that signals nothing, so it is asked again every 5
            // ms. The timer is the session's child and goes with it when the client leaves during
            // the hold.
            auto* look = new QTimer(this);
            connect(look, &QTimer::timeout, this, [this, look] {
                if (case_.holdWhile(got_))
                    return;
                look->stop();
                state_->held(id_, got_, false, false);
                if (case_.waitForRequest)
                    answer();
            });
            look->start(5);
            return;
        }
        if (case_.waitForRequest)
            answer();
    }

    void ended() {
        // A failing socket can report both an error and a disconnect; the flag keeps the second
        // from repeating the clean-up.
        if (ended_)
            return;
        ended_ = true;
        state_->closed(id_);
        // A client that left in the middle of its request is recorded with what it had sent; one
        // that sent nothing leaves no request.
        if (!recorded_ && !got_.empty()) {
            recorded_ = true;
            state_->record(case_, got_);
        }
        // Deleted later because this runs inside one of the socket's own signals. The session is
        // the socket's child and is destroyed with it.
        sock_->deleteLater();
    }

    void answer() {
        // An idle case accepts the connection and says nothing, leaving it open until the client
        // or the server object ends it.
        if (answered_ || case_.idle)
            return;
        answered_ = true;
        if (case_.closeWithoutAnswer) {
            sock_->disconnectFromHost();
            return;
        }
        if (case_.resetWithoutAnswer) {
            // A linger time of zero makes the close a reset.
            const ::linger now{1, 0};
            ::setsockopt(static_cast<int>(sock_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now,
                         sizeof now);
            sock_->abort();
            return;
        }
        std::string all;
        for (const std::string& chunk : case_.reply)
            all += chunk;
        std::size_t head = all.find("\r\n\r\n");
        // `head` becomes the offset of the first body byte; a reply without a blank line counts as
        // head throughout.
        head = head == std::string::npos ? all.size() : head + 4;
        std::size_t limit = all.size();
        if (case_.closeAfterHead)
            limit = head;
        // The cut is counted from the body's start: a head of 40 bytes, a body of 100 and
        // cutBodyAfter 10 give a limit of 50. A limit at or past the end leaves cut_ false, and
        // the reply then ends like an uncut one.
        if (case_.cutBodyAfter >= 0)
            limit = std::min(limit, head + static_cast<std::size_t>(case_.cutBodyAfter));
        cut_ = limit < all.size();
        // The chunks keep their boundaries up to the cut.
        std::size_t used = 0;
        // With chunks of 40 and 100 bytes and a limit of 50, this leaves chunks of 40 and 10.
        for (const std::string& chunk : case_.reply) {
            if (used >= limit)
                break;
            chunks_.push_back(chunk.substr(0, limit - used));
            used += chunks_.back().size();
        }
        writeNext();
    }

    // Writes chunks until it has to wait, then returns and lets a timer call it again; next_ keeps
    // the place between calls. The timers have the session as their context, so one still pending
    // when the session is destroyed does not fire.
    void writeNext() {
        while (next_ < chunks_.size()) {
            // The first chunk goes out regardless, so a hold here leaves the client with part of
            // the answer. The flag reports the hold once, not at each 5 ms look.
            if (next_ > 0 && case_.holdRestWhile && case_.holdRestWhile()) {
                if (!holdingRest_) {
                    holdingRest_ = true;
                    state_->held(id_, got_, true, true);
                }
                QTimer::singleShot(5, this, [this] { writeNext(); });
                return;
            }
            if (holdingRest_) {
                holdingRest_ = false;
                state_->held(id_, got_, true, false);
            }
            const std::string& chunk = chunks_[next_++];
            sock_->write(chunk.data(), static_cast<qint64>(chunk.size()));
            if (case_.chunkDelayMs > 0 && next_ < chunks_.size()) {
                QTimer::singleShot(case_.chunkDelayMs, this, [this] { writeNext(); });
                return;
            }
        }
        // The order decides between endings: after a cut, silence goes before a reset, and both
        // before an end without TLS close. keepOpen applies to uncut replies; a cut one is closed
        // all the same.
        if (cut_ && case_.silentAfterCut)
            return;
        if (cut_ && case_.resetAfterCut) {
            resetOnceAcknowledged();
            return;
        }
        if (case_.endWithoutTlsClose) {
            endOnceAcknowledged();
            return;
        }
        // Sends what is still buffered before it closes.
        if (cut_ || !case_.keepOpen)
            sock_->disconnectFromHost();
    }

    // Whether every byte written has left the Qt socket and been
    // acknowledged by the peer's system.
    bool allAcknowledged() {
        sock_->flush();
        int unacknowledged = 0;
        const int fd = static_cast<int>(sock_->socketDescriptor());
        auto* ssl = qobject_cast<QSslSocket*>(sock_);
        // Bytes can wait in three places: Qt's buffer, the TLS layer's encrypted buffer and the
        // kernel's send queue, which SIOCOUTQ reports until the peer has acknowledged them. A bad
        // descriptor or a failed ioctl does not count as waiting, so the callers' retries end.
        return sock_->bytesToWrite() == 0 && (!ssl || ssl->encryptedBytesToWrite() == 0) &&
               !(fd >= 0 && ::ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0);
    }

    void endOnceAcknowledged() {
        // shutdown() acts on the descriptor beneath Qt, so whatever Qt still buffered could not be
        // sent after it.
        if (!allAcknowledged()) {
            QTimer::singleShot(2, this, [this] { endOnceAcknowledged(); });
            return;
        }
        // The FIN goes out under the TLS layer, which sends nothing more; the
        // session ends when the client closes.
        ::shutdown(static_cast<int>(sock_->socketDescriptor()), SHUT_WR);
    }

    void resetOnceAcknowledged() {
        sock_->flush();
        int unacknowledged = 0;
        const int fd = static_cast<int>(sock_->socketDescriptor());
        // A reset discards what is still in the send queue, so the client would lose part of the
        // bytes before the cut. Hence the look every 2 ms until they are acknowledged.
        if (sock_->bytesToWrite() > 0 ||
            (fd >= 0 && ::ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0)) {
            QTimer::singleShot(2, this, [this] { resetOnceAcknowledged(); });
            return;
        }
        // A linger time of zero makes the close a reset.
        const ::linger now{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        sock_->abort();
    }

    QTcpSocket* sock_;
    // Changes during the session: a route replaces the whole case, and `respond` fills in its
    // reply.
    ServerCase case_;
    std::shared_ptr<ScriptedServer::State> state_;
    int id_;
    std::string got_;
    std::vector<std::string> chunks_;
    bool holdingRest_ = false;
    std::size_t next_ = 0;
    bool recorded_ = false;
    bool answered_ = false;
    bool ended_ = false;
    bool cut_ = false;
};

// Accepts connections on the server's thread and starts a session on each. A null certificate
// makes it a plain server, any other a TLS one.
class Listener : public QTcpServer {
public:
    Listener(std::shared_ptr<ScriptedServer::State> state, QSslCertificate cert, QSslKey key,
             QObject* parent)
        : QTcpServer(parent), state_(std::move(state)), cert_(std::move(cert)),
          key_(std::move(key)) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        int id = 0;
        // The number is taken before the socket is set up, so the failure paths below have to hand
        // it back through closed().
        std::optional<ServerCase> c = state_->take(id);
        const bool tls = !cert_.isNull();
        QTcpSocket* s = tls ? new QSslSocket(this) : new QTcpSocket(this);
        if (!s->setSocketDescriptor(descriptor)) {
            state_->closed(id);
            delete s;
            return;
        }
        state_->taken(id, descriptor);
        if (!c) {
            // A connection the test did not plan for fails the test instead of going unnoticed,
            // and is dropped at once so the client does not wait for an answer.
            ADD_FAILURE() << "scripted server: a connection came with no case queued";
            state_->closed(id);
            s->abort();
            s->deleteLater();
            return;
        }
        if (tls) {
            auto* ssl = static_cast<QSslSocket*>(s);
            ssl->setLocalCertificate(cert_);
            ssl->setPrivateKey(key_);
            ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
            // Before the session may write: anything written earlier would go
            // out in clear.
            ssl->startServerEncryption();
        }
        // Not leaked: the session makes itself a child of the socket.
        new Session(s, std::move(*c), state_, id);
    }

private:
    std::shared_ptr<ScriptedServer::State> state_;
    QSslCertificate cert_;
    QSslKey key_;
};

// QSslKey has to be told the algorithm, so the file is tried as an EC key and then as an RSA key.
// An unreadable file or another kind of key gives a null key, which start() treats as failure.
QSslKey loadKey(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray pem = f.readAll();
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Ec, QSsl::Rsa}) {
        QSslKey key(pem, algorithm, QSsl::Pem);
        if (!key.isNull())
            return key;
    }
    return {};
}

} // namespace

ScriptedServer::ScriptedServer() {
    start({}, {});
}

ScriptedServer::ScriptedServer(const std::string& certPem, const std::string& keyPem) {
    start(certPem, keyPem);
}

ScriptedServer::ScriptedServer(Loopback at) : ipv6_(at == Loopback::IPv6) {
    start({}, {});
}

// The anchor is an object living on the server's thread: calls are sent to that thread through it,
// and the listener is its child. The blocking call lets the lambda capture by reference and
// ensures port_ is set before the constructor returns.
void ScriptedServer::start(const std::string& certPem, const std::string& keyPem) {
    state_ = std::make_shared<State>();
    thread_.setObjectName("ScriptedServer");
    anchor_ = new QObject;
    anchor_->moveToThread(&thread_);
    thread_.start();
    // The listener and every socket live on the server's thread, so they are
    // made and destroyed there.
    QMetaObject::invokeMethod(
        anchor_,
        [&] {
            QSslCertificate cert;
            QSslKey key;
            if (!certPem.empty()) {
                const auto certs = QSslCertificate::fromPath(QString::fromStdString(certPem));
                key = loadKey(keyPem);
                // Leaves without a listener, so port_ keeps its initial value; a TLS server whose
                // files do not load does not fall back to plain HTTP.
                if (certs.isEmpty() || key.isNull())
                    return;
                cert = certs.first();
            }
            auto* listener = new Listener(state_, cert, key, anchor_);
            // Port 0 lets the system choose a free port, which is read back below.
            if (listener->listen(ipv6_ ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost,
                                 0)) {
                port_ = listener->serverPort();
                std::lock_guard lock(state_->mutex);
                state_->listening = listener->socketDescriptor();
            }
        },
        Qt::BlockingQueuedConnection);
}

ScriptedServer::~ScriptedServer() {
    // The listener, its sockets and their sessions are destroyed on their own thread while its
    // event loop still runs; after quit() this blocking call would wait forever. The anchor is
    // deleted last, once the thread has finished.
    QMetaObject::invokeMethod(
        anchor_, [this] { qDeleteAll(anchor_->children()); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    delete anchor_;
}

void ScriptedServer::enqueue(ServerCase c) {
    // Queued cases go to connections in the order they are accepted, one case each, whatever they
    // ask for.
    std::lock_guard lock(state_->mutex);
    state_->queue.push_back(std::move(c));
}

void ScriptedServer::setDefaultCase(ServerCase c) {
    std::lock_guard lock(state_->mutex);
    // Used for any number of connections, but just while the queue is empty and no route is set.
    state_->fallback = std::move(c);
}

void ScriptedServer::setRoute(const std::string& target, ServerCase c) {
    std::lock_guard lock(state_->mutex);
    state_->routes[target] = std::move(c);
}

// Affects connections still to come: a running session has its own copy of its case and plays it
// to the end. The connection count and the list of open connections stay as they are.
void ScriptedServer::clear() {
    std::lock_guard lock(state_->mutex);
    state_->routes.clear();
    state_->queue.clear();
    state_->fallback.reset();
    state_->requests.clear();
}

std::vector<std::string> ScriptedServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

bool ScriptedServer::waitForRequests(std::size_t n, int ms) const {
    std::unique_lock lock(state_->mutex);
    // Counts the requests recorded since the start or the last clear(), not those arriving during
    // the wait, so it returns at once when there are already n. False means the time ran out.
    return state_->changed.wait_for(lock, std::chrono::milliseconds(ms),
                                    [&] { return state_->requests.size() >= n; });
}

ScriptedServer::Connections ScriptedServer::connectionsNow() const {
    // Held throughout, so no session can remove its connection from the maps while they are read
    // together.
    std::lock_guard lock(state_->mutex);
    Connections now;
    now.open = static_cast<int>(state_->open.size());
    for (const auto& [id, on] : state_->holding) {
        if (!on)
            continue;
        // A connection its client has closed is no longer held, though the
        // server's thread has not yet seen the close.
        if (const auto socket = state_->sockets.find(id); socket != state_->sockets.end()) {
            char byte = 0;
            // Peeking leaves the byte for the session to read, and MSG_DONTWAIT keeps a quiet
            // connection from blocking. A result of 0 means the client has closed; EAGAIN means it
            // is open with nothing to read.
            const ssize_t n =
                ::recv(static_cast<int>(socket->second), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                continue;
        }
        now.held.push_back(state_->open[id]);
    }
    // A connection the system has accepted and the server not yet taken is
    // open too.
    if (state_->listening >= 0) {
        // A zero timeout makes this a mere look. Readiness does not tell how many connections are
        // waiting, so one is added even if there are several.
        pollfd listening{static_cast<int>(state_->listening), POLLIN, 0};
        if (::poll(&listening, 1, 0) > 0 && (listening.revents & POLLIN))
            ++now.open;
    }
    return now;
}

int ScriptedServer::connectionCount() const {
    // Counts accepted connections since construction, including those that found no case; clear()
    // does not reset it.
    std::lock_guard lock(state_->mutex);
    return state_->connections;
}

} // namespace bm::test
