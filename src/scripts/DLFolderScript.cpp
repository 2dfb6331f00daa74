/*
 * Answers the date prompt itself, leaves other prompts to UserScript, and keeps printed text in
 * DFolder.
 */
#include "scripts/DLFolderScript.h"

#include "common/LogModule.h"
#include "runtime/Text.h"

std::string DLFolderScript::MP_Date() {
    // One clock reading supplies all three parts, so midnight cannot fall between them.
    const LogModule::LocalTime now = LogModule::Now();
    return MP_zeroset(now.year) + MP_zeroset(now.month) + MP_zeroset(now.day);
}

std::string DLFolderScript::MP_zeroset(std::int32_t n) {
    std::string s = std::to_string(n);
    // 7 becomes "07"; 12 and 2024 stay as they are.
    return s.size() == 1 ? "0" + s : s;
}

std::string DLFolderScript::answerInput(const std::string& prompt) {
    if (prompt == "GetDate")
        return MP_Date();
    return UserScript::answerInput(prompt);
}

void DLFolderScript::takePrint(const std::string& text) {
    DFolder = rt::ReplaceAllB(text, ":", "_");
}
