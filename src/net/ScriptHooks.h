#pragma once
#include <functional>
#include <string>

// What the transfer engines need of the user script engine, as settable
// functions. Each answers as if no script existed until the script engine
// installs its own; tests install fakes.
namespace ScriptHooks {

// Runs one download-folder script (myglobal.MG_ScriptDLFolder): `scriptText`
// is the whole text of one entry of Pref.ScriptDLFolder, `url` the download's
// URL. The script reads the URL through its "GetURL" input and the local date
// (YYYYMMDD) through "GetDate"; the answer is its last printed text with
// every ":" made "_", or "" when it printed nothing or failed (failures go to
// the error log). The answer is a folder path relative to the download
// folder: the save-folder rules enter each part before its last "/".
//
// Called from cooperative threads' fibers (the engines' folder steps) as
// well as from the main stack; the script engine's runner lets the event
// loop go on while the script runs (see rt::ScriptHost::Run); a download
// that waits for it stops its time-out meanwhile.
using FolderScriptRunner =
    std::function<std::string(const std::string& scriptText, const std::string& url)>;

// Installs `runner`; nullptr puts back the default, which answers "".
void SetFolderScriptRunner(FolderScriptRunner runner);
std::string RunFolderScript(const std::string& scriptText, const std::string& url);

} // namespace ScriptHooks
