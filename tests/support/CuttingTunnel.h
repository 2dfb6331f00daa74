#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

namespace bm::test {

// A proxy on 127.0.0.1 that takes one CONNECT, opens the tunnel to the
// 127.0.0.1 port it names and passes the bytes both ways, until `cutAfter`
// bytes have come from the server: it passes those, then ends the client's
// side in order (FIN) and drops the server, as a proxy that gives up on a
// tunnel does. Over TLS the cut may fall inside a record, and no close_notify
// ever reaches the client. Its thread ends by itself once the client closes,
// or with the object.
class CuttingTunnel {
public:
    explicit CuttingTunnel(long long cutAfter) : cutAfter_(cutAfter) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~CuttingTunnel() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            ::close(listener_);
    }
    CuttingTunnel(const CuttingTunnel&) = delete;
    CuttingTunnel& operator=(const CuttingTunnel&) = delete;

    // 0 when it could not listen.
    int port() const { return port_; }
    // The CONNECT request's first line, once it came.
    std::string request() const {
        return ready_ ? request_.substr(0, request_.find("\r\n")) : std::string();
    }
    // The bytes passed from the server to the client.
    long long passed() const { return passed_; }

private:
    // Waits for `fd` to become readable; false when stopped.
    bool readable(int fd) {
        pollfd p{fd, POLLIN, 0};
        while (!stop_) {
            if (::poll(&p, 1, 50) > 0)
                return true;
        }
        return false;
    }

    void run() {
        if (!readable(listener_))
            return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        serve(client);
        ::close(client);
    }

    void serve(int client) {
        std::string head;
        char buf[16384];
        while (head.find("\r\n\r\n") == std::string::npos) {
            if (!readable(client))
                return;
            const ssize_t n = ::read(client, buf, sizeof buf);
            if (n <= 0)
                return;
            head.append(buf, static_cast<std::size_t>(n));
        }
        request_ = head;
        ready_ = true;
        const std::size_t colon = head.find(':');
        const int port = colon == std::string::npos ? 0 : std::atoi(head.c_str() + colon + 1);
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            if (server >= 0)
                ::close(server);
            return;
        }
        const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
        if (::write(client, established.data(), established.size()) < 0) {
            ::close(server);
            return;
        }
        pass(client, server, buf, sizeof buf);
        ::close(server);
        // The client's side ends in order; what the client still sends is
        // read and dropped until it closes.
        ::shutdown(client, SHUT_WR);
        while (readable(client) && ::read(client, buf, sizeof buf) > 0) {
        }
    }

    void pass(int client, int server, char* buf, std::size_t size) {
        while (!stop_ && passed_ < cutAfter_) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0)
                continue;
            if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::read(client, buf, size);
                if (n <= 0 || ::write(server, buf, static_cast<std::size_t>(n)) != n)
                    return;
            }
            if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const long long room = cutAfter_ - passed_;
                const ssize_t n = ::read(
                    server, buf, std::min<std::size_t>(size, static_cast<std::size_t>(room)));
                if (n <= 0 || ::write(client, buf, static_cast<std::size_t>(n)) != n)
                    return;
                passed_ += n;
            }
        }
    }

    long long cutAfter_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ready_{false};
    std::string request_;
    std::atomic<long long> passed_{0};
};

} // namespace bm::test
