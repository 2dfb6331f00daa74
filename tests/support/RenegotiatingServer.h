#pragma once
#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

namespace bm::test {

// A TLS 1.2 server on 127.0.0.1 that asks its client to renegotiate in the
// middle of its answer: it takes one connection, reads the request's head,
// sends "HTTP/1.1 200 OK" with the Content-Length of `bodySize` bytes and the
// first `before` bytes of the body, then a HelloRequest, and waits for what
// the client makes of it. A client that renegotiates gets the rest of the
// body once the new handshake is done; one that refuses sends its
// no_renegotiation alert, which the server (OpenSSL) ends the connection
// at. Blocking calls on a thread of its own; the body is testBytes(bodySize,
// seed).
class RenegotiatingServer {
public:
    enum class Outcome {
        // Nothing decided yet (no client, or still talking).
        Pending,
        // The client made a second handshake.
        Renegotiated,
        // The client answered the request with its refusal.
        Refused,
        // The connection failed otherwise (see failure()).
        Failed,
    };

    RenegotiatingServer(const std::string& certPem, const std::string& keyPem, std::size_t bodySize,
                        std::size_t before, std::uint64_t seed);
    ~RenegotiatingServer();
    RenegotiatingServer(const RenegotiatingServer&) = delete;
    RenegotiatingServer& operator=(const RenegotiatingServer&) = delete;

    // 0 when it could not listen or load its certificate.
    int port() const { return port_; }
    Outcome outcome() const { return outcome_; }
    const std::string& failure() const { return failure_; }
    // Whether it has ended with the connection (outcome() is final then).
    bool done() const { return done_; }

private:
    void serve();

    void* ctx_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::size_t bodySize_;
    std::size_t before_;
    std::uint64_t seed_;
    std::atomic<Outcome> outcome_{Outcome::Pending};
    std::atomic<bool> done_{false};
    std::atomic<bool> stop_{false};
    std::string failure_;
    std::thread thread_;
};

const char* OutcomeName(RenegotiatingServer::Outcome outcome);

} // namespace bm::test
