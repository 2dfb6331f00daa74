#pragma once
#include "runtime/ScriptHost.h"

#include <string>

// The common part of the five host classes of user scripts (RefererScript,
// DLFolderScript, ExtractorScript, URLTranslationScript, RbScriptExtractor):
// a script host that
// - answers the script's Input("GetURL") with the class's input property
//   (the prompt compared byte for byte, letter case included) and every
//   other prompt with "" (a class may answer more, see answerInput);
// - keeps the text of the script's last Print in the class's output
//   property;
// - writes each compiler error to the error log as "   " + line + ":   " +
//   kind + " ErrorNo:" + number + "," + the compiler's message, e.g.
//   "   3:   RefererScript ErrorNo:1,Unexpected token";
// - writes a runtime error to the error log as "   " + line + ":   " + kind +
//   " RuntimeError" when the class logs runtime errors (URL translation), and
//   for every class when the script was stopped for running too long, so a
//   runaway script is never silent. The exception's text is not logged.
//
// A script runs at most DefaultTimeLimitMs of its own time (the script host's
// watchdog). The event loop goes on meanwhile, but what asked for the script
// (an item about to start, a URL being listed) waits for it, so the limit is
// short.
class UserScript : public rt::ScriptHost {
public:
    // The time limit given to every user script run; tests shorten it.
    static int DefaultTimeLimitMs;

    // Owners may hold a host by this class and let it go through it.
    virtual ~UserScript() = default;

    // The kind's name as the error log writes it ("RefererScript",
    // "DLFolder", "ExtractorScript", "URLTranslationScript", "Extractor").
    const std::string& KindName() const { return kind_; }

protected:
    UserScript(std::string kind, bool logsRuntimeErrors);

    virtual std::string& inputProperty() = 0;
    virtual std::string& outputProperty() = 0;
    // The answer to an Input prompt; the default answers "GetURL".
    virtual std::string answerInput(const std::string& prompt);
    // Stores a printed text in the output property.
    virtual void takePrint(const std::string& text);

private:
    std::string kind_;
    bool logsRuntimeErrors_;
};
