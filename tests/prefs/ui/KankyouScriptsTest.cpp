/*
 * Tests how the preferences window deals with scripts: the popups that choose one script for each
 * hook, and the page that lists the URL translation scripts and builds a panel from the options
 * they declare. Option changes stay in the window's dictionary until OK merges them into the
 * option file. Several tests change the file or the settings while the window is open, to show
 * that OK writes back only what was changed in the window.
 */
#include "../PrefsTestServices.h"
#include "../PrefsTestValues.h"

#include "prefs/ui/Kankyou.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/Listbox.h"
#include "runtime/ui/Placard.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/Screenshot.h"
#include "runtime/ui/StaticText.h"
#include "runtime/ui/TabPanel.h"
#include "runtime/ui/TestDialogs.h"
#include "scripts/ScriptOptionStore.h"
#include "support/ScopedPref.h"
#include "support/TestFiles.h"

#include <QtCore/QDir>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// Writes two translation scripts before the window exists, because the window reads the script
// folder as it opens.
class KankyouScriptsTest : public ::testing::Test {
protected:
    void SetUp() override {
        prefs_test::FillConsistent(*pref);
        // Set after FillConsistent, whose ticks depend on the order of the rows.
        pref->URLTranslation = 1;
        Kankyou::SetServices(&env);
        // The first line gives the title for the list, the second the help text, the third the
        // option controls. In "P0:64,2:120,20:" the letter and number name a popup and 64 is its
        // distance from the panel's left edge. Its value is kept under the file name plus "P0", so
        // "a.uscP0".
        writeScript("a.usc", "'a;Pictures;\n'Help of a\n'//'S0:0,4:60,20:Size;"
                             "P0:64,2:120,20:small,medium,large::tip;C0:0,30:220,20:,Skip;"
                             "T0:64,56:150,22:images;\n");
        writeScript("b.usc", "'b;Second;\n'Help of b\n'//'T0:0,0:100,22:;\n");
    }
    void TearDown() override {
        if (Kankyou* w = Kankyou::Existing())
            w->Close();
        Kankyou::SetServices(nullptr);
        EXPECT_TRUE(dialogs.Errors().empty());
    }
    void writeScript(const std::string& name, const std::string& text) {
        const std::string folder = env.root.Child("Script").Child("URLTranslation").Path().string();
        // Creates the missing parents too, and does no harm when the folder is there already.
        QDir().mkpath(QString::fromStdString(folder));
        bm::test::writeFileBytes(folder + "/" + name, text);
    }
    std::string stored(const std::string& key) {
        // Reads the file anew at each call. The fallback text tells a missing key from a stored
        // empty value.
        return ScriptOptionStore::Read(env.folder).Value(key, "(none)");
    }
    Kankyou& open() { return Kankyou::Instance(); }

    bm::test::ScopedPref pref;
    prefs_test::TestServices env;
    rt::TestDialogs dialogs;
};

// A hook's popup as the opening fills it from the loaded scripts.
struct HookCase {
    const char* name;
    // Changes the settings before the window opens, as the popups are filled during the opening.
    std::function<void(prefa&)> scripts;
    const char* popup;
    std::vector<std::string> rows;
    // The chosen row counted from 0, or -1 for none.
    int chosen;
    const char* storedAtOK;
    // Returns a reference, so the lambdas below spell out their return type; without it they would
    // return a copy that is gone before it can be compared.
    std::function<const std::string&(const prefa&)> choice;
};

const HookCase kHooks[] = {
    {"TheLastEqualNameIgnoringCaseIsChosen",
     [](prefa& p) {
         p.ScriptReferer = {"'Ref;1", "'other;", "'REF;2"};
         // Matches "Ref" in row 0 and "REF" in row 2. The later one wins, and OK stores the
         // spelling of the row, not the "ref" that was set.
         p.ScriptSelReferer = "ref";
     },
     "PopupMenu13",
     {"Ref", "other", "REF"},
     2,
     "REF",
     [](const prefa& p) -> const std::string& {
         return p.ScriptSelReferer;
     }},
    {"AStoredNameOfNoScriptChoosesNoneAndOKEmptiesIt",
     [](prefa& p) {
         p.ScriptDLtouroku = {"'RegA;1"};
         p.ScriptSelDLtouroku = "Gone";
     },
     "PopupMenu10",
     {"RegA"},
     -1,
     "",
     [](const prefa& p) -> const std::string& {
         return p.ScriptSelDLtouroku;
     }},
    {"NoScriptsNoRows",
     [](prefa& p) {
         p.ScriptReload.clear();
         p.ScriptSelReload = "Reload1";
     },
     "PopupMenu12",
     {},
     -1,
     "",
     [](const prefa& p) -> const std::string& {
         return p.ScriptSelReload;
     }},
    {"AnEmptyChoiceMatchesOnlyAnEmptyName",
     [](prefa& p) {
         // Names run from the quote to the semicolon, which gives "x" and two empty names. The
         // empty choice matches rows 1 and 2, and again the last is taken.
         p.ScriptExtractor = {"'x;", "';", "'"};
         p.ScriptSelExtractor = "";
     },
     "PopupMenu14",
     {"x", "", ""},
     2,
     "",
     [](const prefa& p) -> const std::string& {
         return p.ScriptSelExtractor;
     }},
    {"AnEntryWithoutSemicolonShowsItsWholeText",
     [](prefa& p) {
         // With no semicolon to end it, the name is everything after the quote, carriage return
         // included.
         p.ScriptMainExtractor = {"'名前\rcode"};
         p.ScriptSelMainExtractor = "名前\rcode";
     },
     "PopupMenu15",
     {"名前\rcode"},
     0,
     "名前\rcode",
     [](const prefa& p) -> const std::string& {
         return p.ScriptSelMainExtractor;
     }},
};

class KankyouHookPopups : public KankyouScriptsTest,
                          public ::testing::WithParamInterface<HookCase> {};

TEST_P(KankyouHookPopups, FillChooseAndStore) {
    GetParam().scripts(*pref);
    Kankyou& w = open();
    auto& popup = w.Get<rt::PopupMenu>(GetParam().popup);
    std::vector<std::string> rows;
    for (int i = 0; i < popup.ListCount(); ++i)
        rows.push_back(popup.List(i));
    EXPECT_EQ(rows, GetParam().rows);
    EXPECT_EQ(popup.ListIndex(), GetParam().chosen);
    w.Get<rt::PushButton>("PushButton1").Push();
    // The window is gone after OK, so the result is read from the settings and not from popup.
    ASSERT_EQ(Kankyou::Existing(), nullptr);
    EXPECT_EQ(GetParam().choice(*pref), GetParam().storedAtOK);
}

INSTANTIATE_TEST_SUITE_P(Cases, KankyouHookPopups, ::testing::ValuesIn(kHooks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KankyouScriptsTest, FolderScriptsFollowTheNineFolderModes) {
    pref->ScriptDLFolder = {"'A;", "'B;", "'C;"};
    // Disagrees with the mode below on purpose: "b" would be the second script, mode 12 is the
    // third (9 + 3), and the mode has to win.
    pref->ScriptSelDLFolder = "b";
    pref->DirectoryDownload = 12;
    Kankyou& w = open();
    auto& modes = w.Get<rt::PopupMenu>("PopupMenu8");
    ASSERT_EQ(modes.ListCount(), 12);
    EXPECT_EQ(modes.List(9), "A");
    EXPECT_EQ(modes.List(11), "C");
    // Modes count from 1 and rows from 0, so mode 12 is row 11.
    EXPECT_EQ(modes.ListIndex(), 11);
    auto& folders = w.Get<rt::PopupMenu>("PopupMenu11");
    EXPECT_EQ(folders.ListCount(), 3);
    EXPECT_EQ(folders.Text(), "C") << "the folder mode's script is the one chosen";
    w.Get<rt::PushButton>("PushButton1").Push();
    // OK brings the stored name in line with the mode; the "b" from the start is replaced.
    EXPECT_EQ(pref->ScriptSelDLFolder, "C");
    EXPECT_EQ(pref->DirectoryDownload, 12);
}

TEST_F(KankyouScriptsTest, OptionChangesWaitForOKWhichMergesThemIntoTheFile) {
    Kankyou& w = open();
    auto& list = w.Get<rt::Listbox>("ListBox2");
    ASSERT_EQ(list.ListCount(), 2);
    EXPECT_EQ(list.Cell(0, 0), "Pictures");
    EXPECT_EQ(list.ListIndex(), -1);
    // The page with the script list; the panel is visible only while this page is in front.
    w.TabPanel1().SetValue(7);
    list.CellClick(0, 0, 1, 1);
    list.SetListIndex(0);
    EXPECT_EQ(w.Get<rt::StaticText>("StaticText27").Text(), "Help of a");
    auto& popup = w.PopupMenuOption(0);
    // The 64 comes from the P0 entry in the script and is counted from the placard, not from the
    // window.
    EXPECT_EQ(popup.Left(), w.Get<rt::Placard>("Placard1").Left() + 64);
    EXPECT_TRUE(popup.Visible());
    QApplication::processEvents();
    rt::SaveScreenshot(w, "prefs_script_page_panel");
    w.TabPanel1().SetValue(0);
    EXPECT_FALSE(popup.Visible()) << "the panel goes with its page";
    w.TabPanel1().SetValue(7);
    EXPECT_TRUE(popup.Visible());

    popup.SetListIndex(1);
    w.EditFieldOption(0).SetText("pics");
    // The popup's row index is stored as text: row 1, "medium", becomes "1".
    EXPECT_EQ(w.p_URLTranslationOption.Value("a.uscP0"), "1");
    EXPECT_FALSE(std::filesystem::exists(env.File("ScriptURLTranslation")))
        << "nothing written before OK";
    // A keyboard selection change shows the other script; its value goes
    // under its own name.
    list.SetListIndex(1);
    w.EditFieldOption(0).SetText("for b");
    EXPECT_EQ(w.p_URLTranslationOption.Value("a.uscT0"), "pics");
    EXPECT_EQ(w.p_URLTranslationOption.Value("b.uscT0"), "for b");

    // A script window stores a value meanwhile: OK keeps it.
    rt::Dictionary other;
    // C0 is changed only here, T0 both here and in the window, so the two ways of merging can be
    // told apart.
    other["a.uscC0"] = "1";
    other["a.uscT0"] = "window";
    ASSERT_TRUE(ScriptOptionStore::Write(env.folder, other));
    w.Get<rt::PushButton>("PushButton1").Push();
    ASSERT_EQ(Kankyou::Existing(), nullptr);
    EXPECT_EQ(stored("a.uscC0"), "1") << "not changed here, so not put back";
    EXPECT_EQ(stored("a.uscT0"), "pics") << "changed here: the later change wins";
    EXPECT_EQ(stored("a.uscP0"), "1");
    EXPECT_EQ(stored("b.uscT0"), "for b");
    // Only the last two calls are compared, since OK can record others before them. The option
    // file must be written before the rest of the program is told to reload it.
    const std::vector<std::string> tail(env.calls.end() - 2, env.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"translation options", "translation scripts"}));
}

TEST_F(KankyouScriptsTest, CancelDropsTheOptionChangesAndReloadOnlyRereadsTheScripts) {
    Kankyou& w = open();
    auto& list = w.Get<rt::Listbox>("ListBox2");
    list.CellClick(1, 0, 1, 1);
    list.SetListIndex(1);
    w.EditFieldOption(0).SetText("x");
    writeScript("c.usc", "'c;Third;\n'h\n");
    // Rereads the scripts alone: c.usc joins the list and the selection is cleared, but the edit
    // to b.usc is neither written nor announced.
    w.Get<rt::PushButton>("PushButton15").Push();
    EXPECT_EQ(list.ListCount(), 3);
    EXPECT_EQ(list.ListIndex(), -1);
    EXPECT_EQ(env.calls, std::vector<std::string>{"translation scripts"});
    EXPECT_EQ(w.Get<rt::StaticText>("StaticText27").Text(), "Help of b") << "the panel stays";
    w.Get<rt::PushButton>("PushButton2").Push();
    EXPECT_FALSE(std::filesystem::exists(env.File("ScriptURLTranslation")));
    // Cancel left no file behind, so a new window starts with an empty dictionary.
    EXPECT_EQ(open().p_URLTranslationOption.Count(), 0);
}

TEST_F(KankyouScriptsTest, OKKeepsTheTranslationSwitchesAScriptWindowChangedMeanwhile) {
    pref->URLTranslation = 1;
    pref->URLTranslationTiming = 0;
    pref->Debug = 0;
    Kankyou& w = open();
    // A script window switches translation off and debugging on.
    pref->URLTranslation = 0;
    // Changed directly in the settings, behind the open window, whose boxes still show the values
    // from the opening.
    pref->Debug = 1;
    w.Get<rt::CheckBox>("CheckBox74").SetValue(true); // changed here
    w.Get<rt::PushButton>("PushButton1").Push();
    ASSERT_EQ(Kankyou::Existing(), nullptr);
    // The window's box still says 1, but nobody touched it, so OK leaves the newer 0. Only the
    // timing, edited above, goes from 0 to 1.
    EXPECT_EQ(pref->URLTranslation, 0);
    EXPECT_EQ(pref->Debug, 1);
    EXPECT_EQ(pref->URLTranslationTiming, 1);
}

} // namespace
