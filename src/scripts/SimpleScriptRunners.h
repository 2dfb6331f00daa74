#pragma once
#include <memory>
#include <string>
#include <vector>

namespace rt {
class ScriptStop;
} // namespace rt

// The runners of the four simple script kinds: each picks one loaded script
// (see ScriptLoader), runs it once on one URL in a host of its kind and makes
// one answer of what it printed last. Compiler errors reach the error log
// through the hosts; a script that printed nothing, or none to run, gives
// the kind's empty answer. They are called from a cooperative thread or a
// handler, which waits while the event loop goes on (see rt::ScriptHost).
namespace myglobal {

// The Referer for url from the referer script named `name` (the first entry
// of Pref->ScriptReferer of that name): its last Print, or "".
std::string MG_ScriptReferer(const std::string& url, const std::string& name);

// The folder path below the download folder from the download-folder script
// at `index` of Pref->ScriptDLFolder: its last Print with every ":" made "_",
// or "" (also for an index outside the list).
std::string MG_ScriptDLFolder(const std::string& url, int index);
// The same for one script text (the save-folder rules' hook).
std::string ScriptDLFolderText(const std::string& scriptText, const std::string& url);

// The list-add script Pref->ScriptSelExtractor on url, with a ScriptClass
// (S_inURL = url, S_ZeroCheck = Pref->RenbanAddZero != 1). When the script
// printed a non-empty text and handed over URLs (MS_AddURLList or S_URLList),
// the non-empty ones are appended to `list` and the answer is "" (the URL is
// replaced); otherwise the answer is url and `list` stays as it was.
std::string MG_ScriptExtractor(const std::string& url, std::vector<std::string>& list);

// The main extractor script Pref->ScriptSelMainExtractor on url, only while
// Pref->ScriptMainExtractorCheck is 1: its last Print (the URL to list, ""
// drops it); "" when the switch is off or no such script exists. A stop of
// `stop` ends the script where it is (its extraction run was stopped).
std::string MP_ScriptMainExtractor(const std::string& url,
                                   std::shared_ptr<rt::ScriptStop> stop = nullptr);

} // namespace myglobal
