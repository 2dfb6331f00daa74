#include "net/ScriptHooks.h"

#include <utility>

namespace ScriptHooks {

namespace {

FolderScriptRunner& folderScriptRunner() {
    static FolderScriptRunner runner;
    return runner;
}

} // namespace

void SetFolderScriptRunner(FolderScriptRunner runner) {
    folderScriptRunner() = std::move(runner);
}

std::string RunFolderScript(const std::string& scriptText, const std::string& url) {
    // A copy keeps the runner alive if the script engine replaces it meanwhile.
    const FolderScriptRunner runner = folderScriptRunner();
    return runner ? runner(scriptText, url) : std::string();
}

} // namespace ScriptHooks
