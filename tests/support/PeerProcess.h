#pragma once
#include <QtCore/QtGlobal>
#include <memory>
#include <string>
#include <vector>

class QProcess;

namespace bm::test {

// A server program (nginx, tinyproxy) run as a child of the test program for
// as long as this object lives. The child runs in the foreground as one
// process, so its pid is the whole of it; it is killed by the kernel when the
// thread that started it ends, so a test program that crashes leaves no server
// behind. Start it from the test's main thread.
class PeerProcess {
public:
    PeerProcess();
    ~PeerProcess(); // stop()
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Starts `program` with `args`, its stdout and stderr appended to
    // `outputFile`, and waits until it has written its own pid into `pidFile`
    // (both programs do so only once they listen): true. False when it ended
    // first or `limitMs` passed (it is stopped then); failure() says how.
    bool start(const std::string& program, const std::vector<std::string>& args,
               const std::string& pidFile, const std::string& outputFile, int limitMs = 20000);
    // SIGTERM, then SIGKILL when it has not ended within a few seconds; returns
    // once it has ended.
    void stop();

    bool isRunning() const;
    // The pid of the last child started, also after it ended; 0 before.
    qint64 pid() const { return pid_; }
    const std::string& failure() const { return failure_; }

    // A port on 127.0.0.1 that was free a moment ago: bound with port 0 and
    // released. Another program may take it before the server binds it, so a
    // server that fails to start is retried on a new port.
    static int freeLoopbackPort();
    // Whether a process with this pid exists and has not ended (a zombie
    // waiting for its parent has ended).
    static bool isAlive(qint64 pid);

private:
    std::unique_ptr<QProcess> process_;
    qint64 pid_ = 0;
    std::string failure_;
};

// A port on 127.0.0.1 that refuses every connection for as long as this
// lives: bound, never listened on. A port merely released (bound with port 0
// and closed) can be taken by another test's server meanwhile, which then
// answers where a refusal was expected; this one stays bound, without
// SO_REUSEADDR, so no server can bind it and no connection is given it.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    // 0 where no port could be had.
    int port() const { return port_; }
    // Another such port, held until the test program ends (a descriptor each
    // time): for a table's rows and tests that take several.
    static int HeldForTheRun();

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace bm::test
