#include "runtime/BodyPump.h"

#include "runtime/ByteBlocks.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace rt {

namespace {

BodyPump::BlockHook& blockHook() {
    static BodyPump::BlockHook hook;
    return hook;
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void BodyPump::SetBlockHook(BlockHook hook) {
    blockHook() = std::move(hook);
}

BodyPump::BodyPump() = default;

BodyPump::~BodyPump() {
    Stop();
}

bool BodyPump::Start(int socket, std::string received, int file, std::int64_t limit,
                     std::unique_ptr<TlsSession> tls, std::optional<ChunkedDecoder> chunks) {
    Stop();
    socket_ = socket;
    tls_ = std::move(tls);
    chunks_ = std::move(chunks);
    if (tls_)
        tls_->UseDescriptor(socket_);
    file_ = file;
    limit_ = limit;
    stop_ = false;
    written_ = 0;
    postedWritten_ = 0;
    end_ = 0;
    progressPending_ = false;
    shownEnd_ = End::None;
    lastPostMs_ = nowMs();
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
        Stop();
        return false;
    }
    block_ = ByteBlocks::Take(kBlockBytes);
    ByteBlocks::Extend(block_, kBlockBytes - block_.size());
    ++gen_;
    try {
        thread_ =
            std::thread([this, bytes = std::move(received)]() mutable { run(std::move(bytes)); });
    } catch (const std::system_error&) {
        Stop();
        return false;
    }
    return true;
}

void BodyPump::Stop() {
    if (thread_.joinable()) {
        stop_ = true;
        const std::uint64_t one = 1;
        if (::write(wake_, &one, sizeof one) < 0) {
            // The thread looks at the flag before each wait as well.
        }
        thread_.join();
    }
    ++gen_;
    tls_.reset();
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
    if (wake_ >= 0)
        ::close(wake_);
    wake_ = -1;
    file_ = -1;
    if (!block_.empty()) {
        block_.clear();
        ByteBlocks::Give(std::move(block_));
        block_ = std::string();
    }
}

bool BodyPump::flush(std::size_t size) {
    if (size == 0)
        return true;
    if (put(size) < size)
        return false;
    counted();
    return true;
}

std::size_t BodyPump::put(std::size_t size) {
    // A write cut short (a full disk) still counts the bytes it put in the
    // file, so that the count is what the file holds.
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(file_, block_.data() + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    if (done > 0)
        written_.fetch_add(static_cast<std::int64_t>(done));
    return done;
}

void BodyPump::counted() {
    const std::int64_t now = written_.load();
    const BlockHook& hook = blockHook();
    if (!progressPending_ && (hook || nowMs() - lastPostMs_ >= kProgressMs))
        post(false);
    if (hook)
        hook(now, stop_);
}

void BodyPump::run(std::string received) {
    auto finish = [this](End end) {
        end_ = static_cast<int>(end);
        post(true);
    };
    std::int64_t left = limit_;
    if (!received.empty()) {
        std::size_t size =
            chunks_ ? chunks_->Decode(received.data(), received.size()) : received.size();
        if (left >= 0 && static_cast<std::int64_t>(size) > left)
            size = static_cast<std::size_t>(left);
        // The bytes read before the pump began go first, through the block
        // so that the hook sees them as any other.
        for (std::size_t at = 0; at < size;) {
            const std::size_t n = std::min(size - at, block_.size());
            std::copy_n(received.data() + at, n, block_.data());
            if (!flush(n)) {
                finish(End::WriteFailed);
                return;
            }
            at += n;
        }
        if (left >= 0)
            left -= static_cast<std::int64_t>(size);
    }
    if (const std::optional<End> end = decodingEnded()) {
        finish(*end);
        return;
    }
    if (tls_) {
        if (const End end = tlsBody(left); end != End::None)
            finish(end);
        return;
    }
    // The bytes go from the connection to the file through a pipe and never
    // into this process: one copy (into the file's pages) instead of two.
    // A chunked body's bytes are decoded here: it reads them itself.
    if (const std::optional<End> end = chunks_ ? std::nullopt : spliceBody(left)) {
        if (*end != End::None)
            finish(*end);
        return;
    }
    std::size_t filled = 0;
    for (;;) {
        if (stop_)
            return;
        if (left == 0) {
            finish(flush(filled) ? End::Done : End::WriteFailed);
            return;
        }
        std::size_t room = block_.size() - filled;
        if (left > 0)
            room = std::min(room, static_cast<std::size_t>(left));
        const ssize_t got = ::recv(socket_, block_.data() + filled, room, MSG_DONTWAIT);
        if (got > 0) {
            const std::size_t body = take(filled, static_cast<std::size_t>(got));
            filled += body;
            if (left > 0)
                left -= static_cast<std::int64_t>(body);
            if (const std::optional<End> end = decodingEnded()) {
                finish(flush(filled) ? *end : End::WriteFailed);
                return;
            }
            if (blockDue(filled) || left == 0) {
                if (!flush(filled)) {
                    finish(End::WriteFailed);
                    return;
                }
                filled = 0;
            }
            continue;
        }
        const int error = got == 0 ? 0 : errno;
        if (error == EINTR)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            // What came is written before the wait for more.
            if (filled > 0) {
                if (!flush(filled)) {
                    finish(End::WriteFailed);
                    return;
                }
                filled = 0;
                continue;
            }
            if (!await(POLLIN)) {
                finish(End::ReadFailed);
                return;
            }
            continue;
        }
        // The end of the connection: what came before it is the file's.
        if (!flush(filled)) {
            finish(End::WriteFailed);
            return;
        }
        finish(got == 0 ? End::Closed : error == ECONNRESET ? End::Reset : End::ReadFailed);
        return;
    }
}

std::optional<BodyPump::End> BodyPump::spliceBody(std::int64_t& left) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) < 0)
        return std::nullopt;
    struct Pipe {
        int in, out;
        ~Pipe() {
            ::close(in);
            ::close(out);
        }
    } pipe{ends[0], ends[1]};
    // A pipe as large as a block, where the system allows it; the default
    // one otherwise.
    ::fcntl(pipe.out, F_SETPIPE_SZ, static_cast<int>(kBlockBytes));
    const int capacity = ::fcntl(pipe.out, F_GETPIPE_SZ);
    // The pump's reads never wait in the call; it waits in poll, where a
    // stop reaches it.
    const int flags = ::fcntl(socket_, F_GETFL);
    if (capacity <= 0 || flags < 0 || ::fcntl(socket_, F_SETFL, flags | O_NONBLOCK) < 0)
        return std::nullopt;
    bool fileTakesSplice = true;
    std::size_t inPipe = 0;
    // Moves what the pipe holds into the file; each byte is counted once it
    // is there. A file that takes no splice is written from the block
    // instead, here and for the rest of the body.
    auto drain = [&]() -> bool {
        while (inPipe > 0) {
            if (fileTakesSplice) {
                const ssize_t n = ::splice(pipe.in, nullptr, file_, nullptr, inPipe, SPLICE_F_MOVE);
                if (n > 0) {
                    inPipe -= static_cast<std::size_t>(n);
                    written_.fetch_add(n);
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0 && errno == EINVAL) {
                    fileTakesSplice = false;
                    continue;
                }
                return false;
            }
            const ssize_t n = ::read(pipe.in, block_.data(), std::min(inPipe, block_.size()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || put(static_cast<std::size_t>(n)) < static_cast<std::size_t>(n))
                return false;
            inPipe -= static_cast<std::size_t>(n);
        }
        counted();
        return true;
    };
    for (;;) {
        if (stop_)
            return End::None;
        if (!fileTakesSplice)
            return std::nullopt;
        if (left == 0)
            return drain() ? End::Done : End::WriteFailed;
        std::size_t room = static_cast<std::size_t>(capacity) - inPipe;
        if (left > 0)
            room = std::min(room, static_cast<std::size_t>(left));
        if (room == 0) {
            if (!drain())
                return End::WriteFailed;
            continue;
        }
        const ssize_t got =
            ::splice(socket_, nullptr, pipe.out, nullptr, room, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (got > 0) {
            inPipe += static_cast<std::size_t>(got);
            if (left > 0)
                left -= got;
            if (inPipe == static_cast<std::size_t>(capacity) || left == 0) {
                if (!drain())
                    return End::WriteFailed;
            }
            continue;
        }
        const int error = got == 0 ? 0 : errno;
        if (error == EINTR)
            continue;
        // Nothing came yet and the connection takes no splice: the plain
        // reads go on from here.
        if (error == EINVAL && inPipe == 0)
            return std::nullopt;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            // The connection has nothing more now, or the pipe is full: what
            // came is written before the wait for more.
            if (inPipe > 0) {
                if (!drain())
                    return End::WriteFailed;
                continue;
            }
            if (!await(POLLIN))
                return End::ReadFailed;
            continue;
        }
        // The end of the connection: what came before it is the file's.
        if (!drain())
            return End::WriteFailed;
        return got == 0 ? End::Closed : error == ECONNRESET ? End::Reset : End::ReadFailed;
    }
}

BodyPump::End BodyPump::tlsBody(std::int64_t& left) {
    std::size_t filled = 0;
    for (;;) {
        if (stop_)
            return End::None;
        if (left == 0)
            return flush(filled) ? End::Done : End::WriteFailed;
        std::size_t room = block_.size() - filled;
        if (left > 0)
            room = std::min(room, static_cast<std::size_t>(left));
        std::size_t got = 0;
        const TlsSession::Status status = tls_->Read(block_.data() + filled, room, got);
        if (status == TlsSession::Status::Ok) {
            const std::size_t body = take(filled, got);
            filled += body;
            if (left > 0)
                left -= static_cast<std::int64_t>(body);
            if (const std::optional<End> end = decodingEnded())
                return flush(filled) ? *end : End::WriteFailed;
            if (blockDue(filled) || left == 0) {
                if (!flush(filled))
                    return End::WriteFailed;
                filled = 0;
            }
            continue;
        }
        if (status == TlsSession::Status::Again) {
            // What came is written before the wait for more.
            if (filled > 0) {
                if (!flush(filled))
                    return End::WriteFailed;
                filled = 0;
                continue;
            }
            if (!await(tls_->WantsWrite() ? POLLOUT : POLLIN))
                return End::ReadFailed;
            continue;
        }
        // The end of the stream: what came before it is the file's.
        if (!flush(filled))
            return End::WriteFailed;
        switch (status) {
        case TlsSession::Status::Closed:
            return End::Closed;
        case TlsSession::Status::Cut:
            return End::Cut;
        case TlsSession::Status::Reset:
            return End::Reset;
        default:
            return End::ReadFailed;
        }
    }
}

std::size_t BodyPump::take(std::size_t at, std::size_t got) {
    return chunks_ ? chunks_->Decode(block_.data() + at, got) : got;
}

std::optional<BodyPump::End> BodyPump::decodingEnded() const {
    if (chunks_ && chunks_->Done())
        return End::Done;
    if (chunks_ && chunks_->Malformed())
        return End::Malformed;
    return std::nullopt;
}

bool BodyPump::blockDue(std::size_t filled) const {
    // A chunked body's reads may bring little data and much framing: the
    // block is written while a read still has room enough.
    constexpr std::size_t kLeastRoom = 64 * 1024;
    return filled == block_.size() || (chunks_ && block_.size() - filled < kLeastRoom);
}

bool BodyPump::await(short events) {
    pollfd fds[2] = {{socket_, events, 0}, {wake_, POLLIN, 0}};
    for (;;) {
        // Bytes the owner has not heard of are told once their news is due,
        // so that a silence of the peer never hides them. A report still on
        // its way tells them already: the owner reads the count as it is
        // when it takes the report, not as it was when it was posted.
        const bool untold = !progressPending_ && written_.load() != postedWritten_;
        const int wait = untold ? static_cast<int>(std::clamp<std::int64_t>(
                                      kProgressMs - (nowMs() - lastPostMs_), 0, kProgressMs))
                                : -1;
        const int ready = ::poll(fds, 2, wait);
        if (ready < 0)
            return errno == EINTR;
        if (ready > 0)
            return true;
        if (stop_)
            return true;
        post(false);
    }
}

void BodyPump::post(bool end) {
    if (!end) {
        progressPending_ = true;
        lastPostMs_ = nowMs();
        postedWritten_ = written_.load();
    }
    // gen_ changes only on the GUI thread, and only once this thread has
    // been joined.
    const unsigned gen = gen_;
    QMetaObject::invokeMethod(
        &context_, [this, gen, end] { deliver(gen, end); }, Qt::QueuedConnection);
}

void BodyPump::deliver(unsigned gen, bool end) {
    if (gen != gen_ || shownEnd_ != End::None)
        return;
    if (!end) {
        progressPending_ = false;
        if (Progress)
            Progress();
        return;
    }
    thread_.join();
    shownEnd_ = static_cast<End>(end_.load());
    tls_.reset();
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
    if (Ended)
        Ended();
}

} // namespace rt
