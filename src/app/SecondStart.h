#pragma once
#include "app/SecondStartMessage.h"
#include "runtime/Event.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

class QObject;
class QSocketNotifier;
class QTimer;

namespace app {

// The bridge between two starts of the program, in place of the AppleEvents
// of the old program: a second start hands its URLs and documents to the
// running copy over a per-user local socket and exits; with no running copy
// the program starts and handles them itself.
//
// The socket is "brackenmoore.socket" in a folder of the user's own
// (Folder): $XDG_RUNTIME_DIR, else "brackenmoore-<uid>" in the temporary
// folder, else "brackenmoore" in the user's cache folder; the socket is
// readable and writable by its owner only, and a second start talks only to
// a socket that its own user owns. The wire form and what the running copy
// accepts are SecondStartCodec's.
//
// A batch is applied only when its end record has arrived whole and every
// record of it was accepted: a batch cut short or partly refused applies
// nothing. The running copy answers "A", or "R" followed by the reason.
// An empty batch (a second start without arguments) asks the running copy to
// come forward.
//
// The running copy keeps listening whatever its connections do: a
// connection that has not sent its whole batch within the idle limit is
// closed, at most kMaxConnections are open at once (a new one closes the
// oldest), and when the process runs out of file descriptors the oldest
// connection is closed to make room, or, with none open, accepting pauses a
// moment and tries again.
class SecondStart {
public:
    enum class Handoff {
        Delivered,     // the running copy accepted every message
        Refused,       // the running copy refused one, or did not answer
        NoRunningCopy, // nothing listens: this start is the running copy
    };

    static constexpr int kMaxConnections = 16;
    // A second start writes its batch at once; this is generous for a busy
    // running copy.
    static constexpr int kIdleLimitMs = 10000;

    SecondStart();
    ~SecondStart();
    SecondStart(const SecondStart&) = delete;
    SecondStart& operator=(const SecondStart&) = delete;

    // The folder of the socket and the start lock: a folder of this user's
    // own, not a link, that no other user may enter (one of ours found open
    // to others is closed to them). Made when missing. "" when no candidate
    // can be such a folder.
    static std::string Folder();
    // The socket in Folder(); "" without one.
    static std::string SocketPath();

    // Hands the messages (possibly none) to the running copy and waits for
    // its answer, at most timeoutMs for each step. Blocks; for the start, before
    // the event loop runs.
    // `reason`, when given, receives the running copy's reason for a refusal.
    static Handoff SendToRunning(const std::vector<SecondStartMessage>& messages,
                                 int timeoutMs = 10000, std::string* reason = nullptr);

    // Becomes the running copy: listens on the socket, replacing a socket
    // file that a copy which has ended left behind. False when another copy
    // listens or the socket cannot be made.
    bool Listen();
    bool IsListening() const;
    // Stops listening and removes the socket file (the quit has begun: a
    // second start from now on becomes the running copy itself).
    void Close();

    // The time a connection may take to deliver its whole batch (tests
    // shorten it).
    void SetIdleLimit(int ms) { idleLimitMs_ = ms; }
    // Connections open now.
    int Connections() const { return static_cast<int>(connections_.size()); }
    // Times accepting a connection failed for want of resources.
    int AcceptFailures() const { return acceptFailures_; }

    // Raised on the event loop for each message of an accepted batch, in the
    // order sent, once the whole batch has arrived.
    rt::Event<void(const SecondStartMessage& message)> Received;
    // Raised for an accepted batch without messages.
    rt::Event<void()> Activated;
    // Raised when a connection is refused, with the reason.
    rt::Event<void(const std::string& reason)> Refused;

private:
    class Connection;

    void accept();
    void pauseAccepting();
    void closeOldest();
    void forget(Connection* connection);

    int fd_ = -1;
    std::string path_;
    unsigned long long inode_ = 0;
    int idleLimitMs_ = kIdleLimitMs;
    int acceptFailures_ = 0;
    std::unique_ptr<QObject> holder_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* resume_ = nullptr;
    // Oldest first.
    std::list<Connection*> connections_;
};

} // namespace app
