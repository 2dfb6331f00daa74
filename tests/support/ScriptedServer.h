#pragma once
#include <QtCore/QThread>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bm::test {

// What the scripted server does with one accepted connection.
struct ServerCase {
    // Named in failure messages.
    std::string name{};
    // The answer, written one chunk per write.
    std::vector<std::string> reply{};
    // Pause between two chunks.
    int chunkDelayMs = 0;
    // Answer once the request has fully arrived: the head up to CRLFCRLF and,
    // when it has a Content-Length, that many body bytes. Off: answer as soon
    // as the connection is accepted (a peer that talks first or ignores the
    // request).
    bool waitForRequest = true;
    // Never answer; the connection stays open until the client closes it.
    bool idle = false;
    // Close instead of answering.
    bool closeWithoutAnswer = false;
    // Reset the connection (RST) instead of answering.
    bool resetWithoutAnswer = false;
    // Write the reply up to and including its first CRLFCRLF, then close.
    bool closeAfterHead = false;
    // Write the head and this many bytes of the body, then close (-1: off).
    long long cutBodyAfter = -1;
    // After the cut, fall silent with the connection open instead of closing.
    bool silentAfterCut = false;
    // After the cut, reset the connection (RST) instead of closing it, once
    // the client's system has acknowledged every byte sent, so the client
    // has all of them before the reset.
    bool resetAfterCut = false;
    // Over TLS: after the reply (or the cut), end the TCP stream in order
    // (FIN) without the TLS close_notify, once the client's system has
    // acknowledged every byte sent: a proxy or a middlebox that drops the
    // tunnel under the server's feet.
    bool endWithoutTlsClose = false;
    // Leave the connection open after the whole reply (default: close it).
    bool keepOpen = false;
    // When not empty, the request must equal this, or with expectPrefix begin
    // with it; a difference is reported as a test failure.
    std::string expectRequest{};
    bool expectPrefix = false;
    // Set by the server for a connection answered by its path (setRoute).
    bool byPath = false;
    // When set, the reply is made from the request (on the server's thread)
    // in place of `reply`: a peer whose answer depends on what was asked.
    std::function<std::vector<std::string>(const std::string& request)> respond{};
    // When set, the answer to a request for which this holds waits until it
    // no longer does, looked at again every few milliseconds on the server's
    // thread while the other connections are served: a peer that answers one
    // request only once the client has done something else (written other
    // files whole, say). It must come to hold false.
    std::function<bool(const std::string& request)> holdWhile{};
    // When set, the chunks after the first wait while this holds (looked at
    // every few milliseconds on the server's thread): a peer that stops in
    // the middle of its body until the client has done something else.
    std::function<bool()> holdRestWhile{};
};

// A server on 127.0.0.1 (or ::1) and a port the system chooses, running on its own
// thread, so that it answers while the code under test blocks the test's
// thread. Each accepted connection takes the next queued case, in order, or
// the default case when the queue is empty. Optionally TLS, with a certificate
// and key from PEM files.
class ScriptedServer {
public:
    ScriptedServer();
    ScriptedServer(const std::string& certPem, const std::string& keyPem);
    // A plain server on the loopback address of that family: 127.0.0.1 or
    // ::1.
    enum class Loopback { IPv4, IPv6 };
    explicit ScriptedServer(Loopback at);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    // 0 when the server could not listen (or the certificate or key did not load).
    int port() const { return port_; }

    void enqueue(ServerCase c);
    // Served whenever the queue is empty.
    void setDefaultCase(ServerCase c);
    // A site: while the queue is empty and routes exist, each request is
    // answered by the case of its request target (the path of "GET /a
    // HTTP/1.0"), or with a 404 when none is set.
    void setRoute(const std::string& target, ServerCase c);
    // Drops the queued cases, the default case and the recorded requests.
    void clear();

    // Every request received, one per connection, in the order they completed
    // (a connection that ends early records what it had, if anything).
    std::vector<std::string> requests() const;
    // Blocks until at least n requests are recorded or ms pass.
    bool waitForRequests(std::size_t n, int ms) const;
    int connectionCount() const;

    // The connections open now (accepted by the system and not yet ended by
    // either side) and, of those, the ones whose answer the server holds back
    // now (holdWhile, or holdRestWhile part way through the body) while their
    // client still waits for it, with their requests: a test that drives its client step by step
    // knows from them when nothing more can happen until it lets an answer go.
    struct Held {
        std::string request;
        // Held part way through the body rather than before the answer.
        bool partWay = false;
    };
    struct Connections {
        int open = 0;
        std::vector<Held> held;
    };
    Connections connectionsNow() const;

    struct State;

private:
    void start(const std::string& certPem, const std::string& keyPem);

    std::shared_ptr<State> state_;
    QThread thread_;
    QObject* anchor_ = nullptr;
    int port_ = 0;
    bool ipv6_ = false;
};

} // namespace bm::test
