#pragma once
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bm::test {

// A TCP listener on 127.0.0.1 that belongs to another user (uid and gid
// 65534, "nobody"): a child process takes that user before it makes its
// socket, so the socket and the connection it accepts are that user's. It
// takes one connection, writes `greeting` to it, and hands what the
// connection sends back to the test until the other side closes.
//
// Only root can take another user; elsewhere, or when the port is taken,
// ok() is false and whyNot() says why (for the skip message).
class ForeignListener {
public:
    static constexpr unsigned kUid = 65534;

    explicit ForeignListener(int port = 0, std::string greeting = {})
        : greeting_(std::move(greeting)) {
        if (::geteuid() != 0) {
            whyNot_ = "only root can listen as another user";
            return;
        }
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            whyNot_ = "no pipe";
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            child(fds[1], port);
        }
        ::close(fds[1]);
        pipe_ = fds[0];
        if (pid_ < 0) {
            whyNot_ = "cannot fork";
            return;
        }
        std::int32_t answer = 0;
        if (!readWhole(&answer, sizeof answer)) {
            whyNot_ = "the listener did not start";
            return;
        }
        if (answer <= 0) {
            whyNot_ = "cannot listen on 127.0.0.1:" + std::to_string(port) +
                      " as another user: " + std::strerror(-answer);
            return;
        }
        port_ = answer;
        ::fcntl(pipe_, F_SETFL, O_NONBLOCK);
    }
    ~ForeignListener() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (pipe_ >= 0)
            ::close(pipe_);
    }
    ForeignListener(const ForeignListener&) = delete;
    ForeignListener& operator=(const ForeignListener&) = delete;

    bool ok() const { return port_ > 0; }
    const std::string& whyNot() const { return whyNot_; }
    int port() const { return port_; }

    // Takes in what the child has reported so far; call while waiting.
    void pump() {
        char buf[4096];
        for (;;) {
            const ssize_t n = pipe_ >= 0 ? ::read(pipe_, buf, sizeof buf) : 0;
            if (n > 0) {
                std::size_t at = 0;
                if (!accepted_) {
                    accepted_ = buf[0] == 'A';
                    at = 1;
                }
                received_.append(buf + at, static_cast<std::size_t>(n) - at);
                continue;
            }
            if (n == 0)
                ended_ = true;
            return;
        }
    }
    // A connection was taken.
    bool accepted() {
        pump();
        return accepted_;
    }
    // What the connection sent.
    const std::string& received() {
        pump();
        return received_;
    }
    // The connection was taken and its other side has closed it.
    bool closedByPeer() {
        pump();
        return accepted_ && ended_;
    }

private:
    bool readWhole(void* to, std::size_t n) {
        auto* p = static_cast<char*>(to);
        while (n > 0) {
            const ssize_t got = ::read(pipe_, p, n);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            p += got;
            n -= static_cast<std::size_t>(got);
        }
        return true;
    }

    // Only calls that are safe after fork in a threaded program; the child
    // ends with its parent, and by itself after two minutes of nothing.
    [[noreturn]] void child(int report, int port) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        auto fail = [report](int error) {
            const std::int32_t code = -error;
            (void)!::write(report, &code, sizeof code);
            ::_exit(1);
        };
        if (::setgroups(0, nullptr) != 0 || ::setgid(kUid) != 0 || ::setuid(kUid) != 0)
            fail(errno);
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0)
            fail(errno);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 4) != 0 ||
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0)
            fail(errno);
        const std::int32_t bound = ntohs(a.sin_port);
        if (::write(report, &bound, sizeof bound) != sizeof bound)
            ::_exit(1);
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, 120000) != 1)
            ::_exit(1);
        const int c = ::accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0 || ::write(report, "A", 1) != 1)
            ::_exit(1);
        for (std::size_t sent = 0; sent < greeting_.size();) {
            const ssize_t n = ::send(c, greeting_.data() + sent, greeting_.size() - sent, 0);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        char buf[4096];
        for (;;) {
            pollfd q{c, POLLIN, 0};
            if (::poll(&q, 1, 120000) != 1)
                ::_exit(1);
            const ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0)
                ::_exit(0);
            if (::write(report, buf, static_cast<std::size_t>(n)) != n)
                ::_exit(1);
        }
    }

    std::string greeting_;
    std::string whyNot_;
    std::string received_;
    pid_t pid_ = -1;
    int pipe_ = -1;
    int port_ = 0;
    bool accepted_ = false;
    bool ended_ = false;
};

} // namespace bm::test
