#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The library's types, kept out of this header.
struct ssl_st;
struct bio_st;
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
    // name, sent as SNI, or an address); null when the library fails.
    static std::unique_ptr<TlsSession> Client(const std::string& peerName);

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

    struct Wire;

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
    std::vector<int> peerErrors_;
    std::string errorText_;
    State state_ = State::Handshaking;
    bool wantsWrite_ = false;
};

} // namespace rt
