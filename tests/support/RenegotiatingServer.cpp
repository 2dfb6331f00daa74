/*
 * Runs one TLS 1.2 connection that is asked to renegotiate between two parts of a response body,
 * and records how the client reacted. The constructor prepares the context and the listener and
 * starts a thread; serve() then does the handshake, request, first body part and HelloRequest in
 * that order on blocking calls. A message callback counts ClientHellos through a pointer attached
 * to the connection, which is how serve() tells a second handshake from the first. The results
 * reach the test through atomics, with done_ set last.
 */
#include "support/RenegotiatingServer.h"

#include "support/TestFiles.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bm::test {

namespace {

SSL_CTX* ctxOf(void* p) {
    return static_cast<SSL_CTX*>(p);
}

// Takes the entries off this thread's OpenSSL error queue while joining them, so the queue is
// empty afterwards and a later failure does not report old errors.
std::string libraryErrors() {
    std::string text;
    while (const unsigned long e = ERR_get_error()) {
        char line[256];
        ERR_error_string_n(e, line, sizeof line);
        text += (text.empty() ? "" : ", ") + std::string(line);
    }
    return text;
}

// The ClientHellos the connection has read: 1 after the first handshake, 2
// once the client begins a renegotiation.
int helloIndex() {
    // The slot is registered once per process and shared by all connections; a function-local
    // static makes that first registration thread-safe.
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

void countHellos(int writing, int, int contentType, const void* data, std::size_t size, SSL* ssl,
                 void*) {
    // The callback sees messages in both directions and record headers too. The first byte of a
    // handshake message is its type, so this leaves just ClientHellos received from the client.
    if (writing || contentType != SSL3_RT_HANDSHAKE || size == 0 ||
        static_cast<const unsigned char*>(data)[0] != SSL3_MT_CLIENT_HELLO)
        return;
    auto* n = static_cast<std::atomic<int>*>(SSL_get_ex_data(ssl, helloIndex()));
    if (n)
        ++*n;
}

bool writeAll(SSL* ssl, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t n = 0;
        if (SSL_write_ex(ssl, bytes.data() + done, bytes.size() - done, &n) != 1)
            return false;
        done += n;
    }
    return true;
}

} // namespace

const char* OutcomeName(RenegotiatingServer::Outcome outcome) {
    switch (outcome) {
    case RenegotiatingServer::Outcome::Pending:
        return "pending";
    case RenegotiatingServer::Outcome::Renegotiated:
        return "renegotiated";
    case RenegotiatingServer::Outcome::Refused:
        return "refused";
    case RenegotiatingServer::Outcome::Failed:
        return "failed";
    }
    return "?";
}

// Any early return leaves port_ at 0 and the thread unstarted. The address is bound with port 0,
// so getsockname is what tells which port the system chose, and port_ is set before the thread
// begins.
RenegotiatingServer::RenegotiatingServer(const std::string& certPem, const std::string& keyPem,
                                         std::size_t bodySize, std::size_t before,
                                         std::uint64_t seed)
    : bodySize_(bodySize), before_(before), seed_(seed) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    ctx_ = ctx;
    if (!ctx)
        return;
    // TLS 1.3 has no renegotiation.
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
    // Each record read returns, so that the end of a renegotiation is seen
    // while the client sends no data.
    SSL_CTX_clear_mode(ctx, SSL_MODE_AUTO_RETRY);
    SSL_CTX_set_msg_callback(ctx, &countHellos);
    if (SSL_CTX_use_certificate_chain_file(ctx, certPem.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, keyPem.c_str(), SSL_FILETYPE_PEM) != 1) {
        failure_ = "certificate: " + libraryErrors();
        return;
    }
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
    thread_ = std::thread([this] { serve(); });
}

RenegotiatingServer::~RenegotiatingServer() {
    // The flag comes before the join, since serve() looks at it between its waits: up to 50 ms
    // while no client has come, about a second while a read is quiet. The listener and the context
    // are released after the join because the thread uses both.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0)
        ::close(listener_);
    SSL_CTX_free(ctxOf(ctx_));
}

void RenegotiatingServer::serve() {
    int fd = -1;
    while (!stop_ && fd < 0) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0)
            fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (fd < 0) {
        // No client came before the object was destroyed, so the outcome stays Pending.
        done_ = true;
        return;
    }
    // A client that leaves everything unanswered still ends with the object.
    timeval limit{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::atomic<int> hellos{0};
    SSL* ssl = SSL_new(ctxOf(ctx_));
    SSL_set_fd(ssl, fd);
    // The counter must be attached before SSL_accept, or the first ClientHello would go uncounted
    // and the test for two would not hold after a renegotiation.
    SSL_set_ex_data(ssl, helloIndex(), &hellos);
    auto fail = [&](const std::string& what) {
        failure_ = what + ": " + libraryErrors();
        outcome_ = Outcome::Failed;
    };
    // Reads until `enough` says so; false when the connection failed (the
    // library's error queue says why) or the object is going.
    auto readUntil = [&](std::string& got, auto enough) {
        // The condition is checked before each read, so a read that delivered no data but moved
        // the handshake on still ends the loop.
        while (!enough()) {
            char buf[4096];
            std::size_t n = 0;
            if (SSL_read_ex(ssl, buf, sizeof buf, &n) == 1) {
                got.append(buf, n);
                continue;
            }
            const int e = SSL_get_error(ssl, 0);
            if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
                if (stop_)
                    return false;
                continue;
            }
            // The receive timeout can surface as a system error with EAGAIN; that means a quiet
            // client, not a broken connection, so reading goes on until the object is going.
            if (e == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK) && !stop_)
                continue;
            return false;
        }
        return true;
    };
    std::string request;
    const std::string body = testBytes(bodySize_, seed_);
    if (SSL_accept(ssl) != 1) {
        fail("handshake");
    } else if (!readUntil(request, [&] { return request.find("\r\n\r\n") != std::string::npos; })) {
        fail("request");
    } else if (!writeAll(ssl, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bodySize_) +
                                  "\r\nConnection: close\r\n\r\n" + body.substr(0, before_))) {
        // SSL_renegotiate just schedules the request and SSL_do_handshake sends it. The server
        // does not wait here for the client's answer; that is read below.
        fail("head");
    } else if (SSL_renegotiate(ssl) != 1 || SSL_do_handshake(ssl) != 1) {
        fail("HelloRequest");
    } else {
        std::string more;
        // Both conditions are needed: the handshake also counts as finished right after the
        // HelloRequest was sent, and the second ClientHello alone marks the beginning of the new
        // handshake, not its end.
        const bool renegotiated =
            readUntil(more, [&] { return hellos >= 2 && SSL_is_init_finished(ssl); });
        // Peeked, not taken, so that fail() can still list the error when it is something other
        // than a refusal.
        const unsigned long e = ERR_peek_error();
        if (renegotiated) {
            outcome_ = Outcome::Renegotiated;
            // A failure here replaces Renegotiated with Failed; the outcome is settled once done_
            // is set.
            if (!writeAll(ssl, body.substr(before_)))
                fail("rest of the body");
            else
                SSL_shutdown(ssl);
        } else if (ERR_GET_REASON(e) == SSL_R_NO_RENEGOTIATION) {
            ERR_clear_error();
            outcome_ = Outcome::Refused;
        } else {
            fail("answer to the HelloRequest");
        }
    }
    // SSL_set_fd leaves the descriptor with the caller, so freeing the connection does not close
    // it.
    SSL_free(ssl);
    ::close(fd);
    // Stored last, so a thread that sees done_ true also sees the final outcome_ and can read the
    // plain string failure_.
    done_ = true;
}

} // namespace bm::test
