/*
 * Connects a script host's callbacks to the strings a subclass supplies and to the error log.
 */
#include "scripts/UserScript.h"

#include "common/LogModule.h"

#include <utility>

int UserScript::DefaultTimeLimitMs = 10000;

namespace {

// The script host's own text for a script its watchdog stopped.
bool stoppedForTime(const std::string& message) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    return message.rfind("The script was stopped because it ran longer than", 0) == 0;
}

} // namespace

UserScript::UserScript(std::string kind, bool logsRuntimeErrors)
    : kind_(std::move(kind)), logsRuntimeErrors_(logsRuntimeErrors) {
    // The default is copied here, so changing it later affects only hosts built afterwards.
    TimeLimitMs = DefaultTimeLimitMs;
    // The callbacks capture this, so the object must stay in place while they can run.
    Input = [this](std::string prompt) {
        return answerInput(prompt);
    };
    Print = [this](std::string text) {
        takePrint(text);
    };
    CompilerError = [this](int line, int number, std::string message) {
        LogModule::MG_ErrorLogPrint("   " + std::to_string(line) + ":   " + kind_ +
                                    " ErrorNo:" + std::to_string(number) + "," + message);
    };
    RuntimeError = [this](int line, std::string message) {
        // A time stop is logged even for kinds that keep other runtime errors quiet.
        if (logsRuntimeErrors_ || stoppedForTime(message))
            LogModule::MG_ErrorLogPrint("   " + std::to_string(line) + ":   " + kind_ +
                                        " RuntimeError");
    };
}

std::string UserScript::answerInput(const std::string& prompt) {
    return prompt == "GetURL" ? inputProperty() : std::string();
}

void UserScript::takePrint(const std::string& text) {
    outputProperty() = text;
}
