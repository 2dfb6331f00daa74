#pragma once
#include <functional>
#include <string>

class ExtractorList;
namespace URLALL {
class ExtractRun;
} // namespace URLALL

namespace myglobal {

// The door of the URL extractor's list: the URL is cut before its first
// "&quot;" (byte-exact), rewritten by the main extractor script while
// Pref.ScriptMainExtractorCheck is 1, passed through the list-up filter
// (FilterModule::MG_FilterStart with the link flag false) and appended as a
// new last row of window when anything is left. No duplicate test, no trim,
// no message: an empty result is dropped silently. The script of a URL that
// a run hands over ends when that run is stopped, with what it printed by
// then.
void mesog_addlist(const std::string& url, ExtractorList& window,
                   URLALL::ExtractRun* run = nullptr);

// myglobal.MP_ScriptMainExtractor as the door calls it: the URL in, the last
// text the selected main extractor script printed out ("" when no loaded
// script has the selected name, or when the script printed nothing), for
// the run that handed the URL over (null for none). The script engine
// installs it at start-up; until then the door behaves as if no script of
// the selected name were loaded.
using MainExtractorScript =
    std::function<std::string(const std::string& url, URLALL::ExtractRun* run)>;
void SetMainExtractorScript(MainExtractorScript script);

} // namespace myglobal
