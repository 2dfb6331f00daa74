#pragma once
#include "net/SaveFolderRules.h"
#include "runtime/FolderItem.h"

#include <QtCore/QDate>

#include <string>

// The save-folder rules on the caller's stack: set the download folder, the
// URL and the script name, call the rule methods (or MP_ApplyRule) and read
// SaveFolder, the folder to save into. Each method moves SaveFolder down,
// creating missing folders; no step ever leaves DownloadFolder (see
// NameSafety::EnterFolder for what is refused). A folder that cannot be made is
// not reported: the file's creation fails there later.
//
// DCThread inherits these members, so the cooperative threads of the download
// engines run the very same rules.
class DirCreateClass {
public:
    DirCreateClass() = default;
    // SaveFolder and DownloadFolder both start as `downloadFolder`.
    DirCreateClass(const rt::FolderItem& downloadFolder, std::string url,
                   std::string scriptSelDLFolder);
    virtual ~DirCreateClass() = default;

    // The folder reached so far; the result.
    rt::FolderItem SaveFolder;
    // The URL whose parts name the folders.
    std::string inURL;
    // The name of the download-folder script for a script rule.
    std::string ScriptSelDLFolder;
    // The download folder: the bound no step goes beyond. Left invalid, the
    // SaveFolder a method starts from is the bound.
    rt::FolderItem DownloadFolder;
    // The local date of MP_DirectoryDay; a null date means today's.
    QDate Today;

    void MP_Directory1Up();
    void MP_DirectoryAll();
    void MP_DirectoryDay();
    void MP_DirectoryRand1Up();
    void MP_DirectoryRoot();
    // Moves down along a path printed by a download-folder script.
    void MP_ScriptDirectory(const std::string& path);
    static std::string MP_zeroset(int n) { return SaveFolderRules::MP_zeroset(n); }

    // Runs the methods of rule `rule` in the order of the rule table (the date
    // first); a script rule searches myglobal::Pref->ScriptDLFolder for
    // ScriptSelDLFolder and enters the path the matching script prints
    // (nothing when none matches or no settings object exists).
    void MP_ApplyRule(int rule, SaveFolderRules::RuleZero zero);

private:
    QDate day() const;
    void walk(const std::vector<std::string>& names);
};
