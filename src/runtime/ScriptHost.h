#pragma once
#include "runtime/Event.h"

#include <memory>
#include <string>

class QObject;

namespace rt {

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
    // Not owned; may be null. Only read while Run runs.
    QObject* Context = nullptr;
    // The script's own running time; time spent in the handlers and in the
    // Context's methods does not count, so a slow host call never trips it.
    // 0 or less: no limit.
    int TimeLimitMs = 30000;

    // Compiles and runs Source to its end on a fresh engine. Runs on the main
    // stack (see runOnMainStack), so it may be called from a cooperative
    // thread; the events are raised there too.
    void Run();

    // The number of the error of the last Run; NoError when it ran to its end.
    int ErrorNumber() const { return errorNumber_; }

    Event<std::string(std::string prompt)> Input;
    Event<void(std::string text)> Print;
    Event<void(int line, int errorNumber, std::string message)> CompilerError;
    Event<void(int line, std::string message)> RuntimeError;

private:
    int errorNumber_ = NoError;
    // Cleared when this host is destroyed. A thread killed while its script
    // runs on the main stack unwinds at once and may take its host with it;
    // the engine's callbacks check this before they touch the host.
    std::shared_ptr<bool> alive_;
};

} // namespace rt
