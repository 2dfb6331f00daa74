/*
 * Runs one loaded script on one URL per call. Each runner builds a fresh host, gives it the URL,
 * has the script run and reads the answer from the host's output member, so no host state passes
 * from one call to the next. The choice of script comes from the caller or from Pref, which must
 * be loaded first. Inputs have to be set before Run and the output read after it.
 */
#include "scripts/SimpleScriptRunners.h"

#include "base/myglobal.h"
#include "runtime/Thread.h"
#include "scripts/DLFolderScript.h"
#include "scripts/ExtractorScript.h"
#include "scripts/RbScriptExtractor.h"
#include "scripts/RefererScript.h"
#include "scripts/ScriptClass.h"
#include "scripts/ScriptLoader.h"
#include "settings/prefa.h"

namespace myglobal {

namespace {

// The run step: only an entry of at least one byte is compiled and run.
void runEntry(rt::ScriptHost& host, const std::vector<std::string>& entries, int index) {
    // FindByName's -1 ends here too: the host is then not run, and the runner reads its output
    // member as it was built.
    if (index < 0 || index >= static_cast<int>(entries.size()))
        return;
    const std::string& text = entries[static_cast<std::size_t>(index)];
    if (text.empty())
        return;
    host.Source = text;
    host.Run();
}

} // namespace

std::string MG_ScriptReferer(const std::string& url, const std::string& name) {
    RefererScript script;
    script.inURL = url;
    // The six lists are filled at start-up and never change afterwards, so
    // they may be read across the yields of the search.
    const std::vector<std::string>& entries = Pref->ScriptReferer;
    runEntry(script, entries, ScriptLoader::FindByName(entries, name));
    // The answer is copied out before MP_Initialize, so it does not depend on what that call does
    // to the host.
    std::string answer = script.outURL;
    script.MP_Initialize();
    return answer;
}

std::string MG_ScriptDLFolder(const std::string& url, int index) {
    const std::vector<std::string>& entries = Pref->ScriptDLFolder;
    // This index comes straight from the caller and not from a search, so both ends are checked
    // before the list is accessed.
    if (index < 0 || index >= static_cast<int>(entries.size()))
        return {};
    return ScriptDLFolderText(entries[static_cast<std::size_t>(index)], url);
}

std::string ScriptDLFolderText(const std::string& scriptText, const std::string& url) {
    DLFolderScript script;
    script.inURL = url;
    if (!scriptText.empty()) {
        script.Source = scriptText;
        script.Run();
    }
    std::string answer = script.DFolder;
    script.MP_Initialize();
    return answer;
}

std::string MG_ScriptExtractor(const std::string& url, std::vector<std::string>& list) {
    ExtractorScript script;
    ScriptClass context;
    script.Context = &context;
    script.inURL = url;
    context.S_inURL = url;
    // The setting is inverted: 1 gives false, any other value true.
    context.S_ZeroCheck = Pref->RenbanAddZero != 1;
    const std::vector<std::string>& entries = Pref->ScriptExtractor;
    runEntry(script, entries, ScriptLoader::FindByName(entries, Pref->ScriptSelExtractor));
    // Both conditions are needed: URLs handed over without a printed text are ignored, and so is a
    // text without URLs. Once both hold, the answer is "" even if the URLs are all empty strings
    // and nothing gets appended.
    if (script.outS.empty() || context.S_URLList.empty())
        return url;
    for (const std::string& u : context.S_URLList) {
        if (!u.empty())
            list.push_back(u);
        rt::yieldToLoop();
    }
    return {};
}

std::string MP_ScriptMainExtractor(const std::string& url, std::shared_ptr<rt::ScriptStop> stop) {
    if (Pref->ScriptMainExtractorCheck != 1)
        return {};
    RbScriptExtractor script;
    const std::vector<std::string>& entries = Pref->ScriptMainExtractor;
    const int index = ScriptLoader::FindByName(entries, Pref->ScriptSelMainExtractor);
    // The test for a negative index must come first, as -1 cast to size_t would be a position far
    // outside the list.
    if (index < 0 || entries[static_cast<std::size_t>(index)].empty())
        return {};
    script.p_URL = url;
    // The stop has to be attached before runEntry, which returns only after Run has.
    script.StoppedBy = std::move(stop);
    runEntry(script, entries, index);
    return script.p_OutS;
}

} // namespace myglobal
