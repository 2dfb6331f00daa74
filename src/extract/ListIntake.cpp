/*
 * Cuts, scripts and filters one URL before it becomes a row; the script sits in a function-local
 * static that SetMainExtractorScript replaces and mesog_addlist reads on each call that needs it.
 */
#include "extract/ListIntake.h"

#include "base/myglobal.h"
#include "extract/ExtractorList.h"
#include "extract/FilterModule.h"
#include "settings/prefa.h"

#include <utility>

namespace myglobal {

namespace {

MainExtractorScript& mainExtractorScript() {
    static MainExtractorScript script;
    return script;
}

} // namespace

void SetMainExtractorScript(MainExtractorScript script) {
    mainExtractorScript() = std::move(script);
}

void mesog_addlist(const std::string& url, ExtractorList& window, URLALL::ExtractRun* run) {
    std::string text = url.substr(0, url.find("&quot;"));
    if (Pref && Pref->ScriptMainExtractorCheck == 1) {
        // A copy, so that replacing the installed script during the call leaves the running one
        // intact.
        const MainExtractorScript script = mainExtractorScript();
        text = script ? script(text, run) : std::string();
    }
    text = FilterModule::MG_FilterStart(text, false);
    if (!text.empty())
        window.AddRow(text);
}

} // namespace myglobal
