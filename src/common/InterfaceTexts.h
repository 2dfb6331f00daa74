#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// The localisable interface texts. Each keyed text is a function without
// arguments in the namespace of its module, called each time the text is
// needed (`S_Menu::Copy()`, `S_ErrorText::Error_Startup()`,
// `S_WindowText::LogWindow_URL()`); its key is the module name, "." and the
// function's name ("S_Menu.Copy").
//
// Translations come from translation tables beside the program: the folder
// "translations" of the application folder holds one UTF-8 file a language,
// named after the language tag and ".tsv" ("ja.tsv", "ja-JP.tsv"); a named
// table other than the default one is "<table>.<language>.tsv". Each line is
// a key, a TAB and the translated text; empty lines and lines beginning with
// "#" are skipped. The user's preferred languages are tried in order, each
// first as given and then without its region. Without a table the English
// defaults stand.
//
// Contextual-menu handlers recognise a chosen row by comparing it with the
// keyed text fetched again, so a table, once read, holds for the whole run.
class InterfaceTexts {
public:
    // The class library's localised-string lookup: the translation of `key`
    // in the table `tableName` ("" = the default table) for the user's
    // language, else `defaultText`. Never fails.
    static std::string SystemGetLocalizedString(const std::string& key,
                                                const std::string& defaultText,
                                                const std::string& tableName);

    // Replaces the translations of a table; later lookups answer from it.
    // For start-up code that knows better than the system locale, and tests.
    static void SetTable(const std::string& tableName, std::map<std::string, std::string> entries);
    // Reads the table of `tableName` for the first of `languages` that has a
    // file in `folder`; a table without any file is empty.
    static void LoadTable(const std::string& tableName, const std::filesystem::path& folder,
                          const std::vector<std::string>& languages);
    // The language whose table LoadTable reads from `folder` for
    // `languages`: the first that has a file; "" when none has.
    static std::string TableLanguage(const std::string& tableName,
                                     const std::filesystem::path& folder,
                                     const std::vector<std::string>& languages);
    // The user's languages as the environment names them, preferred first:
    // the list in LANGUAGE, then the first of LC_ALL, LC_MESSAGES and LANG
    // ("ja_JP.UTF-8" gives "ja-JP"; "C" and "POSIX" give nothing).
    static std::vector<std::string> UserLanguages();
    // Forgets every table read; the next lookup reads them again from beside
    // the program in the system's preferred languages.
    static void Reset();

    // Parses the text of a translation table file.
    static std::map<std::string, std::string> ParseTable(const std::string& text);

    // Every keyed text, for checks and translators.
    struct Entry {
        const char* key;
        const char* defaultText;
        std::string (*text)();
    };
    static const std::vector<Entry>& All();
};

namespace S_Menu {
std::string Cut();
std::string Copy();
std::string Paste();
std::string Delete();
std::string SelAll();
std::string PasteURLTranslation();
std::string CloseWindow();
std::string Undo();
std::string CopyURL();
std::string SelectItemInfo();
std::string SelectionItemDelete();
std::string DeleteAll();
std::string Preference();
std::string OpenDownloadFolder();
std::string DropWindow();
std::string ScrapWindow();
std::string SiteHomepage();
std::string AboutBrackenmoore();
std::string IndividualPreference();
std::string URLEncode();
std::string URLDecode();
std::string DownloadByBrowser();
} // namespace S_Menu

namespace S_ErrorText {
std::string Error_Startup();
std::string Error_SettingsUnreadable();
} // namespace S_ErrorText

namespace S_WindowText {
std::string DownloadWindow_PushButton();
std::string DownloadWindow_FileName();
std::string DownloadWindow_Status();
std::string DownloadWindow_AddURL();
std::string DownloadWindow_SplitDL();
std::string DownloadWindow_Help_DownloadInfo();
std::string DownloadWindow_Help_Preference();
std::string DownloadWindow_Help_QuickMenu();
std::string DownloadWindow_Help_EnterURL();
std::string DownloadWindow_Help_URLHistory();
std::string DownloadWindow_Help_DownloadFolderOpen();
std::string DownloadWindow_Help_ScriptPanel();
std::string DownloadWindow_Help_Split();
std::string DownloadWindow_Help_DownloadList();
std::string DownloadWindow_Help_AddURLField();
std::string DownloadWindow_Help_AddURLButton();
std::string DownloadWindow_URLImport();
std::string DownloadWindow_LinkImport();
std::string DownloadWindow_URLTranslation();
std::string DownloadWindow_URLEncode();
std::string DownloadWindow_URLDecode();
std::string DownloadWindow_CookieClear();
std::string LogWindow_DownloadHistory();
std::string LogWindow_ErrorLog();
std::string LogWindow_Free();
std::string LogWindow_Result();
std::string LogWindow_URL();
std::string LogWindow_FileName();
std::string LogWindow_Size();
std::string LogWindow_TimeStamp();
} // namespace S_WindowText
