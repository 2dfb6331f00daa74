#pragma once
#include <string>
#include <vector>

class SplitDownloadTarget;

// The runners of URL translation scripts (see TranslationLoader for the
// table, ScriptClass for what a stage sees). Each stage run is a new host
// (URLTranslationScript) and a new ScriptClass. Both runners read a copy of
// the translation table taken when they start, so a reload of the table
// while they yield never shows them half a table.
namespace myglobal {

// Stage 1: offers url to stage 1 of every translation script in table
// order; the first script that sets S_ScriptCheck claims it and no later
// script runs. The answer is the claiming script's last Print (several URLs
// separated by CR), "" when it printed nothing (logged as
// "URL Translation Error - " + url), or url when no script claimed it.
//
// Every stage sees the non-empty entries of windowCookies as
// S_WindowCookie. Only a claim writes anything: scriptName (the script's
// file name), then sourceGetCheck, downloadFileName, splitNo, container,
// headerCheck, formText and referer from the script's S_ properties,
// windowCookies (the non-empty entries of S_WindowCookie, when it has any),
// Pref->DownloadInterval (when S_DownloadInterval > 0), Pref->DebugHTTPLog
// (from S_DebugHTTPLog, when the answer is not empty) and the window's split
// state (S_SplitDownload 1 or 2, when window is given). A script that only
// looked at the URL changes nothing.
//
// When sourceGetCheck or headerCheck comes back true, the answer is a page
// to fetch (up to its first "#") and stage splitNo of scriptName runs on it
// (MG_ScriptGetSource; TranslationChain drives the whole walk).
std::string MG_ScriptURLTranslation(const std::string& url, bool& sourceGetCheck,
                                    std::string& downloadFileName, std::string& scriptName,
                                    int& splitNo, std::string& container, bool& headerCheck,
                                    std::string& formText, SplitDownloadTarget* window,
                                    std::string& referer, std::vector<std::string>& windowCookies);

// A later stage: stage splitNo of the script whose file name is scriptName
// (letter case ignored; the first such row) runs on a fetched page, with
// S_Source = source, S_SourceURL = url (also the answer to Input("GetURL")),
// S_SourceRedirectURL = redirectURL, S_OriginalURL = originalURL, and the
// carried S_Container, S_HeaderCheck, S_Cookie, S_Referer; S_WindowCookie
// holds the non-empty entries of windowCookies, the cookies of the window
// that apply to url.
//
// The answer is the stage's last Print, or url when no stage ran (no such
// script, or the script has no such stage). Then, whether a stage ran or not:
// downloadFileName takes S_DownloadFileName when that is not empty;
// sourceGetCheck, splitNo (0 unless the stage set it), container,
// headerCheck, formText, cookie and referer take their S_ properties;
// windowCookies becomes the non-empty entries of S_WindowCookie; the window
// takes S_SplitDownload as in stage 1. With S_DebugSource set after a run,
// the script name, "URL: " + url and the source go to the log window.
//
// A stage number outside 1 to 10 names no stage: nothing runs, nothing is
// written, the answer is "" and the error log gets
// "Error <MG_ScriptGetSource> stage N of scriptName".
std::string MG_ScriptGetSource(const std::string& source, const std::string& url,
                               std::string& downloadFileName, const std::string& scriptName,
                               bool& sourceGetCheck, int& splitNo, const std::string& originalURL,
                               std::string& container, const std::string& redirectURL,
                               bool& headerCheck, std::string& formText,
                               std::vector<std::string>& windowCookies, std::string& cookie,
                               std::string& referer, SplitDownloadTarget* window);

} // namespace myglobal
