#pragma once
#include "runtime/Event.h"

#include <QtCore/QObject>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QProcess;

namespace rt {

// The class library's Shell, over QProcess. A child is started from a program
// and an argument vector, handed to exec as they are: no shell ever parses a
// command line, so nothing in an argument (quotes, `;`, `$(...)`, newlines) has
// any meaning but its own text. A bare program name is looked up in PATH.
//
// Output is the child's stdout and stderr merged, as raw bytes; the caller
// decodes them.
//
// A child never outlives the program: the system ends it (SIGKILL) when the
// program ends in any way, a crash or a kill included, so nothing a child
// writes goes on after the program is gone.
class Shell {
public:
    enum { ModeSynchronous = 0, ModeAsynchronous = 1 };

    Shell();
    ~Shell(); // kills a child that still runs, silently
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Synchronous (0): Execute returns when the child has ended, or has been
    // killed at its time-out; no event is raised. It blocks in
    // QProcess::waitFor*, which waits on the child's pipes without dispatching
    // events, so no timer, socket or fiber of the program runs meanwhile.
    // Asynchronous (1): Execute returns at once; DataAvailable reports output
    // and Completed the end, both from the event loop.
    int Mode = ModeSynchronous;
    // Seconds; 0 or less for none. Synchronous mode kills a child still
    // running after that long: ExitCode -1, ErrorText says so, Result keeps
    // its output. Asynchronous mode only stores it for the caller (the curl
    // engine passes it on as curl's own connect time-out).
    int TimeOut = 0;
    // Folder the child starts in; empty keeps the program's own.
    std::string WorkingDirectory;
    // Variables set for the child on top of the inherited environment.
    std::map<std::string, std::string> Environment;
    // Written to the child's stdin, which is then closed (a child reading stdin
    // sees its end rather than waiting for a terminal). Secrets go this way,
    // never on the command line where other users could read them.
    std::string StandardInput;
    // Open descriptors of the program that the child keeps under the same
    // numbers (the child may name one as "/proc/self/fd/N"). They should be
    // close-on-exec here, so that no other child gets them.
    std::vector<int> InheritedDescriptors;

    // Starts `program` with `args`. A child that still runs is killed first,
    // silently. A program that cannot be started ends at once with ExitCode
    // -1 and the reason in ErrorText and Result (asynchronous mode: Completed).
    void Execute(const std::string& program, const std::vector<std::string>& args);
    // Kills the child; no event of it is raised afterwards.
    void Close();

    // All output of the current child so far.
    const std::string& Result() const { return output_; }
    // Output that arrived since the last call.
    std::string ReadAll();
    bool IsRunning() const;
    // The child's exit status once it has ended; 128 + the signal's number for
    // a child killed by a signal, as shells report it; -1 while it runs, after
    // Close and when it could not be started.
    int ExitCode() const { return exitCode_; }
    // Why the program could not be started, or that it ran past its
    // time-out; empty otherwise.
    const std::string& ErrorText() const { return errorText_; }

    Event<void()> DataAvailable;
    Event<void()> Completed;

private:
    void takeOutput();
    void finished(int code);
    void failedToStart();
    void scheduleNotify();
    void notify(unsigned run);
    void discardProcess();

    std::unique_ptr<QProcess> process_;
    // Queued notifications are posted to this object, so that handlers run from
    // the event loop and not inside a QProcess signal (a handler may delete the
    // Shell); its destruction drops those still pending.
    QObject notifier_;
    std::string output_;
    std::size_t readPos_ = 0;
    std::size_t announced_ = 0;
    std::string errorText_;
    int exitCode_ = -1;
    // Identifies the current child; a notification for an earlier one, or one
    // posted before Close, finds a different number and does nothing.
    unsigned run_ = 0;
    bool notifyPending_ = false;
    bool ended_ = false;
    bool completedPending_ = false;
};

} // namespace rt
