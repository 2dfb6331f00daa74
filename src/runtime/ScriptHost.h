#pragma once
#include "runtime/Event.h"

#include <memory>
#include <string>
#include <vector>

class QObject;

namespace rt {

namespace detail {
struct ScriptJob;
} // namespace detail

// Stops the script runs of the hosts that share it (ScriptHost::StoppedBy):
// an extraction run stops the script it waits for when the run is stopped.
// GUI thread only.
class ScriptStop {
public:
    // Ends the runs under way now at once, as if their scripts had ended
    // there, with no event; a later Run of such a host returns at once
    // without running anything.
    void Stop();
    bool Stopped() const { return stopped_; }

private:
    friend class ScriptHost;
    bool stopped_ = false;
    std::vector<std::weak_ptr<detail::ScriptJob>> runs_;
};

// Runs a user script in place of the class library's script compiler. The
// language is JavaScript as QJSEngine runs it, with one addition: a line whose
// first non-blank character is an apostrophe is a comment line, so the header
// and help lines of a user script file stay valid (such a line is blanked
// wherever it stands, even inside a multi-line string).
//
// Globals of the script:
//   Input(prompt)  raises Input and returns its answer;
//   Print(text)    raises Print;
//   MS_...(...)    the Context's Q_INVOKABLE methods of that name;
//   S_...          the Context's Q_PROPERTYs of that name, read and written
//                  through the object (a property without WRITE is read-only).
// Arguments of the MS_ methods and values written to S_ properties are
// converted as QVariant converts them: a number passed where a QString is
// wanted arrives as its text.
//
// Errors are reported by number (ErrorNumber() holds it, already while the
// event runs):
//   1 syntax error -> CompilerError; nothing of the script has run.
//   2 ReferenceError, 3 TypeError, 4 anything else (a thrown value, a
//   RangeError from deep recursion, an exception from a handler, the time
//   limit) -> RuntimeError.
// Lines are those of Source, 1-based; 0 where the engine gives none (a script
// stopped by the time limit).
//
// The script runs on a thread of its own with an engine of its own, so a
// script that loops stops neither the windows nor the downloads: the caller
// waits while the event loop goes on (see Run). Whatever the script reaches
// of the program (Input, Print, the Context's members) and the error events
// run on the GUI thread's main stack, one call at a time, while the script
// waits for them.
class ScriptHost {
public:
    enum {
        NoError = 0,
        SyntaxError = 1,
        ReferenceError = 2,
        TypeError = 3,
        OtherError = 4,
    };

    ScriptHost();
    ~ScriptHost();
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    std::string Source;
    // Not owned; may be null. Only read while Run runs, on the GUI thread.
    QObject* Context = nullptr;
    // May be null. When it is stopped, the run under way ends and no later
    // one starts.
    std::shared_ptr<ScriptStop> StoppedBy;
    // The script's own running time; time spent in the handlers and in the
    // Context's methods does not count, so a slow host call never trips it.
    // 0 or less: no limit.
    int TimeLimitMs = 30000;

    // Compiles and runs Source to its end on a fresh engine and returns when
    // it has ended. Called from a cooperative thread, that thread waits while
    // the event loop runs on (a Kill unwinds it at once and ends the script);
    // called on the main stack (a handler), a local event loop turns until
    // the end for everything but user input (see Wakeup::Wait).
    void Run();

    // The number of the error of the last Run; NoError when it ran to its end
    // (OtherError for a run that was stopped).
    int ErrorNumber() const { return errorNumber_; }

    Event<std::string(std::string prompt)> Input;
    Event<void(std::string text)> Print;
    Event<void(int line, int errorNumber, std::string message)> CompilerError;
    Event<void(int line, std::string message)> RuntimeError;

private:
    int errorNumber_ = NoError;
    // Cleared when this host is destroyed. A handler may destroy the host
    // while its Run waits; the run and the script's calls check this before
    // they touch the host.
    std::shared_ptr<bool> alive_;
    // The run under way, ended when the host is destroyed.
    std::weak_ptr<detail::ScriptJob> running_;
};

} // namespace rt
