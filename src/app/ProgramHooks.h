#pragma once
#include "app/ScriptAppHooks.h"

#include <functional>
#include <memory>

namespace app {

// The start-up services of the subsystems that exist: the script library
// (through ScriptAppHooks), the filter presets and the web extraction.
class ProgramHooks : public ScriptAppHooks {
public:
    void FilterSet() override;
    bool MG_Extractor(const std::string& url) override;
    std::unique_ptr<rt::Timer> NewClipboardTimer() override;

    // Makes the clipboard watcher, which lives in the window layer (it reads
    // the system clipboard); installed by the program's window factory.
    static inline std::function<std::unique_ptr<rt::Timer>()> NewClipboardWatcher;
};

// Connects the engines to the subsystems that serve them: the script runners
// behind the download-folder hook, the checksum checks and file-type
// detection behind the socket engines, and the main extractor script of the
// list intake. Called once, before start-up.
void InstallSubsystemHooks();

} // namespace app
