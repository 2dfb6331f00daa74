#pragma once
#include "runtime/Event.h"

#include <memory>

class QSocketNotifier;

namespace app {

// SIGTERM, SIGINT and SIGHUP (a terminal closed, a session ending, `kill`)
// turned into an event on the event loop, so that they take the program's
// orderly quit instead of ending it where it stands. The handler only writes
// the signal's number into a socket pair; the loop reads it and raises
// Received. One object at a time; the destructor puts the default handlers
// back.
class QuitSignals {
public:
    QuitSignals();
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // False when the socket pair or a handler could not be set up.
    bool IsActive() const { return notifier_ != nullptr; }

    rt::Event<void(int signal)> Received;

private:
    void readSignals();

    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace app
