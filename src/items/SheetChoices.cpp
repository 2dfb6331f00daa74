/*
 * Builds the row texts of the settings sheet's pop-ups and looks up an account by its site. Fixed
 * rows are static vectors made at the first call and handed out by const reference, while rows
 * that depend on files, scripts or accounts are built anew and returned by value. Where sources
 * are combined, the fixed rows come first, so their indexes stay put however long the rest grows.
 * Account lines hold the site, ID and password as TAB-separated fields 1 to 3.
 */
#include "items/SheetChoices.h"

#include "prefs/PrefsListFile.h"
#include "runtime/Text.h"
#include "scripts/ScriptLoader.h"

namespace items::SheetChoices {

namespace {

// The rows come in by value, so the caller's fixed rows become the start of the result and the
// file's lines are moved in behind them.
std::vector<std::string> withFile(std::vector<std::string> rows, const rt::FolderItem& folder,
                                  const char* name) {
    for (std::string& line : prefs::PrefsListFile::Read(folder, name))
        rows.push_back(std::move(line));
    return rows;
}

} // namespace

const std::vector<std::string>& FolderModeRows() {
    // A row's position is its index in the pop-up. A row inserted here would shift those below it
    // and also the scripts that FolderModeRowsWith appends from 10 on.
    static const std::vector<std::string> rows{"フォルダ作成なし",
                                               "ディレクトリ全て",
                                               "一つ上位",
                                               "ルート",
                                               "ルート&一つ上位",
                                               "日付け",
                                               "日付け&ディレクトリ",
                                               "日付け&一つ上位",
                                               "日付け&ルート",
                                               "日付け&ルート&一つ上位"};
    return rows;
}

const std::vector<std::string>& SameNameRows() {
    // By index: 0 resumes the existing file, 1 skips the download, 2 overwrites, 3 adds a serial
    // number to the name.
    static const std::vector<std::string> rows{
        "同名ファイルはレジュームする", "同名ファイルはダウンロードしない",
        "同名ファイルは上書きする", "同名ファイルは連番名を付ける"};
    return rows;
}

const std::vector<std::string>& SendModeRows() {
    static const std::vector<std::string> rows{"リクエスト時に送信", "毎回送信"};
    return rows;
}

const std::vector<std::string>& UserAgentRows() {
    // The fourth preset is written as two adjacent literals that join into one string; a comma
    // between them would make it two rows.
    static const std::vector<std::string> rows{
        "Mozilla/4.0 (compatible; MSIE 5.23; Mac_PowerPC)",
        "Mozilla/4.0 (compatible; MSIE 6.0; Windows 98)",
        "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)",
        "Mozilla/5.0 (Macintosh; U; Intel Mac OS X 10_6_2; ja-jp) AppleWebKit/531.21.8 (KHTML, "
        "like Gecko) Version/4.0.4 Safari/531.21.10",
        "Brackenmoore 5.0.2"};
    return rows;
}

std::vector<std::string> ProxyRows(const rt::FolderItem& settingsFolder) {
    return withFile({"ランダム"}, settingsFolder, prefs::PrefsListFile::kProxyList);
}

std::vector<std::string> RefererRows(const rt::FolderItem& settingsFolder,
                                     const std::vector<std::string>& refererScripts) {
    // The fixed rows take 0 to 2 and the file's lines follow from 3, so a script's index depends
    // on the file: with two lines in it, the first script is at 5.
    std::vector<std::string> rows = withFile({"Server", "index.html", "UserEdit"}, settingsFolder,
                                             prefs::PrefsListFile::kRefererList);
    for (const std::string& script : refererScripts)
        rows.push_back(ScriptLoader::ScriptName(script));
    return rows;
}

std::vector<std::string> FolderRows(const rt::FolderItem& settingsFolder) {
    // With no fixed rows, a missing or empty file leaves the result empty.
    return withFile({}, settingsFolder, prefs::PrefsListFile::kDownloadFolderList);
}

std::vector<std::string> FolderModeRowsWith(const std::vector<std::string>& folderScripts) {
    // A copy of the shared static rows, so the script names added below do not pile up in them
    // from call to call.
    std::vector<std::string> rows = FolderModeRows();
    for (const std::string& script : folderScripts)
        rows.push_back(ScriptLoader::ScriptName(script));
    return rows;
}

std::vector<std::string> AccountRows(const std::vector<std::string>& accountLines) {
    std::vector<std::string> rows;
    // Skipping empty lines means that a row's index need not be its line's index: of three lines
    // with the second empty, the third becomes row 1. PickAccount therefore searches by site, not
    // by position.
    for (const std::string& line : accountLines)
        if (!line.empty())
            rows.push_back(rt::NthFieldB(line, "\t", 1));
    return rows;
}

bool PickAccount(const std::vector<std::string>& accountLines, const std::string& site,
                 std::string& id, std::string& pass) {
    bool found = false;
    for (const std::string& line : accountLines) {
        // The site must match whole and byte for byte, case included.
        if (line.empty() || rt::NthFieldB(line, "\t", 1) != site)
            continue;
        id = rt::NthFieldB(line, "\t", 2);
        pass = rt::NthFieldB(line, "\t", 3);
        // The loop goes on after a match, so that a later line for the same site overwrites the ID
        // and password; stopping here would let the first one win.
        found = true;
    }
    return found;
}

} // namespace items::SheetChoices
