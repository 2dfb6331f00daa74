#pragma once

namespace scripts {

// Fills the hooks through which the transfer engines run user scripts
// (net/ScriptHooks.h: the download-folder script of the save-folder rules)
// with the script engine's runners. Called once at start-up; calling it
// again changes nothing.
void InstallEngineHooks();

} // namespace scripts
