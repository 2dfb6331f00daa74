#pragma once
#include "runtime/FolderItem.h"

#include <string>
#include <vector>

namespace items {

// The rows of the item settings sheet's pop-ups: the fixed ones, and those
// read from the list files of the settings folder and from the loaded
// script lists. A list file is read afresh at every call; a missing one adds
// nothing; lines of zero bytes are skipped, other lines are taken whole and
// in file order, so a repeated line gives a repeated row. Pure apart from
// reading the files.
namespace SheetChoices {

// Rows of the folder-creation pop-up before any script: indexes 0 to 9.
const std::vector<std::string>& FolderModeRows();
// Rows of the same-name pop-up, indexes 0 to 3.
const std::vector<std::string>& SameNameRows();
// Rows of the authorisation send-mode pop-up: 0 on request, 1 always.
const std::vector<std::string>& SendModeRows();
// The five user-agent presets.
const std::vector<std::string>& UserAgentRows();

// "ランダム", then the lines of "ProxyList".
std::vector<std::string> ProxyRows(const rt::FolderItem& settingsFolder);
// "Server", "index.html", "UserEdit", the lines of "RefererList", then the
// name of every referer script.
std::vector<std::string> RefererRows(const rt::FolderItem& settingsFolder,
                                     const std::vector<std::string>& refererScripts);
// The lines of "DownloadFolderList".
std::vector<std::string> FolderRows(const rt::FolderItem& settingsFolder);
// The ten fixed folder modes, then the name of every download-folder script:
// the script at position k has the index 10 + k.
std::vector<std::string> FolderModeRowsWith(const std::vector<std::string>& folderScripts);
// The site (the text before the first TAB) of every account line.
std::vector<std::string> AccountRows(const std::vector<std::string>& accountLines);

// The ID and password of the last account line whose site equals `site`;
// false (and nothing changed) when none does. Missing fields read as "".
bool PickAccount(const std::vector<std::string>& accountLines, const std::string& site,
                 std::string& id, std::string& pass);

} // namespace SheetChoices

} // namespace items
