/*
 * Builds the interface text functions and the list behind All() from one table of rows, and
 * answers each text from translation tables that are loaded when first needed. A call such as
 * S_Menu::Copy() goes to SystemGetLocalizedString, which gets its table from tableFor and falls
 * back to the English default when the key is absent. The shared state is the map in tables():
 * tableFor adds to it through LoadTable, SetTable replaces a table in it and Reset empties it. A
 * table set before the first lookup is therefore used without its file being read.
 */
#include "common/InterfaceTexts.h"

#include "runtime/StandardFolders.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

// module, member, default text
#define BM_INTERFACE_TEXTS(X)                                                                      \
    X(S_Menu, Cut, "Cut")                                                                          \
    X(S_Menu, Copy, "Copy")                                                                        \
    X(S_Menu, Paste, "Paste")                                                                      \
    X(S_Menu, Delete, "Delete")                                                                    \
    X(S_Menu, SelAll, "Select All")                                                                \
    X(S_Menu, PasteURLTranslation, "Paste & URLTranslation")                                       \
    X(S_Menu, CloseWindow, "Close Window")                                                         \
    X(S_Menu, Undo, "Undo")                                                                        \
    X(S_Menu, CopyURL, "Copy URL")                                                                 \
    X(S_Menu, SelectItemInfo, "Select Item Infomation")                                            \
    X(S_Menu, SelectionItemDelete, "Selection Item Delete")                                        \
    X(S_Menu, DeleteAll, "Delete All")                                                             \
    X(S_Menu, Preference, "Preference...")                                                         \
    X(S_Menu, OpenDownloadFolder, "Open Download Folder")                                          \
    X(S_Menu, DropWindow, "Drop Window")                                                           \
    X(S_Menu, ScrapWindow, "Scrap Window")                                                         \
    X(S_Menu, SiteHomepage, "Brackenmoore Homepage")                                               \
    X(S_Menu, AboutBrackenmoore, "About Brackenmoore")                                             \
    X(S_Menu, IndividualPreference, "Individual Preference...")                                    \
    X(S_Menu, URLEncode, "Encode URL")                                                             \
    X(S_Menu, URLDecode, "Decode URL")                                                             \
    X(S_Menu, DownloadByBrowser, "Download by a Browser")                                          \
    X(S_ErrorText, Error_Startup,                                                                  \
      "Media are locked. Since initial setting cannot be made, it cannot start.")                  \
    X(S_ErrorText, Error_SettingsUnreadable,                                                       \
      "The settings file cannot be read. It is kept as it is, and the settings of this run will "  \
      "not be saved.")                                                                             \
    X(S_WindowText, DownloadWindow_PushButton, "Download")                                         \
    X(S_WindowText, DownloadWindow_FileName, "File Name :")                                        \
    X(S_WindowText, DownloadWindow_Status, "Status")                                               \
    X(S_WindowText, DownloadWindow_AddURL, "Add")                                                  \
    X(S_WindowText, DownloadWindow_SplitDL, "Split")                                               \
    X(S_WindowText, DownloadWindow_Help_DownloadInfo, "Download Infomation")                       \
    X(S_WindowText, DownloadWindow_Help_Preference, "Preference")                                  \
    X(S_WindowText, DownloadWindow_Help_QuickMenu, "Quick Menu")                                   \
    X(S_WindowText, DownloadWindow_Help_EnterURL, "Enter URL")                                     \
    X(S_WindowText, DownloadWindow_Help_URLHistory, "URL History")                                 \
    X(S_WindowText, DownloadWindow_Help_DownloadFolderOpen, "A download folder opens.")            \
    X(S_WindowText, DownloadWindow_Help_ScriptPanel, "Script Panel")                               \
    X(S_WindowText, DownloadWindow_Help_Split, "Split Download")                                   \
    X(S_WindowText, DownloadWindow_Help_DownloadList, "Download List")                             \
    X(S_WindowText, DownloadWindow_Help_AddURLField, "")                                           \
    X(S_WindowText, DownloadWindow_Help_AddURLButton, "")                                          \
    X(S_WindowText, DownloadWindow_URLImport, "URL Import")                                        \
    X(S_WindowText, DownloadWindow_LinkImport, "Link Import")                                      \
    X(S_WindowText, DownloadWindow_URLTranslation, "URL Translation")                              \
    X(S_WindowText, DownloadWindow_URLEncode, "URL Encode")                                        \
    X(S_WindowText, DownloadWindow_URLDecode, "URL Decode")                                        \
    X(S_WindowText, DownloadWindow_CookieClear, "Cookie Clear")                                    \
    X(S_WindowText, LogWindow_DownloadHistory, "Download History")                                 \
    X(S_WindowText, LogWindow_ErrorLog, "Error Log")                                               \
    X(S_WindowText, LogWindow_Free, "Free")                                                        \
    X(S_WindowText, LogWindow_Result, "Result")                                                    \
    X(S_WindowText, LogWindow_URL, "URL")                                                          \
    X(S_WindowText, LogWindow_FileName, "File Name")                                               \
    X(S_WindowText, LogWindow_Size, "Size")                                                        \
    X(S_WindowText, LogWindow_TimeStamp, "Time")

// Stringizing and literal joining make the key, so the row for S_Menu and Copy looks up
// "S_Menu.Copy" in the default table. The definition is a qualified name, so a new row compiles
// only when the header declares that function in the module's namespace. Renaming a member changes
// its key, and existing translation files must follow.
#define BM_DEFINE_TEXT(module, member, text)                                                       \
    std::string module::member() {                                                                 \
        return InterfaceTexts::SystemGetLocalizedString(#module "." #member, text, "");            \
    }
BM_INTERFACE_TEXTS(BM_DEFINE_TEXT)
#undef BM_DEFINE_TEXT

namespace {

// Tables read so far, by table name. Lookups run on the event loop's thread
// only, so no lock guards them.
std::map<std::string, std::map<std::string, std::string>>& tables() {
    // Being local to the function, the map is built on first use, so a text asked for while other
    // static objects are being initialised still finds it.
    static std::map<std::string, std::map<std::string, std::string>> t;
    return t;
}

// Read at every table load rather than through Qt's system locale, which is
// fixed once made, as gettext reads them.
std::vector<std::string> preferredLanguages() {
    std::vector<std::string> out;
    auto add = [&out](std::string tag) {
        // Drops the encoding and modifier, as in "de_DE@euro", which becomes "de-DE". Without
        // either, find_first_of gives npos and the whole tag is kept.
        tag = tag.substr(0, tag.find_first_of(".@"));
        std::replace(tag.begin(), tag.end(), '_', '-');
        // Tested after the cut, so "C.UTF-8" is dropped like "C", and so is the empty piece in a
        // list such as "ja::en".
        if (!tag.empty() && tag != "C" && tag != "POSIX")
            out.push_back(tag);
    };
    // The list goes in first and so outranks the locale variables: LANGUAGE "ja_JP:en" with LANG
    // "de_DE.UTF-8" gives ja-JP, en, de-DE.
    if (const char* list = std::getenv("LANGUAGE"))
        for (const QString& tag : QString::fromLocal8Bit(list).split(QLatin1Char(':')))
            add(tag.toStdString());
    // The first variable with a value ends the search even when add() drops that value: LC_ALL set
    // to "C" hides LANG. A variable that is set but empty counts as unset.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value) {
            add(value);
            break;
        }
    }
    return out;
}

// TableLanguage tests for the file and LoadTable opens it under the name made here, so both mean
// the same file.
std::string tableFileName(const std::string& tableName, const std::string& language) {
    if (tableName.empty())
        return language + ".tsv";
    return tableName + "." + language + ".tsv";
}

// A language tag as given, then without its region ("ja-JP", "ja").
std::vector<std::string> languageCandidates(const std::vector<std::string>& languages) {
    std::vector<std::string> out;
    // Keeps the first place of a repeated tag: "ja-JP", "ja", "en-US" gives ja-JP, ja, en-US, en.
    auto add = [&](const std::string& s) {
        if (!s.empty() && std::find(out.begin(), out.end(), s) == out.end())
            out.push_back(s);
    };
    for (const auto& lang : languages) {
        add(lang);
        // Cuts at the first separator, so "zh-Hant-TW" is followed by "zh" and "zh-Hant" is not
        // tried. The shortened tag comes before the next language, so a general table of a
        // preferred language beats an exact one of a later language.
        auto cut = lang.find_first_of("-_");
        if (cut != std::string::npos)
            add(lang.substr(0, cut));
    }
    return out;
}

// The reference points into the shared map: Reset() leaves it dangling, and SetTable or LoadTable
// for the same name changes what it shows. Use it at once rather than keeping it.
const std::map<std::string, std::string>& tableFor(const std::string& tableName) {
    auto& all = tables();
    auto it = all.find(tableName);
    // A table without a file is kept as an empty map, so it is found here next time and the disk
    // is not searched again for each text.
    if (it == all.end()) {
        auto folder = rt::SpecialFolder::ApplicationFolder().Child("translations");
        InterfaceTexts::LoadTable(tableName, folder.Path(), InterfaceTexts::UserLanguages());
        // LoadTable stores an entry whatever it finds, which is why this second search needs no
        // check before it is dereferenced.
        it = all.find(tableName);
    }
    return it->second;
}

} // namespace

std::string InterfaceTexts::SystemGetLocalizedString(const std::string& key,
                                                     const std::string& defaultText,
                                                     const std::string& tableName) {
    const auto& table = tableFor(tableName);
    auto it = table.find(key);
    if (it == table.end())
        return defaultText;
    // A key that is present with an empty translation gives "", not the default.
    return it->second;
}

void InterfaceTexts::SetTable(const std::string& tableName,
                              std::map<std::string, std::string> entries) {
    // Replaces the whole table rather than merging: keys missing from the new entries go back to
    // their defaults.
    tables()[tableName] = std::move(entries);
}

std::string InterfaceTexts::TableLanguage(const std::string& tableName,
                                          const std::filesystem::path& folder,
                                          const std::vector<std::string>& languages) {
    // With an empty folder the file name alone would be looked up in the current directory.
    if (folder.empty())
        return {};
    for (const auto& lang : languageCandidates(languages)) {
        // The error_code form makes a folder that cannot be examined count as having no file,
        // where the other overload would throw.
        std::error_code ec;
        if (std::filesystem::is_regular_file(folder / tableFileName(tableName, lang), ec))
            return lang;
    }
    return {};
}

void InterfaceTexts::LoadTable(const std::string& tableName, const std::filesystem::path& folder,
                               const std::vector<std::string>& languages) {
    std::map<std::string, std::string> entries;
    const std::string lang = TableLanguage(tableName, folder, languages);
    if (!lang.empty()) {
        // Opened as binary so that line ends arrive unchanged; ParseTable handles each kind
        // itself. A file that fails to open yields no text and so an empty table.
        std::ifstream in(folder / tableFileName(tableName, lang), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        entries = ParseTable(text.str());
    }
    // Must run even when no language has a file, since tableFor relies on the entry existing
    // afterwards.
    tables()[tableName] = std::move(entries);
}

std::vector<std::string> InterfaceTexts::UserLanguages() {
    return preferredLanguages();
}

void InterfaceTexts::Reset() {
    // Tables given through SetTable go as well, so the next lookup reads files in their place.
    tables().clear();
}

std::map<std::string, std::string> InterfaceTexts::ParseTable(const std::string& text) {
    std::map<std::string, std::string> entries;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find_first_of("\r\n", pos);
        // A last line without a line end still counts.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end;
        // Takes CR, LF or CR LF as one line end. When end stopped short of the text's size, at
        // least one character is consumed here, so the loop always moves on.
        if (pos < text.size() && text[pos] == '\r')
            ++pos;
        if (pos < text.size() && text[pos] == '\n')
            ++pos;
        if (line.empty() || line[0] == '#')
            continue;
        auto tab = line.find('\t');
        // Lines without a TAB or with nothing before it hold no key and are passed over.
        if (tab == std::string::npos || tab == 0)
            continue;
        // Splits at the first TAB, so later ones stay in the translation, and blanks are not
        // trimmed from either side. When a key is repeated, the last line wins.
        entries[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return entries;
}

const std::vector<InterfaceTexts::Entry>& InterfaceTexts::All() {
// Must build the key exactly as BM_DEFINE_TEXT does, or the listed keys would differ from those
// looked up.
#define BM_ENTRY(module, member, text) {#module "." #member, text, &module::member},
    // Built once, in the order of the rows. The entries hold function pointers rather than texts,
    // so calling one gives the translation current at that moment.
    static const std::vector<Entry> entries = {BM_INTERFACE_TEXTS(BM_ENTRY)};
#undef BM_ENTRY
    return entries;
}
