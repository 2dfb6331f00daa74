#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The library's types, kept out of this header.
struct ssl_st;
struct bio_st;
struct ssl_session_st;
struct x509_store_ctx_st;

namespace rt {

// One TLS client session: TLS 1.2 or newer, the peer's certificate checked
// against the system's CAs and those added with AddTrustedCA, and against
// the name it must carry. Its ciphertext moves one of two ways:
//   - through memory, while the owner keeps the connection: the owner feeds
//     what the connection received (Feed) and sends what the session gives
//     (TakeOutgoing); the GUI thread's socket works so, from the handshake
//     to the end of a head;
//   - through the connection's descriptor itself (UseDescriptor), once a
//     reader of its own (the body pump, on its thread) owns the connection:
//     the ciphertext fed and not read yet comes first.
// One thread at a time uses a session; it may pass from one to another.
//
// A session made with a resume key (the peer as the connection names it:
// address, port and the name checked) offers the server a session kept
// from an earlier connection under the same key, so that the handshake
// needs no certificate chain nor key exchange of its own. The peer's chain
// was verified, under the trusted CAs in force, when the kept session was
// made; the name is checked again on every connection, resumed or not.
// Sessions are kept only from connections whose peer checked out, once it
// has (a TLS 1.2 session comes with the handshake, TLS 1.3 tickets after
// it, on whatever thread reads the connection by then), at most
// kKeptPerPeer for each of kKeptPeers keys (the least recently used key
// goes first), and all are forgotten when the trusted CAs change.
class TlsSession {
public:
    enum class Status {
        // The step is done, or bytes were read.
        Ok,
        // More ciphertext must come first (or, over a descriptor, room to
        // send it: WantsWrite).
        Again,
        // The peer closed the session with its close_notify.
        Closed,
        // Over a descriptor: the connection ended without the peer's
        // close_notify, which is no end of a stream in order.
        Cut,
        // Over a descriptor: the peer reset the connection.
        Reset,
        // The session failed (ErrorText), or its peer is not trusted
        // (PeerErrors).
        Failed,
    };

    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    // A client session that expects a certificate for `peerName` (a host
    // name, sent as SNI, or an address); null when the library fails. With
    // a `resumeKey` it offers a session kept under that key, and keeps what
    // the peer gives it for the next connection (see above).
    static std::unique_ptr<TlsSession> Client(const std::string& peerName,
                                              const std::string& resumeKey = {});

    // A server that hands out tickets gives two or so per connection: ten
    // parallel connections each find one of their own.
    static constexpr std::size_t kKeptPerPeer = 10;
    static constexpr std::size_t kKeptPeers = 32;

    // Ciphertext the connection received.
    void Feed(const char* data, std::size_t size);
    // Whether ciphertext waits to be sent, and takes it.
    bool HasOutgoing() const;
    std::string TakeOutgoing();

    // Goes on with the handshake: Ok once it is done and the peer checked
    // out, Failed when it failed or the peer did not. Nothing is read or
    // written through a session whose handshake has not ended Ok.
    Status Handshake();
    bool Established() const { return state_ == State::Open; }
    bool HasFailed() const { return state_ == State::Failed; }
    // After a Handshake that found the peer untrusted: every reason, in the
    // order found, as the library's X509_V_ERR codes (a certificate that
    // does not name the peer: X509_V_ERR_HOSTNAME_MISMATCH; no certificate
    // at all: kNoPeerCertificate).
    static constexpr int kNoPeerCertificate = -1;
    const std::vector<int>& PeerErrors() const { return peerErrors_; }
    // After the handshake: whether it resumed a kept session.
    bool Resumed() const { return resumed_; }

    // Decrypts at most `room` bytes into `out`; `got` says how many (Ok).
    Status Read(char* out, std::size_t room, std::size_t& got);
    // Roughly how many bytes wait inside, decrypted or as ciphertext fed
    // (never 0 while some wait).
    std::size_t Waiting() const;
    // Encrypts the bytes for the peer (TakeOutgoing gives them).
    Status Write(const char* data, std::size_t size);
    // The reason of the last Failed, for the log; never secret material.
    const std::string& ErrorText() const { return errorText_; }

    // From now on the session reads and writes the connection `fd` itself
    // (without waiting in the call), beginning with the ciphertext fed and
    // not read yet. The caller keeps the descriptor open while the session
    // is used, and nothing may wait to be sent (HasOutgoing).
    void UseDescriptor(int fd);
    // After Again over a descriptor: it waits to send rather than to read.
    bool WantsWrite() const { return wantsWrite_; }

    // Trusts the CA certificates of a PEM file, on top of the system's, for
    // every session made from now on, in the whole process. False when the
    // file holds no certificate.
    static bool AddTrustedCA(const std::string& pemPath);
    // Back to the system's CAs alone.
    static void ResetTrustedCAs();

    // How many sessions exist now, in the whole process: one kept by a
    // connection or a reader after its end shows here.
    static std::size_t Count();

    // The kept sessions: how many keys, how many sessions, and their room
    // as the library would store them (bytes).
    struct KeptSessions {
        std::size_t peers = 0;
        std::size_t sessions = 0;
        std::size_t bytes = 0;
    };
    static KeptSessions Kept();
    // Forgets every kept session.
    static void ForgetKeptSessions();
    // For tests: the key a session with `resumeKey` keeps and looks up its
    // sessions under becomes what `hook` makes of it (unset: the key).
    static void SetResumeKeyHook(std::function<std::string(const std::string&)> hook);

    struct Wire;
    // The library's call when it has a session to keep (a TLS 1.3 ticket,
    // or a TLS 1.2 session at the handshake's end): kept at once when the
    // peer has checked out, else held until it has. Takes the reference.
    static int newSession(ssl_st* ssl, ssl_session_st* session);

private:
    enum class State { Handshaking, Open, Failed };

    TlsSession();
    Status failed(const std::string& what);
    // After a call of the library that did not succeed: what it means.
    Status ended(int result);
    void checkPeer();

    // Notes each reason the library finds against the peer's chain, and
    // lets the handshake go on, so that all of them are known; the peer is
    // refused once it has ended.
    static int verify(int ok, x509_store_ctx_st* store);

    ssl_st* ssl_ = nullptr;
    bio_st* in_ = nullptr;  // memory BIO of the ciphertext fed
    bio_st* out_ = nullptr; // memory BIO of the ciphertext to send
    std::unique_ptr<Wire> wire_;
    std::string peerName_;
    // The key its sessions are kept under (empty: none kept nor offered),
    // and the trusted CAs' generation it was made under.
    std::string resumeKey_;
    std::uint64_t generation_ = 0;
    // A session that came before the peer was checked.
    ssl_session_st* pending_ = nullptr;
    std::vector<int> peerErrors_;
    std::string errorText_;
    State state_ = State::Handshaking;
    bool wantsWrite_ = false;
    bool resumed_ = false;
};

} // namespace rt
