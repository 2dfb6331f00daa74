/*
 * Checks how interface texts are looked up by key. A text function answers with the entry for its
 * key in the default table, the one with the empty name, and otherwise with its built-in English
 * text. Tables are shared state: SetTable fills one directly, LoadTable fills one from files
 * chosen by language, and Reset is called after each test that uses them. The fixtures take care
 * of this, so a table put in by one test does not answer in the next. Parsing is checked
 * separately on the map it returns.
 */
#include "common/InterfaceTexts.h"

#include <QtCore/QByteArray>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace {

// Every lookup starts from an empty default table, so a translation file
// beside the test executable cannot change the results.
class InterfaceTextsTest : public ::testing::Test {
protected:
    void SetUp() override { InterfaceTexts::SetTable("", {}); }
    // Runs even after a failed assertion, so a translation set by one test is not left behind for
    // another.
    void TearDown() override { InterfaceTexts::Reset(); }
};

// Holds the function rather than its result, so the text is fetched under the table in force at
// the time of the check, and the function itself can be compared with the one listed in
// InterfaceTexts::All.
struct DefaultCase {
    const char* key;
    std::string (*text)();
    const char* expected;
};

// The whole list of keyed texts with their English defaults, typos included:
// translators' tables are keyed on these exact keys.
const DefaultCase kDefaults[] = {
    {"S_Menu.Cut", &S_Menu::Cut, "Cut"},
    {"S_Menu.Copy", &S_Menu::Copy, "Copy"},
    {"S_Menu.Paste", &S_Menu::Paste, "Paste"},
    {"S_Menu.Delete", &S_Menu::Delete, "Delete"},
    {"S_Menu.SelAll", &S_Menu::SelAll, "Select All"},
    {"S_Menu.PasteURLTranslation", &S_Menu::PasteURLTranslation, "Paste & URLTranslation"},
    {"S_Menu.CloseWindow", &S_Menu::CloseWindow, "Close Window"},
    {"S_Menu.Undo", &S_Menu::Undo, "Undo"},
    {"S_Menu.CopyURL", &S_Menu::CopyURL, "Copy URL"},
    {"S_Menu.SelectItemInfo", &S_Menu::SelectItemInfo, "Select Item Infomation"},
    {"S_Menu.SelectionItemDelete", &S_Menu::SelectionItemDelete, "Selection Item Delete"},
    {"S_Menu.DeleteAll", &S_Menu::DeleteAll, "Delete All"},
    {"S_Menu.Preference", &S_Menu::Preference, "Preference..."},
    {"S_Menu.OpenDownloadFolder", &S_Menu::OpenDownloadFolder, "Open Download Folder"},
    {"S_Menu.DropWindow", &S_Menu::DropWindow, "Drop Window"},
    {"S_Menu.ScrapWindow", &S_Menu::ScrapWindow, "Scrap Window"},
    {"S_Menu.SiteHomepage", &S_Menu::SiteHomepage, "Brackenmoore Homepage"},
    {"S_Menu.AboutBrackenmoore", &S_Menu::AboutBrackenmoore, "About Brackenmoore"},
    {"S_Menu.IndividualPreference", &S_Menu::IndividualPreference, "Individual Preference..."},
    {"S_Menu.URLEncode", &S_Menu::URLEncode, "Encode URL"},
    {"S_Menu.URLDecode", &S_Menu::URLDecode, "Decode URL"},
    {"S_Menu.DownloadByBrowser", &S_Menu::DownloadByBrowser, "Download by a Browser"},
    {"S_ErrorText.Error_Startup", &S_ErrorText::Error_Startup,
     "Media are locked. Since initial setting cannot be made, it cannot start."},
    {"S_ErrorText.Error_SettingsUnreadable", &S_ErrorText::Error_SettingsUnreadable,
     "The settings file cannot be read. It is kept as it is, and the settings of this run will "
     "not be saved."},
    {"S_WindowText.DownloadWindow_PushButton", &S_WindowText::DownloadWindow_PushButton,
     "Download"},
    {"S_WindowText.DownloadWindow_FileName", &S_WindowText::DownloadWindow_FileName, "File Name :"},
    {"S_WindowText.DownloadWindow_Status", &S_WindowText::DownloadWindow_Status, "Status"},
    {"S_WindowText.DownloadWindow_AddURL", &S_WindowText::DownloadWindow_AddURL, "Add"},
    {"S_WindowText.DownloadWindow_SplitDL", &S_WindowText::DownloadWindow_SplitDL, "Split"},
    {"S_WindowText.DownloadWindow_Help_DownloadInfo",
     &S_WindowText::DownloadWindow_Help_DownloadInfo, "Download Infomation"},
    {"S_WindowText.DownloadWindow_Help_Preference", &S_WindowText::DownloadWindow_Help_Preference,
     "Preference"},
    {"S_WindowText.DownloadWindow_Help_QuickMenu", &S_WindowText::DownloadWindow_Help_QuickMenu,
     "Quick Menu"},
    {"S_WindowText.DownloadWindow_Help_EnterURL", &S_WindowText::DownloadWindow_Help_EnterURL,
     "Enter URL"},
    {"S_WindowText.DownloadWindow_Help_URLHistory", &S_WindowText::DownloadWindow_Help_URLHistory,
     "URL History"},
    {"S_WindowText.DownloadWindow_Help_DownloadFolderOpen",
     &S_WindowText::DownloadWindow_Help_DownloadFolderOpen, "A download folder opens."},
    {"S_WindowText.DownloadWindow_Help_ScriptPanel", &S_WindowText::DownloadWindow_Help_ScriptPanel,
     "Script Panel"},
    {"S_WindowText.DownloadWindow_Help_Split", &S_WindowText::DownloadWindow_Help_Split,
     "Split Download"},
    {"S_WindowText.DownloadWindow_Help_DownloadList",
     &S_WindowText::DownloadWindow_Help_DownloadList, "Download List"},
    {"S_WindowText.DownloadWindow_Help_AddURLField", &S_WindowText::DownloadWindow_Help_AddURLField,
     ""},
    {"S_WindowText.DownloadWindow_Help_AddURLButton",
     &S_WindowText::DownloadWindow_Help_AddURLButton, ""},
    {"S_WindowText.DownloadWindow_URLImport", &S_WindowText::DownloadWindow_URLImport,
     "URL Import"},
    {"S_WindowText.DownloadWindow_LinkImport", &S_WindowText::DownloadWindow_LinkImport,
     "Link Import"},
    {"S_WindowText.DownloadWindow_URLTranslation", &S_WindowText::DownloadWindow_URLTranslation,
     "URL Translation"},
    {"S_WindowText.DownloadWindow_URLEncode", &S_WindowText::DownloadWindow_URLEncode,
     "URL Encode"},
    {"S_WindowText.DownloadWindow_URLDecode", &S_WindowText::DownloadWindow_URLDecode,
     "URL Decode"},
    {"S_WindowText.DownloadWindow_CookieClear", &S_WindowText::DownloadWindow_CookieClear,
     "Cookie Clear"},
    {"S_WindowText.LogWindow_DownloadHistory", &S_WindowText::LogWindow_DownloadHistory,
     "Download History"},
    {"S_WindowText.LogWindow_ErrorLog", &S_WindowText::LogWindow_ErrorLog, "Error Log"},
    {"S_WindowText.LogWindow_Free", &S_WindowText::LogWindow_Free, "Free"},
    {"S_WindowText.LogWindow_Result", &S_WindowText::LogWindow_Result, "Result"},
    {"S_WindowText.LogWindow_URL", &S_WindowText::LogWindow_URL, "URL"},
    {"S_WindowText.LogWindow_FileName", &S_WindowText::LogWindow_FileName, "File Name"},
    {"S_WindowText.LogWindow_Size", &S_WindowText::LogWindow_Size, "Size"},
    {"S_WindowText.LogWindow_TimeStamp", &S_WindowText::LogWindow_TimeStamp, "Time"},
};

// The two AddURL help texts have an empty default, so an empty answer is right for them and does
// not mean a missing key.
TEST_F(InterfaceTextsTest, EveryKeyAnswersItsDefaultWithoutATranslation) {
    for (const auto& c : kDefaults)
        EXPECT_EQ(c.text(), c.expected) << c.key;
}

// Compares both lists in full. Equal sizes, no repeated key, and every key of kDefaults found in
// the list together mean that neither holds a key the other lacks. Adding a text to one list
// therefore means adding it to the other.
TEST_F(InterfaceTextsTest, TheListOfTextsHoldsEachKeyOnceWithItsFunction) {
    const auto& all = InterfaceTexts::All();
    ASSERT_EQ(all.size(), std::size(kDefaults));
    std::set<std::string> keys;
    for (const auto& e : all) {
        // The set stores std::string, so keys are compared by content; insert reports false when
        // the key was already there.
        EXPECT_TRUE(keys.insert(e.key).second) << "duplicate key " << e.key;
        EXPECT_EQ(e.text(), e.defaultText) << e.key;
    }
    for (const auto& c : kDefaults) {
        // One side is made a std::string because == between two character pointers would compare
        // addresses.
        auto it = std::find_if(all.begin(), all.end(),
                               [&](const auto& e) { return std::string(e.key) == c.key; });
        // Must stop the test when the key is missing, since the next line dereferences the
        // iterator.
        ASSERT_NE(it, all.end()) << c.key;
        // Comparing the functions catches a mix-up that the texts cannot show: the AddURL field
        // and button help both default to an empty string, so swapping them would pass the check
        // above.
        EXPECT_EQ(it->text, c.text) << c.key;
    }
}

// The second entry has an empty default, which shows that such a key is still looked up.
// S_Menu.Cut is not in the table and falls back by itself, so a partial translation leaves the
// other texts in English.
TEST_F(InterfaceTextsTest, ATranslationTakesThePlaceOfTheDefaultForItsKeyOnly) {
    InterfaceTexts::SetTable("", {{"S_Menu.Copy", "コピー"},
                                  {"S_WindowText.DownloadWindow_Help_AddURLField", "URL を入力"}});
    EXPECT_EQ(S_Menu::Copy(), "コピー");
    EXPECT_EQ(S_WindowText::DownloadWindow_Help_AddURLField(), "URL を入力");
    EXPECT_EQ(S_Menu::Cut(), "Cut");
}

// Menu handlers recognise a chosen row by the text fetched again: once read,
// a table answers for the whole run, whatever the environment says later.
TEST_F(InterfaceTextsTest, TheTextFetchedAgainIsTheRowShownEvenAfterTheLanguageChanges) {
    InterfaceTexts::SetTable("", {{"S_Menu.Copy", "コピー"}});
    const std::string shown = S_Menu::Copy();
    // qgetenv gives an empty array both for an unset variable and for an empty one, so whether it
    // was set is remembered separately.
    const bool hadLanguage = qEnvironmentVariableIsSet("LANGUAGE");
    const QByteArray language = qgetenv("LANGUAGE");
    qputenv("LANGUAGE", "de");
    const std::string fetchedAgain = S_Menu::Copy();
    // The environment belongs to the whole process, so it is put back before the checks, and a
    // variable that was not set is removed instead of being left empty.
    if (hadLanguage)
        qputenv("LANGUAGE", language);
    else
        qunsetenv("LANGUAGE");
    EXPECT_EQ(shown, "コピー");
    EXPECT_EQ(fetchedAgain, "コピー");
}

// The entry goes into the table named "Other", while the text functions read the default one,
// still empty from SetUp. Only a lookup that names the table finds "Kopieren".
TEST_F(InterfaceTextsTest, AnotherTableDoesNotTranslateTheDefaultTable) {
    InterfaceTexts::SetTable("Other", {{"S_Menu.Copy", "Kopieren"}});
    EXPECT_EQ(S_Menu::Copy(), "Copy");
    EXPECT_EQ(InterfaceTexts::SystemGetLocalizedString("S_Menu.Copy", "Copy", "Other"), "Kopieren");
}

// Needs no fixture, since it checks only the returned map. The input mixes CRLF, LF and a lone CR,
// and its last line has no line end but still counts. Only the first tab separates key from text,
// so "S_Menu.Paste\ta\tb" gives "a\tb". The comment line is dropped although it contains a tab, as
// are lines without a tab or without a key. A key with nothing after its tab is kept with an empty
// text.
TEST(InterfaceTextsTable, ParsesKeyTabTextLinesWithAnyLineEnd) {
    const auto t = InterfaceTexts::ParseTable("# comment\tignored\r\n"
                                              "S_Menu.Copy\tコピー\r\n"
                                              "\n"
                                              "S_Menu.Cut\t切り取り\r"
                                              "no tab here\n"
                                              "\tno key\n"
                                              "S_Menu.Paste\ta\tb\n"
                                              "S_Menu.Undo\t");
    const std::map<std::string, std::string> expected = {{"S_Menu.Copy", "コピー"},
                                                         {"S_Menu.Cut", "切り取り"},
                                                         {"S_Menu.Paste", "a\tb"},
                                                         {"S_Menu.Undo", ""}};
    EXPECT_EQ(t, expected);
}

// The files to create, the languages in order of preference, and the text S_Menu.Copy should then
// give: the name of the file that was read, or "Copy" when none was.
struct InterfaceLanguageCase {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> languages;
    const char* expectedCopy;
};

// Has no SetUp because the test body fills the default table itself through LoadTable.
class InterfaceTextsFiles : public ::testing::TestWithParam<InterfaceLanguageCase> {
protected:
    void TearDown() override { InterfaceTexts::Reset(); }
};

// Each file translates "S_Menu.Copy" into its own file name, so the answer
// shows which file was read.
TEST_P(InterfaceTextsFiles, ReadsTheTableOfTheFirstPreferredLanguageThatHasOne) {
    const auto& c = GetParam();
    // Removes the folder and its files when the test ends, so every case starts with only the
    // files it lists.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path folder = dir.path().toStdString();
    for (const auto& f : c.files) {
        // The temporary stream is destroyed at the end of this statement, which writes and closes
        // the file before LoadTable reads it. Binary mode keeps the line end as a single LF on
        // every platform.
        std::ofstream(folder / f, std::ios::binary) << "S_Menu.Copy\t" << f << "\n";
    }
    InterfaceTexts::LoadTable("", folder, c.languages);
    EXPECT_EQ(S_Menu::Copy(), c.expectedCopy);
    // No file has this key, so it must give its default even when a table was loaded.
    EXPECT_EQ(S_Menu::SelAll(), "Select All");
}

// For each language the full tag is tried before the tag without its region, and both before the
// next language. With "de-DE" and "ja" preferred, de.tsv is read although ja.tsv exists; with
// "fr-FR" and "ja-JP", nothing French is found and ja.tsv is reached last. A file such as
// Other.ja.tsv carries a table name in front of the language, so the default table does not take
// it.
const InterfaceLanguageCase kLanguageCases[] = {
    {"ExactTag", {"ja-JP.tsv", "ja.tsv"}, {"ja-JP"}, "ja-JP.tsv"},
    {"RegionDropped", {"ja.tsv"}, {"ja-JP"}, "ja.tsv"},
    {"FirstLanguageWins", {"ja.tsv", "de.tsv"}, {"de-DE", "ja"}, "de.tsv"},
    {"LaterLanguageWhenFirstHasNone", {"ja.tsv"}, {"fr-FR", "ja-JP"}, "ja.tsv"},
    {"NoFileKeepsDefaults", {"ja.tsv"}, {"en-US"}, "Copy"},
    {"NamedTablesAreNotTheDefault", {"Other.ja.tsv"}, {"ja"}, "Copy"},
};

// Test names come from the rows, so each name must be unique and contain only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Languages, InterfaceTextsFiles, ::testing::ValuesIn(kLanguageCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
