/*
 * Runs a server program as a child process of a test and gives tests loopback ports, free or
 * refusing. Starting launches the child, then polls its pid file until it holds the child's own
 * pid; a failed start leaves its reason in failure_ and no process behind. Stopping is shared by
 * the destructor, a new start and a start that timed out.
 */
#include "support/PeerProcess.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStringList>
#include <QtNetwork/QTcpServer>
#include <arpa/inet.h>
#include <csignal>
#include <fstream>
#include <list>
#include <mutex>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bm::test {

namespace {

// Gives 0 for a file that is missing, empty or not a number, which no started child has as its
// pid, so the caller's polling simply goes on.
qint64 pidInFile(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().trimmed().toLongLong();
}

} // namespace

PeerProcess::PeerProcess() = default;

PeerProcess::~PeerProcess() {
    stop();
}

bool PeerProcess::start(const std::string& program, const std::vector<std::string>& args,
                        const std::string& pidFile, const std::string& outputFile, int limitMs) {
    stop();
    failure_.clear();
    // A pid file left from an earlier run could hold a number the system has reused, and would end
    // the wait too early.
    QFile::remove(QString::fromStdString(pidFile));

    QStringList arguments;
    for (const std::string& a : args)
        arguments << QString::fromStdString(a);
    process_ = std::make_unique<QProcess>();
    process_->setStandardInputFile(QProcess::nullDevice());
    process_->setStandardOutputFile(QString::fromStdString(outputFile), QIODevice::Append);
    process_->setStandardErrorFile(QString::fromStdString(outputFile), QIODevice::Append);
    // Runs in the child between fork and exec. The death signal is what
    // stops a server whose test program crashed; a parent that died before the
    // signal was armed is seen as a changed parent pid.
    const pid_t parent = ::getpid();
    // Linux ties the death signal to the thread that forked, so the thread calling start() must
    // outlive the server.
    process_->setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
    });
    process_->start(QString::fromStdString(program), arguments);
    if (!process_->waitForStarted(10000)) {
        failure_ = program + " did not start: " + process_->errorString().toStdString();
        process_.reset();
        return false;
    }
    pid_ = process_->processId();

    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < limitMs) {
        // The program has to stay in the foreground: one that forks away writes another pid and
        // never matches.
        if (pidInFile(pidFile) == pid_)
            return true;
        // The wait of up to 20 ms is also the pause between two looks at the pid file.
        if (process_->state() == QProcess::NotRunning || process_->waitForFinished(20)) {
            failure_ = program +
                       (process_->exitStatus() == QProcess::CrashExit ? " was killed by signal "
                                                                      : " ended with exit code ") +
                       std::to_string(process_->exitCode());
            process_.reset();
            return false;
        }
    }
    failure_ = program + " did not write its pid within " + std::to_string(limitMs) + " ms";
    stop();
    return false;
}

void PeerProcess::stop() {
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        // SIGTERM lets the server close down by itself; SIGKILL follows after 5 seconds, so this
        // can block for about 10.
        process_->terminate();
        if (!process_->waitForFinished(5000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
    process_.reset();
}

bool PeerProcess::isRunning() const {
    return process_ && process_->state() != QProcess::NotRunning;
}

// The port is released before it is returned, so another process may take it before the caller
// binds it; 0 means none was found.
int PeerProcess::freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const int port = probe.serverPort();
    probe.close();
    return port;
}

RefusingPort::RefusingPort() {
    // Bound but never listening: connections are refused, while no other program is given the
    // port.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() {
    if (fd_ >= 0)
        ::close(fd_);
}

int RefusingPort::HeldForTheRun() {
    // A list builds each element in place and never moves it, so every socket stays open until the
    // program exits.
    static std::mutex lock;
    static std::list<RefusingPort> held;
    const std::lock_guard<std::mutex> guard(lock);
    return held.emplace_back().port();
}

bool PeerProcess::isAlive(qint64 pid) {
    if (pid <= 0)
        return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return false;
    // "pid (command) state ...": the command may itself hold parentheses.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size())
        return false;
    // For "42 (a) b) S" the last parenthesis is at 8 and the state at 10. A zombie keeps its entry
    // until reaped, yet counts as ended.
    const char state = text[close + 2];
    return state != 'Z' && state != 'X';
}

} // namespace bm::test
