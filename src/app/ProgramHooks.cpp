/*
 * Forwards application hooks to the filter and extraction code, and registers the callbacks
 * through which the engines reach other subsystems.
 */
#include "app/ProgramHooks.h"

#include "extract/ExtractRun.h"
#include "extract/ExtractionStart.h"
#include "extract/FilterModule.h"
#include "extract/ListIntake.h"
#include "runtime/Timer.h"
#include "scripts/ScriptEngineHooks.h"
#include "scripts/SimpleScriptRunners.h"
#include "transfer/FileCheckHooks.h"

namespace app {

void ProgramHooks::FilterSet() {
    FilterModule::MG_FilterSet();
}

bool ProgramHooks::MG_Extractor(const std::string& url) {
    return myglobal::MG_Extractor(url);
}

std::unique_ptr<rt::Timer> ProgramHooks::NewClipboardTimer() {
    // Calling an empty std::function would throw, so with no maker installed the result is null.
    return NewClipboardWatcher ? NewClipboardWatcher() : nullptr;
}

void InstallSubsystemHooks() {
    scripts::InstallEngineHooks();
    transfer::InstallEngineHooks();
    // A null run is allowed and reaches the script as a null second argument.
    myglobal::SetMainExtractorScript([](const std::string& url, URLALL::ExtractRun* run) {
        return myglobal::MP_ScriptMainExtractor(url, run ? run->Scripts() : nullptr);
    });
}

} // namespace app
