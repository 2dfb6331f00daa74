/*
 * Registers the runner for download-folder scripts, so the transfer engines reach
 * ScriptDLFolderText through ScriptHooks without calling it directly.
 */
#include "scripts/ScriptEngineHooks.h"

#include "net/ScriptHooks.h"
#include "scripts/SimpleScriptRunners.h"

namespace scripts {

void InstallEngineHooks() {
    ScriptHooks::SetFolderScriptRunner([](const std::string& scriptText, const std::string& url) {
        return myglobal::ScriptDLFolderText(scriptText, url);
    });
}

} // namespace scripts
