#pragma once
#include "app/SecondStartMessage.h"
#include "runtime/Event.h"

#include <memory>
#include <string>
#include <vector>

class QLocalServer;

namespace app {

// The bridge between two starts of the program, in place of the AppleEvents
// of the old program: a second start hands its URLs and documents to the
// running copy over a per-user local socket and exits; with no running copy
// the program starts and handles them itself.
//
// The socket is "brackenmoore.socket" in $XDG_RUNTIME_DIR (a folder of the
// user's own), else "brackenmoore-<uid>.socket" in the temporary folder; it
// is readable and writable by its owner only, and a second start talks only
// to a socket that its own user owns. The wire form and what the running copy
// accepts are SecondStartCodec's.
//
// A batch is applied only when its end record has arrived whole and every
// record of it was accepted: a batch cut short or partly refused applies
// nothing. The running copy answers "A", or "R" followed by the reason.
// An empty batch (a second start without arguments) asks the running copy to
// come forward.
class SecondStart {
public:
    enum class Handoff {
        Delivered,     // the running copy accepted every message
        Refused,       // the running copy refused one, or did not answer
        NoRunningCopy, // nothing listens: this start is the running copy
    };

    SecondStart();
    ~SecondStart();
    SecondStart(const SecondStart&) = delete;
    SecondStart& operator=(const SecondStart&) = delete;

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

    std::unique_ptr<QLocalServer> server_;
};

} // namespace app
