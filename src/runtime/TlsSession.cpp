#include "runtime/TlsSession.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <sys/socket.h>

namespace rt {

// The connection's descriptor as the session's BIO, once a reader of its own
// owns the connection: first the ciphertext that came before, then the
// descriptor. Neither a read nor a write waits in the call.
struct TlsSession::Wire {
    int fd = -1;
    std::string early;
    std::size_t at = 0;
    // How the descriptor ended, when it did: a TCP end, or an error.
    bool ended = false;
    int error = 0;
};

namespace {

// A session kept for the next connection to its peer, and whether a
// connection was offered it already.
struct KeptSession {
    SSL_SESSION* session = nullptr;
    bool offered = false;
};

// The sessions kept for one key, the newest first.
struct KeptPeer {
    std::string key;
    std::deque<KeptSession> sessions;
    std::uint64_t lastUse = 0;
};

// The context sessions are made from: TLS 1.2 or newer, the peer verified
// against the system's CAs and the added ones. Remade when the added ones
// change; a session keeps the context it was made from. The sessions kept
// for resumption belong to the trusted CAs in force: a change forgets them,
// and one that a connection made under earlier CAs brings later (a TLS 1.3
// ticket read after the change) is not kept.
struct Contexts {
    std::mutex mutex;
    SSL_CTX* current = nullptr;
    std::vector<X509*> added;
    std::uint64_t generation = 1;
    std::vector<KeptPeer> kept;
    std::uint64_t uses = 0;
    std::function<std::string(const std::string&)> keyHook;
};

Contexts& contexts() {
    static Contexts c;
    return c;
}

// With the mutex held.
void forgetKept(Contexts& c) {
    for (KeptPeer& peer : c.kept)
        for (KeptSession& k : peer.sessions)
            SSL_SESSION_free(k.session);
    c.kept.clear();
}

// With the mutex held: the trusted CAs changed.
void trustChanged(Contexts& c) {
    SSL_CTX_free(c.current);
    c.current = nullptr;
    ++c.generation;
    forgetKept(c);
}

std::string keptKey(Contexts& c, const std::string& key) {
    return c.keyHook ? c.keyHook(key) : key;
}

bool usable(SSL_SESSION* session) {
    if (SSL_SESSION_is_resumable(session) != 1)
        return false;
    const long made = SSL_SESSION_get_time(session);
    const long lasts = SSL_SESSION_get_timeout(session);
    return made + lasts > static_cast<long>(std::time(nullptr));
}

// Keeps `session` (the reference is taken) under `key`, made under the
// trusted CAs of `generation`.
void keep(const std::string& key, std::uint64_t generation, SSL_SESSION* session) {
    Contexts& c = contexts();
    std::lock_guard lock(c.mutex);
    if (generation != c.generation) {
        SSL_SESSION_free(session);
        return;
    }
    const std::string k = keptKey(c, key);
    auto peer =
        std::find_if(c.kept.begin(), c.kept.end(), [&](const KeptPeer& p) { return p.key == k; });
    if (peer == c.kept.end()) {
        if (c.kept.size() >= TlsSession::kKeptPeers) {
            const auto oldest = std::min_element(
                c.kept.begin(), c.kept.end(),
                [](const KeptPeer& a, const KeptPeer& b) { return a.lastUse < b.lastUse; });
            for (KeptSession& s : oldest->sessions)
                SSL_SESSION_free(s.session);
            c.kept.erase(oldest);
        }
        c.kept.push_back({k, {}, 0});
        peer = c.kept.end() - 1;
    }
    peer->lastUse = ++c.uses;
    peer->sessions.push_front({session, false});
    while (peer->sessions.size() > TlsSession::kKeptPerPeer) {
        SSL_SESSION_free(peer->sessions.back().session);
        peer->sessions.pop_back();
    }
}

// A kept session to offer under `key` (with a reference for the caller), or
// null. A session not offered yet comes first, the newest of them: a TLS
// 1.3 ticket is meant for one connection (a server may take it only once),
// so connections that start together each get one of their own. Only when
// every one was offered is the newest offered again: a TLS 1.2 session
// serves many connections, and most servers take a ticket for its whole
// lifetime (one that does not makes a full handshake, as without it). A
// ticket is offered as a copy: the library spends the session a TLS 1.3
// handshake resumed, and the kept one stays for that last resort.
SSL_SESSION* takeKept(const std::string& key, std::uint64_t generation) {
    Contexts& c = contexts();
    std::lock_guard lock(c.mutex);
    if (generation != c.generation)
        return nullptr;
    const std::string k = keptKey(c, key);
    const auto peer =
        std::find_if(c.kept.begin(), c.kept.end(), [&](const KeptPeer& p) { return p.key == k; });
    if (peer == c.kept.end())
        return nullptr;
    peer->lastUse = ++c.uses;
    std::erase_if(peer->sessions, [](const KeptSession& s) {
        if (usable(s.session))
            return false;
        SSL_SESSION_free(s.session);
        return true;
    });
    if (peer->sessions.empty()) {
        c.kept.erase(peer);
        return nullptr;
    }
    auto fresh = std::find_if(peer->sessions.begin(), peer->sessions.end(),
                              [](const KeptSession& s) { return !s.offered; });
    KeptSession& chosen = fresh != peer->sessions.end() ? *fresh : peer->sessions.front();
    chosen.offered = true;
    if (SSL_SESSION_get_protocol_version(chosen.session) >= TLS1_3_VERSION)
        if (SSL_SESSION* copy = SSL_SESSION_dup(chosen.session))
            return copy;
    SSL_SESSION_up_ref(chosen.session);
    return chosen.session;
}

int sessionIndex() {
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// The library's queued errors as one text, the queue emptied.
std::string libraryErrors() {
    std::string text;
    while (const unsigned long e = ERR_get_error()) {
        char line[256];
        ERR_error_string_n(e, line, sizeof line);
        if (!text.empty())
            text += ", ";
        text += line;
    }
    return text;
}

BIO_METHOD* wireMethod() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "connection");
        BIO_meth_set_read_ex(m, [](BIO* b, char* out, std::size_t size, std::size_t* got) -> int {
            auto* w = static_cast<TlsSession::Wire*>(BIO_get_data(b));
            BIO_clear_retry_flags(b);
            if (w->at < w->early.size()) {
                const std::size_t n = std::min(size, w->early.size() - w->at);
                std::memcpy(out, w->early.data() + w->at, n);
                w->at += n;
                if (w->at == w->early.size()) {
                    w->early = std::string();
                    w->at = 0;
                }
                *got = n;
                return 1;
            }
            for (;;) {
                const ssize_t n = ::recv(w->fd, out, size, MSG_DONTWAIT);
                if (n > 0) {
                    *got = static_cast<std::size_t>(n);
                    return 1;
                }
                if (n == 0) {
                    w->ended = true;
                    return 0;
                }
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    BIO_set_retry_read(b);
                    return 0;
                }
                w->ended = true;
                w->error = errno;
                return 0;
            }
        });
        BIO_meth_set_write_ex(
            m, [](BIO* b, const char* data, std::size_t size, std::size_t* done) -> int {
                auto* w = static_cast<TlsSession::Wire*>(BIO_get_data(b));
                BIO_clear_retry_flags(b);
                for (;;) {
                    const ssize_t n = ::send(w->fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
                    if (n >= 0) {
                        *done = static_cast<std::size_t>(n);
                        return 1;
                    }
                    if (errno == EINTR)
                        continue;
                    if (errno == EAGAIN || errno == EWOULDBLOCK) {
                        BIO_set_retry_write(b);
                        return 0;
                    }
                    w->ended = true;
                    w->error = errno;
                    return 0;
                }
            });
        BIO_meth_set_ctrl(
            m, [](BIO*, int cmd, long, void*) -> long { return cmd == BIO_CTRL_FLUSH ? 1 : 0; });
        BIO_meth_set_create(m, [](BIO* b) -> int {
            BIO_set_init(b, 1);
            return 1;
        });
        return m;
    }();
    return method;
}

SSL_CTX* makeContext(const std::vector<X509*>& added) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx)
        return nullptr;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // A renegotiation asked for by the server is refused: nothing here needs
    // one, and the body's reader only reads.
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION);
    // The sessions to resume are kept outside the library (newSession), by
    // the connection's peer.
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(ctx, &TlsSession::newSession);
    SSL_CTX_set_default_verify_paths(ctx);
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    for (X509* cert : added)
        X509_STORE_add_cert(store, cert);
    return ctx;
}

// The current context, with a reference for the caller, and the trusted
// CAs' generation it belongs to.
SSL_CTX* takeContext(std::uint64_t& generation) {
    Contexts& c = contexts();
    std::lock_guard lock(c.mutex);
    if (!c.current)
        c.current = makeContext(c.added);
    if (c.current)
        SSL_CTX_up_ref(c.current);
    generation = c.generation;
    return c.current;
}

std::atomic<std::size_t>& sessionCount() {
    static std::atomic<std::size_t> count{0};
    return count;
}

bool isAddress(const std::string& name) {
    unsigned char bytes[16];
    return ::inet_pton(AF_INET, name.c_str(), bytes) == 1 ||
           ::inet_pton(AF_INET6, name.c_str(), bytes) == 1;
}

} // namespace

bool TlsSession::AddTrustedCA(const std::string& pemPath) {
    std::vector<X509*> certs;
    if (BIO* file = BIO_new_file(pemPath.c_str(), "r")) {
        while (X509* cert = PEM_read_bio_X509(file, nullptr, nullptr, nullptr))
            certs.push_back(cert);
        BIO_free(file);
    }
    ERR_clear_error();
    if (certs.empty())
        return false;
    Contexts& c = contexts();
    std::lock_guard lock(c.mutex);
    c.added.insert(c.added.end(), certs.begin(), certs.end());
    trustChanged(c);
    return true;
}

void TlsSession::ResetTrustedCAs() {
    Contexts& c = contexts();
    std::lock_guard lock(c.mutex);
    for (X509* cert : c.added)
        X509_free(cert);
    c.added.clear();
    trustChanged(c);
}

void TlsSession::ForgetKeptSessions() {
    Contexts& c = contexts();
    std::lock_guard lock(c.mutex);
    forgetKept(c);
}

void TlsSession::SetResumeKeyHook(std::function<std::string(const std::string&)> hook) {
    Contexts& c = contexts();
    std::lock_guard lock(c.mutex);
    c.keyHook = std::move(hook);
    forgetKept(c);
}

TlsSession::KeptSessions TlsSession::Kept() {
    Contexts& c = contexts();
    std::lock_guard lock(c.mutex);
    KeptSessions k;
    k.peers = c.kept.size();
    for (const KeptPeer& peer : c.kept)
        for (const KeptSession& s : peer.sessions) {
            ++k.sessions;
            k.bytes += static_cast<std::size_t>(std::max(0, i2d_SSL_SESSION(s.session, nullptr)));
        }
    return k;
}

std::unique_ptr<TlsSession> TlsSession::Client(const std::string& peerName,
                                               const std::string& resumeKey) {
    std::uint64_t generation = 0;
    SSL_CTX* ctx = takeContext(generation);
    if (!ctx)
        return nullptr;
    std::unique_ptr<TlsSession> s(new TlsSession);
    s->peerName_ = peerName;
    s->resumeKey_ = resumeKey;
    s->generation_ = generation;
    s->ssl_ = SSL_new(ctx);
    SSL_CTX_free(ctx); // the session holds its own reference
    if (!s->ssl_)
        return nullptr;
    s->in_ = BIO_new(BIO_s_mem());
    s->out_ = BIO_new(BIO_s_mem());
    if (!s->in_ || !s->out_) {
        BIO_free(s->in_);
        BIO_free(s->out_);
        s->in_ = s->out_ = nullptr;
        return nullptr;
    }
    // An empty memory BIO asks to be read again later rather than ending.
    BIO_set_mem_eof_return(s->in_, -1);
    BIO_set_mem_eof_return(s->out_, -1);
    SSL_set0_rbio(s->ssl_, s->in_);
    SSL_set0_wbio(s->ssl_, s->out_);
    SSL_set_ex_data(s->ssl_, sessionIndex(), s.get());
    SSL_set_verify(s->ssl_, SSL_VERIFY_PEER, &TlsSession::verify);
    // Over the descriptor records are read ahead into this much (fewer
    // calls per byte); over memory what is not read yet stays fed.
    SSL_set_default_read_buffer_len(s->ssl_, 64 * 1024);
    if (!isAddress(peerName))
        SSL_set_tlsext_host_name(s->ssl_, peerName.c_str());
    if (!resumeKey.empty()) {
        if (SSL_SESSION* kept = takeKept(resumeKey, generation)) {
            SSL_set_session(s->ssl_, kept);
            SSL_SESSION_free(kept);
        }
    }
    SSL_set_connect_state(s->ssl_);
    return s;
}

TlsSession::TlsSession() {
    ++sessionCount();
}

TlsSession::~TlsSession() {
    // To the library a connection freed before it sent its close_notify is
    // a broken one: it marks the connection's session (a kept one among
    // them) never to be resumed. A connection that stood is none such,
    // however it was closed (after a body whose length was read, or the
    // peer's close_notify); one that failed keeps the mark (the library
    // also marks its session at a fatal alert).
    if (ssl_ && state_ == State::Open)
        SSL_set_shutdown(ssl_, SSL_get_shutdown(ssl_) | SSL_SENT_SHUTDOWN);
    // The BIOs go with the session.
    SSL_free(ssl_);
    SSL_SESSION_free(pending_);
    --sessionCount();
}

std::size_t TlsSession::Count() {
    return sessionCount().load();
}

int TlsSession::verify(int ok, x509_store_ctx_st* store) {
    if (!ok) {
        auto* ssl = static_cast<SSL*>(
            X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        auto* self = ssl ? static_cast<TlsSession*>(SSL_get_ex_data(ssl, sessionIndex())) : nullptr;
        if (self)
            self->peerErrors_.push_back(X509_STORE_CTX_get_error(store));
    }
    return 1;
}

int TlsSession::newSession(ssl_st* ssl, ssl_session_st* session) {
    auto* self = static_cast<TlsSession*>(SSL_get_ex_data(ssl, sessionIndex()));
    if (!self || self->resumeKey_.empty() || self->state_ == State::Failed)
        return 0;
    if (self->state_ == State::Open) {
        keep(self->resumeKey_, self->generation_, session);
        return 1;
    }
    SSL_SESSION_free(self->pending_);
    self->pending_ = session;
    return 1;
}

void TlsSession::Feed(const char* data, std::size_t size) {
    if (size > 0)
        BIO_write(in_, data, static_cast<int>(size));
}

bool TlsSession::HasOutgoing() const {
    return out_ && !wire_ && BIO_ctrl_pending(out_) > 0;
}

std::string TlsSession::TakeOutgoing() {
    std::string bytes;
    if (!HasOutgoing())
        return bytes;
    char* data = nullptr;
    const long size = BIO_get_mem_data(out_, &data);
    if (size > 0)
        bytes.assign(data, static_cast<std::size_t>(size));
    (void)BIO_reset(out_);
    return bytes;
}

TlsSession::Status TlsSession::failed(const std::string& what) {
    state_ = State::Failed;
    errorText_ = what;
    return Status::Failed;
}

TlsSession::Status TlsSession::Handshake() {
    if (state_ == State::Open)
        return Status::Ok;
    if (state_ == State::Failed)
        return Status::Failed;
    ERR_clear_error();
    const int r = SSL_do_handshake(ssl_);
    if (r == 1) {
        resumed_ = SSL_session_reused(ssl_) == 1;
        checkPeer();
        SSL_SESSION* pending = pending_;
        pending_ = nullptr;
        if (!peerErrors_.empty()) {
            SSL_SESSION_free(pending);
            state_ = State::Failed;
            errorText_.clear();
            return Status::Failed;
        }
        state_ = State::Open;
        if (pending)
            keep(resumeKey_, generation_, pending);
        return Status::Ok;
    }
    const int e = SSL_get_error(ssl_, r);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE)
        return Status::Again;
    const std::string errors = libraryErrors();
    return failed("Error during SSL handshake: " +
                  (errors.empty() ? std::string("the connection ended") : errors));
}

void TlsSession::checkPeer() {
    X509* cert = SSL_get0_peer_certificate(ssl_);
    if (!cert) {
        peerErrors_.push_back(kNoPeerCertificate);
        return;
    }
    // Every reason against the chain was noted during the handshake; the
    // library's own verdict stands guard should one have slipped through.
    const long verdict = SSL_get_verify_result(ssl_);
    if (verdict != X509_V_OK && peerErrors_.empty())
        peerErrors_.push_back(static_cast<int>(verdict));
    const bool named = isAddress(peerName_)
                           ? X509_check_ip_asc(cert, peerName_.c_str(), 0) == 1
                           : X509_check_host(cert, peerName_.data(), peerName_.size(),
                                             X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1;
    if (!named)
        peerErrors_.push_back(X509_V_ERR_HOSTNAME_MISMATCH);
}

TlsSession::Status TlsSession::ended(int result) {
    const int e = SSL_get_error(ssl_, result);
    wantsWrite_ = e == SSL_ERROR_WANT_WRITE;
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE)
        return Status::Again;
    if (e == SSL_ERROR_ZERO_RETURN)
        return Status::Closed;
    const std::string errors = libraryErrors();
    if (wire_ && wire_->ended) {
        state_ = State::Failed;
        if (wire_->error == ECONNRESET)
            return Status::Reset;
        if (wire_->error == 0)
            return Status::Cut;
        return failed(std::strerror(wire_->error));
    }
    return failed(errors.empty() ? std::string("TLS read failed") : errors);
}

TlsSession::Status TlsSession::Read(char* out, std::size_t room, std::size_t& got) {
    got = 0;
    if (state_ != State::Open)
        return Status::Failed;
    if (room == 0)
        return Status::Ok;
    ERR_clear_error();
    const int r = SSL_read_ex(ssl_, out, room, &got);
    if (r == 1)
        return Status::Ok;
    return ended(r);
}

std::size_t TlsSession::Waiting() const {
    std::size_t n = static_cast<std::size_t>(std::max(0, SSL_pending(ssl_)));
    // A record read in and not decrypted yet counts as one whole record.
    if (n == 0 && SSL_has_pending(ssl_))
        n = SSL3_RT_MAX_PLAIN_LENGTH;
    if (!wire_ && in_)
        n += BIO_ctrl_pending(in_);
    return n;
}

TlsSession::Status TlsSession::Write(const char* data, std::size_t size) {
    if (state_ != State::Open)
        return Status::Failed;
    std::size_t done = 0;
    ERR_clear_error();
    while (done < size) {
        std::size_t n = 0;
        const int r = SSL_write_ex(ssl_, data + done, size - done, &n);
        if (r != 1)
            return ended(r);
        done += n;
    }
    return Status::Ok;
}

void TlsSession::UseDescriptor(int fd) {
    wire_ = std::make_unique<Wire>();
    wire_->fd = fd;
    char* data = nullptr;
    const long size = BIO_get_mem_data(in_, &data);
    if (size > 0)
        wire_->early.assign(data, static_cast<std::size_t>(size));
    BIO* reader = BIO_new(wireMethod());
    BIO* writer = BIO_new(wireMethod());
    if (!reader || !writer) {
        BIO_free(reader);
        BIO_free(writer);
        failed("no memory for the connection's BIO");
        return;
    }
    BIO_set_data(reader, wire_.get());
    BIO_set_data(writer, wire_.get());
    // The memory BIOs are freed as they are replaced.
    SSL_set0_rbio(ssl_, reader);
    SSL_set0_wbio(ssl_, writer);
    in_ = out_ = nullptr;
    SSL_set_read_ahead(ssl_, 1);
}

} // namespace rt
