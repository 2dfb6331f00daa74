#include "app/SecondStart.h"

#include "app/SecondStartCodec.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtNetwork/QLocalSocket>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace app {

namespace {

constexpr char kAccepted = 'A';
constexpr char kRefused = 'R';
constexpr const char* kSocketName = "brackenmoore.socket";
// Out of descriptors with no connection of ours to give up: accepting waits
// this long before it tries again.
constexpr int kAcceptPauseMs = 200;

// A folder that only this user may enter: a folder (not a link) that this
// user owns. Missing, it is made when `make` says so; ours but open to
// others, it is closed to them.
bool privateFolder(const std::string& path, bool make) {
    if (path.empty() || path.front() != '/')
        return false;
    if (make && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    return (st.st_mode & 077) == 0 || ::chmod(path.c_str(), st.st_mode & 0700) == 0;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// A socket's path, and the name it is made under first (a dot and the
// process number more), must fit sockaddr_un with its terminating NUL.
bool fitsASocket(const std::string& folder) {
    return folder.size() + 1 + std::strlen(kSocketName) + 12 < sizeof(sockaddr_un::sun_path);
}

} // namespace

// One second start talking to the running copy. It goes when the other side
// goes, when it has not sent its whole batch within the idle limit, or when
// the running copy needs room for a newer connection.
class SecondStart::Connection : public QObject {
public:
    Connection(SecondStart& owner, QLocalSocket* socket, int idleLimitMs, QObject* parent)
        : QObject(parent), owner_(owner), socket_(socket) {
        socket_->setParent(this);
        QObject::connect(socket_, &QLocalSocket::readyRead, this, [this] { read(); });
        QObject::connect(socket_, &QLocalSocket::disconnected, this, [this] { end(); });
        idle_.setSingleShot(true);
        QObject::connect(&idle_, &QTimer::timeout, this, [this] {
            // What arrived while the loop was busy counts; its handlers may
            // run a loop of their own in which this connection goes.
            const QPointer<Connection> self(this);
            read();
            if (self)
                end();
        });
        idle_.start(idleLimitMs);
    }
    ~Connection() override { owner_.forget(this); }

    // Takes in what has come so far; the owner has counted the connection.
    void Start() { read(); }

    // Closes the connection at once; the object goes from the loop.
    void end() {
        if (ended_)
            return;
        ended_ = true;
        idle_.stop();
        socket_->abort();
        deleteLater();
    }

private:
    void read() {
        if (done_ || ended_)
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
        // A handler may run a loop of its own (a dialog), in which this
        // connection can go (its peer closes, its time is up): nothing of
        // it is used once the first handler has been called.
        SecondStart& owner = owner_;
        const std::vector<SecondStartMessage> batch = std::move(batch_);
        batch_.clear();
        if (batch.empty()) {
            owner.Activated();
            return;
        }
        for (const SecondStartMessage& m : batch)
            owner.Received(m);
    }

    void finish(const std::string& answer) {
        done_ = true;
        socket_->write(answer.data(), static_cast<qint64>(answer.size()));
        socket_->flush();
        socket_->disconnectFromServer();
    }

    SecondStart& owner_;
    QLocalSocket* socket_;
    QTimer idle_;
    SecondStartCodec codec_;
    std::vector<SecondStartMessage> batch_;
    bool done_ = false;
    bool ended_ = false;
};

SecondStart::SecondStart() = default;

SecondStart::~SecondStart() {
    Close();
    // The connections go with their holder, each forgetting itself while
    // the list is still there.
    holder_.reset();
}

std::string SecondStart::Folder() {
    // $XDG_RUNTIME_DIR is the user's own by its definition; it is only
    // checked, never changed.
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    if (privateFolder(runtime, false) && fitsASocket(runtime))
        return runtime;
    // In the shared temporary folder any user may make any name first: a
    // name taken by another user, or a link, is passed over.
    std::string tmp = environment("TMPDIR");
    if (tmp.empty() || tmp.front() != '/')
        tmp = "/tmp";
    while (tmp.size() > 1 && tmp.back() == '/')
        tmp.pop_back();
    const std::string shared = tmp + "/brackenmoore-" + std::to_string(::getuid());
    if (fitsASocket(shared) && privateFolder(shared, true))
        return shared;
    std::string cache = environment("XDG_CACHE_HOME");
    if (cache.empty() || cache.front() != '/') {
        const std::string home = environment("HOME");
        if (home.empty() || home.front() != '/')
            return {};
        cache = home + "/.cache";
    }
    std::error_code ec;
    std::filesystem::create_directories(cache, ec);
    const std::string own = cache + "/brackenmoore";
    if (fitsASocket(own) && privateFolder(own, true))
        return own;
    return {};
}

std::string SecondStart::SocketPath() {
    const std::string folder = Folder();
    return folder.empty() ? std::string() : folder + "/" + kSocketName;
}

SecondStart::Handoff SecondStart::SendToRunning(const std::vector<SecondStartMessage>& messages,
                                                int timeoutMs, std::string* reason) {
    const std::string path = SocketPath();
    if (path.empty())
        return Handoff::NoRunningCopy;
    // What a second start hands over goes only to a copy of our own user.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
        return Handoff::NoRunningCopy;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(path));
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
    if (fd_ >= 0)
        return true;
    const std::string path = SocketPath();
    if (path.empty())
        return false;
    // A copy that listens answers; a file left by one that ended does not.
    {
        QLocalSocket probe;
        probe.connectToServer(QString::fromStdString(path));
        if (probe.waitForConnected(1000))
            return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // Made under a name of its own and put in place once it listens, so that
    // a start never finds the socket unable to take its connection. The
    // folder is ours alone: whatever stands at the name is ours, a socket or
    // file left behind is replaced, a folder stays and fails the rename.
    const std::string made = path + "." + std::to_string(::getpid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    struct stat st {};
    const bool fits = made.size() < sizeof address.sun_path;
    if (fits) {
        std::memcpy(address.sun_path, made.c_str(), made.size() + 1);
        ::unlink(made.c_str());
    }
    if (!fits || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    if (::chmod(made.c_str(), 0600) != 0 || ::listen(fd, 64) != 0 ||
        ::rename(made.c_str(), path.c_str()) != 0 || ::lstat(path.c_str(), &st) != 0) {
        ::unlink(made.c_str());
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = path;
    inode_ = st.st_ino;
    holder_ = std::make_unique<QObject>();
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, holder_.get());
    QObject::connect(notifier_, &QSocketNotifier::activated, holder_.get(), [this] { accept(); });
    resume_ = new QTimer(holder_.get());
    resume_->setSingleShot(true);
    QObject::connect(resume_, &QTimer::timeout, holder_.get(), [this] {
        if (notifier_)
            notifier_->setEnabled(true);
        accept();
    });
    return true;
}

void SecondStart::Close() {
    if (fd_ < 0)
        return;
    notifier_->setEnabled(false);
    resume_->stop();
    ::close(fd_);
    fd_ = -1;
    // Only the socket this copy made: never one that has taken its place.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == inode_)
        ::unlink(path_.c_str());
}

bool SecondStart::IsListening() const {
    return fd_ >= 0;
}

void SecondStart::accept() {
    while (fd_ >= 0) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
                continue;
            // Out of descriptors (or memory): a connection of ours makes room
            // for the one that waits; with none, accepting pauses, and the
            // waiting connection stays queued until it can be taken.
            ++acceptFailures_;
            if (!connections_.empty()) {
                closeOldest();
                continue;
            }
            pauseAccepting();
            return;
        }
        if (static_cast<int>(connections_.size()) >= kMaxConnections)
            closeOldest();
        auto* socket = new QLocalSocket;
        if (!socket->setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
            delete socket;
            ::close(fd);
            continue;
        }
        auto* connection = new Connection(*this, socket, idleLimitMs_, holder_.get());
        connections_.push_back(connection);
        connection->Start();
    }
}

void SecondStart::pauseAccepting() {
    notifier_->setEnabled(false);
    resume_->start(kAcceptPauseMs);
}

void SecondStart::closeOldest() {
    Connection* oldest = connections_.front();
    connections_.pop_front();
    oldest->end();
}

void SecondStart::forget(Connection* connection) {
    connections_.remove(connection);
}

} // namespace app
