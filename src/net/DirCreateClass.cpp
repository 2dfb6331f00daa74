/*
 * Turns a rule into a list of folder names and passes it to walk, the one method here that moves
 * SaveFolder. SaveFolderRules works the names out from inURL, the day or a script's path. Each
 * call goes on from the folder the last one reached, so rules called in turn nest their folders.
 */
#include "net/DirCreateClass.h"

#include "base/myglobal.h"
#include "settings/prefa.h"

#include <utility>

DirCreateClass::DirCreateClass(const rt::FolderItem& downloadFolder, std::string url,
                               std::string scriptSelDLFolder)
    : SaveFolder(downloadFolder), inURL(std::move(url)),
      ScriptSelDLFolder(std::move(scriptSelDLFolder)), DownloadFolder(downloadFolder) {}

QDate DirCreateClass::day() const {
    return Today.isNull() ? QDate::currentDate() : Today;
}

void DirCreateClass::walk(const std::vector<std::string>& names) {
    // The bound is picked anew on each call: with no valid DownloadFolder, a second call is bound
    // by the folder the first one reached.
    const rt::FolderItem& root = DownloadFolder.IsValid() ? DownloadFolder : SaveFolder;
    SaveFolder = SaveFolderRules::Walk(root, SaveFolder, names);
}

void DirCreateClass::MP_Directory1Up() {
    walk({SaveFolderRules::Directory1UpName(inURL)});
}

void DirCreateClass::MP_DirectoryAll() {
    walk(SaveFolderRules::DirectoryAllNames(inURL));
}

void DirCreateClass::MP_DirectoryDay() {
    walk({SaveFolderRules::DirectoryDayName(day())});
}

void DirCreateClass::MP_DirectoryRand1Up() {
    walk(SaveFolderRules::DirectoryRand1UpNames(inURL));
}

void DirCreateClass::MP_DirectoryRoot() {
    walk({SaveFolderRules::DirectoryRootName(inURL)});
}

void DirCreateClass::MP_ScriptDirectory(const std::string& path) {
    walk(SaveFolderRules::ScriptDirectoryNames(path));
}

void DirCreateClass::MP_ApplyRule(int rule, SaveFolderRules::RuleZero zero) {
    std::string scriptPath;
    // Otherwise the path stays empty and FolderSteps gets no script folder.
    if (SaveFolderRules::RunsScript(rule, zero) && myglobal::Pref)
        scriptPath = SaveFolderRules::ScriptFolderPath(myglobal::Pref->ScriptDLFolder,
                                                       ScriptSelDLFolder, inURL);
    walk(SaveFolderRules::FolderSteps(inURL, rule, zero, day(), scriptPath));
}
