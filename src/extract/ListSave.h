#pragma once
#include "runtime/FolderItem.h"

#include <string>
#include <vector>

// The URL list save of the extractor, scrap pad and download windows. The
// window shows the save dialog (as a sheet, only when its list has rows) with
// these texts and folder, and hands the chosen file here.
namespace myglobal {

inline constexpr const char* kListSavePrompt = "URLリスト保存";
inline constexpr const char* kListSaveSuggestedName = "名称未設定.txt";
// The folder the dialog opens in: the user's Documents folder.
rt::FolderItem MG_ListSaveFolder();

// Writes the first-column texts of the rows to file, one line each ending
// in LF, unchanged, empty rows as empty lines; an existing file is replaced.
// The file is written whole or not at all: false when it could not be
// written, and then no file and no part of one is left. An empty list writes
// nothing. Yields after every row.
bool mesog_hozon(const std::vector<std::string>& rows, const rt::FolderItem& file);
// The same under the name the scrap pad and the single-download window use.
bool MG_hozon(const std::vector<std::string>& rows, const rt::FolderItem& file);

} // namespace myglobal
