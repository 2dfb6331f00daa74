#include "runtime/Shell.h"

#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QStringList>
#include <algorithm>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace rt {

namespace {

// Runs in the child between fork and exec, so it calls only what is safe
// there. The death signal is bound to the thread that forks, the program's
// main thread, which lives as long as the program; a parent that died before
// the signal was set is seen in the parent id, which is then another's.
void prepareChild(QProcess& p, const std::vector<int>& descriptors) {
    const pid_t parent = ::getpid();
    p.setChildProcessModifier([parent, descriptors] {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(127);
        for (const int fd : descriptors)
            ::fcntl(fd, F_SETFD, 0);
    });
}

int exitCodeOf(const QProcess& p) {
    // On a crash QProcess gives the signal's number as the exit code.
    return p.exitStatus() == QProcess::CrashExit ? 128 + p.exitCode() : p.exitCode();
}

} // namespace

Shell::Shell() = default;

Shell::~Shell() {
    discardProcess();
}

void Shell::Execute(const std::string& program, const std::vector<std::string>& args) {
    discardProcess();
    ++run_;
    output_.clear();
    readPos_ = 0;
    announced_ = 0;
    errorText_.clear();
    exitCode_ = -1;
    notifyPending_ = false;
    ended_ = false;
    completedPending_ = false;

    process_ = std::make_unique<QProcess>();
    QProcess* p = process_.get();
    prepareChild(*p, InheritedDescriptors);
    p->setProcessChannelMode(QProcess::MergedChannels);
    if (!WorkingDirectory.empty())
        p->setWorkingDirectory(QString::fromStdString(WorkingDirectory));
    if (!Environment.empty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : Environment)
            env.insert(QString::fromStdString(name), QString::fromStdString(value));
        p->setProcessEnvironment(env);
    }
    QStringList arguments;
    arguments.reserve(static_cast<qsizetype>(args.size()));
    for (const auto& a : args)
        arguments << QString::fromStdString(a);

    if (Mode != ModeAsynchronous) {
        const int limitMs =
            TimeOut > 0 ? static_cast<int>(std::min<qint64>(qint64(TimeOut) * 1000, INT_MAX)) : -1;
        p->start(QString::fromStdString(program), arguments);
        if (!p->waitForStarted(-1)) {
            failedToStart();
            return;
        }
        p->write(StandardInput.data(), static_cast<qint64>(StandardInput.size()));
        p->closeWriteChannel();
        // Reads the pipes and feeds stdin while it waits; events stay queued.
        p->waitForFinished(limitMs);
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(-1);
            takeOutput();
            errorText_ = "timed out after " + std::to_string(TimeOut) + " s";
            announced_ = output_.size();
            exitCode_ = -1;
            ended_ = true;
            return;
        }
        takeOutput();
        announced_ = output_.size();
        exitCode_ = exitCodeOf(*p);
        ended_ = true;
        return;
    }

    QObject::connect(p, &QProcess::readyReadStandardOutput, &notifier_, [this] {
        takeOutput();
        scheduleNotify();
    });
    QObject::connect(p, &QProcess::finished, &notifier_,
                     [this](int, QProcess::ExitStatus) { finished(exitCodeOf(*process_)); });
    QObject::connect(p, &QProcess::errorOccurred, &notifier_, [this](QProcess::ProcessError e) {
        // Other errors (a crash, a broken pipe) are followed by `finished`.
        if (e == QProcess::FailedToStart && !ended_) {
            failedToStart();
            completedPending_ = true;
            scheduleNotify();
        }
    });
    p->start(QString::fromStdString(program), arguments);
    if (p->state() != QProcess::NotRunning) {
        // Buffered until the child runs; the channel closes once it is written.
        p->write(StandardInput.data(), static_cast<qint64>(StandardInput.size()));
        p->closeWriteChannel();
    }
}

void Shell::Close() {
    discardProcess();
    ++run_;
    exitCode_ = -1;
    ended_ = true;
    completedPending_ = false;
    notifyPending_ = false;
}

std::string Shell::ReadAll() {
    std::string out = output_.substr(readPos_);
    readPos_ = output_.size();
    return out;
}

bool Shell::IsRunning() const {
    return process_ && !ended_ && process_->state() != QProcess::NotRunning;
}

void Shell::takeOutput() {
    const QByteArray data = process_->readAllStandardOutput();
    output_.append(data.constData(), static_cast<std::size_t>(data.size()));
}

void Shell::finished(int code) {
    // QProcess drains the pipes before it reports the end; this takes whatever
    // it read in that last pass.
    takeOutput();
    exitCode_ = code;
    ended_ = true;
    completedPending_ = true;
    scheduleNotify();
}

void Shell::failedToStart() {
    errorText_ = process_->errorString().toStdString();
    output_ += errorText_;
    // The reason is in Result for a caller that only reads that, but it is no
    // output of a child, so DataAvailable does not announce it.
    announced_ = output_.size();
    exitCode_ = -1;
    ended_ = true;
}

void Shell::scheduleNotify() {
    if (notifyPending_)
        return;
    notifyPending_ = true;
    QMetaObject::invokeMethod(
        &notifier_, [this, run = run_] { notify(run); }, Qt::QueuedConnection);
}

void Shell::notify(unsigned run) {
    if (run != run_)
        return;
    notifyPending_ = false;
    if (output_.size() > announced_) {
        announced_ = output_.size();
        // The handler may delete this Shell, Close it or start another child.
        QPointer<QObject> alive(&notifier_);
        DataAvailable();
        if (!alive || run != run_)
            return;
    }
    if (completedPending_) {
        completedPending_ = false;
        Completed();
    }
}

void Shell::discardProcess() {
    if (!process_)
        return;
    QObject::disconnect(process_.get(), nullptr, &notifier_, nullptr);
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished();
    }
    process_.reset();
}

} // namespace rt
