#pragma once
#include "common/WebURL.h"
#include "runtime/FolderItem.h"

#include <QtCore/QDate>

#include <string>
#include <string_view>
#include <vector>

// The numbered save-folder rules that every download engine shares: which
// folders below the download folder a download's file goes into. The rule
// numbers are the rows of the windows' folder-creation pop-ups:
//
//   0 none              5 date (YYYYMMDD)
//   1 all levels        6 date, then all levels
//   2 parent directory  7 date, then parent directory
//   3 host              8 date, then host
//   4 host, then parent 9 date, then host, then parent
//   any other number    the download-folder script chosen by name
//
// The URL text U is what lies between the first and the second "//" of the
// URL as it is asked for (an http or https URL read as it is fetched,
// WebURL::ReadKeepingLevels: a backslash is a "/" and ends the host, the
// levels as written; then URIed::SplitURL: without user name and password,
// "/" for an empty path before a query, without fragment; to its end when
// there is no second "//"), with every ":" made "_", so
// "http://h:8080/a/b/f.zip" gives "h_8080/a/b/f.zip" and
// "http://[::1]:8080/a/f.zip" "[__1]_8080/a/f.zip". Split at "/" into n
// fields, field 1 is the host part, fields 2 to n - 1 the directories and
// field n the file name; a field number below 1 gives the whole of U. A URL
// without "//" gives an empty U.
//
// This namespace computes the folder names a rule asks for, without touching
// the file system; Walk enters them through NameSafety::EnterFolder, which
// keeps every level inside the download folder. DirCreateClass (on the
// caller's stack) and DCThread (on a cooperative thread) both apply the rules
// through these functions.
namespace SaveFolderRules {

// How rule 0 reads. The download engines make no folder for it; the
// single-download window's synchronous check hands it to the script search
// like every number outside 1 to 9 (a matching script then runs).
enum class RuleZero { NoFolder, Script };

// n in decimal, with one "0" in front when that is one character: 5 gives
// "05", 12 and 2008 stay as they are.
std::string MP_zeroset(int n);

// The URL text U described above.
std::string URLText(std::string_view inURL);
// The same of a URL already read (WebURL::ReadingOf).
std::string URLText(const WebURL::Reading& url);

// The folder names of each rule method, in the order they are entered.
// All levels: fields 1 to n - 1 of U (nothing when U holds no "/").
std::vector<std::string> DirectoryAllNames(std::string_view inURL);
// Parent directory: field n - 1 of U (the host part for a file right under
// the host, the whole of U when U holds no "/").
std::string Directory1UpName(std::string_view inURL);
// Host: field 1 of U.
std::string DirectoryRootName(std::string_view inURL);
// Host, then parent directory (host inside host for a file right under it).
std::vector<std::string> DirectoryRand1UpNames(std::string_view inURL);
// Date: YYYYMMDD of `day`.
std::string DirectoryDayName(const QDate& day);
// A script's path with ":" made "_", split at "/": fields 1 to m - 1. The text
// after the last "/" is no folder: "x/y/" gives x and y, "x/y" only x, a path
// without "/" nothing.
std::vector<std::string> ScriptDirectoryNames(std::string_view path);

// True when `rule` is handed to the download-folder script search.
bool RunsScript(int rule, RuleZero zero);

// Every folder name of rule `rule` for `inURL`, in order: the date first for
// rules 5 to 9, then the URL's levels; for a script rule the names of
// `scriptPath`, the script's answer (see ScriptFolderPath). `today` is the
// local date of the date rules. Names come as the rule makes them: cleaning,
// skipping of empty, "." and ".." levels and the bound of the download folder
// are Walk's part.
std::vector<std::string> FolderSteps(std::string_view inURL, int rule, RuleZero zero,
                                     const QDate& today, std::string_view scriptPath);

// The name of a download-folder script entry: its text before the first ";",
// from its second byte on.
std::string ScriptName(std::string_view entry);

// The download-folder script search: the first entry of `scripts` (in list
// order) whose ScriptName equals `scriptName` (ASCII letter case ignored) is
// run through ScriptHooks::RunFolderScript with `inURL`, and its answer is
// returned; "" when no entry matches. Gives way to the event loop after each
// entry that does not match.
std::string ScriptFolderPath(const std::vector<std::string>& scripts, std::string_view scriptName,
                             const std::string& inURL);

// Enters `names` one after the other from `from` with NameSafety::EnterFolder,
// bounded by `root` (the download folder), giving way to the event loop after
// each level; returns the folder reached.
rt::FolderItem Walk(const rt::FolderItem& root, rt::FolderItem from,
                    const std::vector<std::string>& names);

} // namespace SaveFolderRules
