#pragma once
#include "runtime/ChunkedDecoder.h"
#include "runtime/TlsSession.h"

#include <QtCore/QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace rt {

// Moves the rest of a body from a connection into a file on a thread of its
// own, so that the bytes of a download never pass the GUI thread: it moves
// them at the file descriptor's position, up to a limit of bytes or until the
// connection ends, through a pipe of up to kBlockBytes by splice, so that
// they are copied once (into the file's pages); when the file takes no
// splice, it reads them into one reused block of kBlockBytes and writes the
// block. Over TLS the connection's session comes along, and the thread
// decrypts the body into its block and writes the block: no byte of it
// passes the GUI thread either. A body in the chunked transfer coding comes
// with the decoder that read its first bytes: the thread reads its bytes
// into the block (never by splice: it must see them), decodes them there and
// writes only the data; the body ends with its last chunk: what came after
// it in the same read is dropped, and nothing more is read.
// The owner hears of it on the GUI thread, from the event loop: Progress at
// most every kProgressMs while bytes come (and, once they stop coming, within
// kProgressMs of the last of them), and Ended once. No byte past the
// limit is read from the connection (over TLS none is written: its records
// come whole, and a record may reach past the limit). Written() counts the
// bytes in the file, never a byte that is not there: a stop leaves the file
// holding exactly what was counted.
class BodyPump {
public:
    enum class End {
        // Still running, or never started.
        None,
        // The limit is reached.
        Done,
        // The peer closed the connection in order (FIN; over TLS its
        // close_notify) before the limit.
        Closed,
        // Over TLS: the connection ended without the peer's close_notify,
        // before the limit. Anyone on the way may have cut the stream.
        Cut,
        // The peer reset the connection.
        Reset,
        // The connection failed otherwise.
        ReadFailed,
        // A write to the file failed (a full disk): nothing after it is
        // written.
        WriteFailed,
        // A chunked body whose chunk framing makes no sense: its end cannot
        // be known. The data before the fault is in the file.
        Malformed,
    };

    static constexpr std::size_t kBlockBytes = 1 << 20;
    static constexpr int kProgressMs = 100;

    BodyPump();
    ~BodyPump(); // stops
    BodyPump(const BodyPump&) = delete;
    BodyPump& operator=(const BodyPump&) = delete;

    // Starts the thread. `socket` is a connected stream socket the pump owns
    // from now on (it closes it); `received` the body bytes that were read
    // from it already, written first; `file` a descriptor open for writing
    // at the place the body goes, which the owner keeps open and leaves
    // alone until the pump has ended or stopped; `limit` the bytes to write
    // at most (received included), or -1 for all until the connection ends;
    // `tls` the connection's TLS session when it has one (the pump reads
    // through it, and `received` is what it decrypted already); `chunks`
    // for a body in the chunked transfer coding, the decoder as it stands
    // after the body's bytes read before (`received` are the coded bytes that
    // follow them, and the limit counts data bytes): the pump ends Done with
    // the last chunk, Malformed where the framing makes no sense. False when
    // no thread could be had (the socket is closed then).
    bool Start(int socket, std::string received, int file, std::int64_t limit,
               std::unique_ptr<TlsSession> tls = nullptr,
               std::optional<ChunkedDecoder> chunks = std::nullopt);
    // Ends the thread and closes the socket; no Progress or Ended follows.
    // The file holds Written() bytes from the place the pump began.
    void Stop();

    bool Running() const { return thread_.joinable(); }
    // Read in one order with the pump's look at a waiting report: a report
    // taken while the pump counts a block sees that block, or the pump sees
    // no report waiting and posts one of it. (A weaker read may come before
    // the report's flag is cleared, and both would miss the block.)
    std::int64_t Written() const { return written_.load(); }
    // How the pump ended; None until Ended has been raised.
    End Ending() const { return shownEnd_; }
    // A chunked body: the decoding where the pump left it, once it has
    // ended or stopped.
    const std::optional<ChunkedDecoder>& Chunks() const { return chunks_; }

    std::function<void()> Progress;
    std::function<void()> Ended;

    // Called on the pump's thread after each block is written and counted,
    // with the bytes counted so far and the flag Stop raises before it waits
    // for the thread, before the next read: a test may hold the pump there,
    // until it is stopped. While one is set, Progress follows every block
    // (when none is waiting) instead of every kProgressMs. Empty: nothing.
    using BlockHook = std::function<void(std::int64_t written, const std::atomic<bool>& stopping)>;
    static void SetBlockHook(BlockHook hook);

private:
    void run(std::string received);
    // Writes the block's first `size` bytes; false when that failed.
    bool flush(std::size_t size);
    // Writes the block's first `size` bytes and counts those in the file;
    // fewer than `size` when a write failed.
    std::size_t put(std::size_t size);
    // After bytes were added to written_: Progress when due, and the hook.
    void counted();
    // Waits until the connection has `events` or the pump is stopped,
    // posting the Progress of counted bytes that fell due meanwhile; false
    // when the wait failed.
    bool await(short events);
    // The body from the connection to the file by splice; None when
    // stopped, nothing when splice is not to be had (nothing was taken from
    // the connection then, and the plain reads go on).
    std::optional<End> spliceBody(std::int64_t& left);
    // The body through the connection's TLS session; None when stopped.
    End tlsBody(std::int64_t& left);
    // The `got` bytes just read into the block at `at`: for a chunked body,
    // decoded in place. The body bytes among them, at `at`.
    std::size_t take(std::size_t at, std::size_t got);
    // A chunked body's decoding has ended, as it ended; nothing otherwise.
    std::optional<End> decodingEnded() const;
    // Whether the block, filled up to `filled`, is to be written before the
    // next read: full, or, for a chunked body whose framing the reads must
    // pass, with too little room for a read worth its call.
    bool blockDue(std::size_t filled) const;
    void post(bool end);
    void deliver(unsigned gen, bool end);

    int socket_ = -1;
    std::unique_ptr<TlsSession> tls_;
    std::optional<ChunkedDecoder> chunks_;
    int file_ = -1;
    // Wakes the thread out of its wait for the connection when stopped.
    int wake_ = -1;
    std::int64_t limit_ = -1;
    std::string block_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<std::int64_t> written_{0};
    std::atomic<bool> progressPending_{false};
    std::atomic<int> end_{0};
    std::int64_t lastPostMs_ = 0;
    // written_ when the last Progress was posted (the pump's thread's own).
    std::int64_t postedWritten_ = 0;
    // Posted calls of a stopped run find another number and do nothing.
    unsigned gen_ = 0;
    End shownEnd_ = End::None;
    QObject context_;
};

} // namespace rt
