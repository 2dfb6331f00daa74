/*
 * Drives the preferences window through its controls and checks what confirming, cancelling or
 * closing it does to the settings in memory and to the files of a test folder. Before each test
 * the fixture fills the shared settings, writes matching list, account and settings files, and
 * hands the window its services. The tests then change the settings, the files or the controls,
 * press a button and compare snapshots taken before with what is there after. Dialog answers are
 * queued ahead of the action that asks. Tables of cases drive the value corrections, the referer
 * label, the failing steps of OK and the unreadable lists.
 */
#include "../PrefsTestServices.h"
#include "../PrefsTestValues.h"
#include "common/CustomHeader.h"
#include "common/myNTFCF.h"
#include "common/ui/TestInput.h"

#include "forms/ui/HeaderWindow.h"
#include "prefs/PrefsListFile.h"
#include "prefs/PrefsMap.h"
#include "prefs/ui/Kankyou.h"
#include "runtime/SaveFile.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/GroupBox.h"
#include "runtime/ui/Keyboard.h"
#include "runtime/ui/Listbox.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/RadioButton.h"
#include "runtime/ui/Screenshot.h"
#include "runtime/ui/TabPanel.h"
#include "runtime/ui/TestDialogs.h"
#include "settings/AuthorizationListFile.h"
#include "settings/PrefFile.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QMainWindow>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using prefs_test::Differences;

// Takes a snapshot of a folder as file name to bytes, so that comparing two of them with == shows
// an added, a removed and a changed file alike.
std::map<std::string, std::string> filesOf(const rt::FolderItem& folder) {
    std::map<std::string, std::string> files;
    // Item counts from 1, so the last valid index is Count() itself.
    for (int i = 1; i <= folder.Count(); ++i) {
        const rt::FolderItem item = folder.Item(i);
        // A subfolder has no bytes to read and is passed over; one that comes or goes does not
        // show in the comparison.
        if (!item.Directory())
            files[item.Name()] = bm::test::readFileBytes(item.Path().string());
    }
    return files;
}

// Each test gets its own filled settings and its own set of files. A test that wants other values
// changes them after SetUp and before it opens the window.
class KankyouTest : public ::testing::Test {
protected:
    // The settings are filled first because the account list and the settings file are written
    // from them. All files are in place before the test body can open a window.
    void SetUp() override {
        prefs_test::FillConsistent(*pref);
        const prefs::PrefsLists lists = prefs_test::TestLists();
        prefs::PrefsListFile::Write(env.folder, "DownloadFolderList", lists.Folders);
        prefs::PrefsListFile::Write(env.folder, "ProxyList", lists.Proxies);
        prefs::PrefsListFile::Write(env.folder, "RefererList", lists.Referers);
        prefs::PrefsListFile::Write(env.folder, "FilterPref", lists.FilterSets);
        std::string headers;
        // Header sets are put down one to a line, each ended by a line feed, the last one too.
        for (const std::string& set : lists.HeaderSets)
            headers += set + "\n";
        bm::test::writeFileBytes(env.File("CustomHeader"), headers);
        // The store works on the test folder and not on the desktop's keyring, so passwords
        // written here are found again by any other store opened on the same folder.
        rt::CredentialStore store(env.folder, rt::CredentialStore::Backend::FileOnly);
        AuthorizationListFile::Write(pref->AuthorizationList, env.folder, store);
        // The settings file is written with the same store as the account list, so both put their
        // passwords in one place.
        PrefFile::Write(*pref, true, {env.folder, false, false}, store);
        Kankyou::SetServices(&env);
    }
    // Runs after a failed assertion as well, when the window may still be open. The window is
    // closed before its services are withdrawn, since env is destroyed soon after and no window
    // may outlive it.
    void TearDown() override {
        if (Kankyou* w = Kankyou::Existing())
            w->Close();
        Kankyou::SetServices(nullptr);
        // Reported errors fail the test even where its body did not look for them. Questions and
        // messages are counted apart, in the tests that expect them.
        EXPECT_TRUE(dialogs.Errors().empty());
    }

    // Gives back the open window if there is one and makes a new one otherwise. To see stored
    // values loaded afresh, a test must close the window first.
    Kankyou& open() { return Kankyou::Instance(); }
    // Pushes the button in the same call, so the result can be checked on the next line. After an
    // OK that went through the window is gone and w must not be used again.
    void ok(Kankyou& w) { w.Get<rt::PushButton>("PushButton1").Push(); }
    // Goes through open(), so it makes a new window when none is there; after a Cancel it
    // therefore reads freshly loaded values.
    template <typename T> T& get(const std::string& name) { return open().Get<T>(name); }

    // The test's own settings object, reached as *pref and pref->. The window under test loads
    // from it and stores to it.
    bm::test::ScopedPref pref;
    prefs_test::TestServices env;
    // Questions pile up over a whole test and are not reset by opening another window, which is
    // why some tests compare counts taken before and after a step.
    rt::TestDialogs dialogs;
};

// Confirms an untouched window twice: once with the values from SetUp and once with the switches
// reversed. A control tied to the wrong setting, or one that always stores the same value, shows
// up as a difference in one of the passes.
TEST_F(KankyouTest, OpenThenOKGivesEverySettingBackAndClosesTheWindow) {
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // 1 - x turns 0 into 1 and 1 into 0, which makes sense for switches alone. Row numbers and
        // plain numbers are left out, since a stored 17 would become -16. The change is made in
        // memory, where the window reads it.
        if (pass == 1) // every switch the other way round
            for (const prefs::PrefsMap::Row& r : prefs::PrefsMap::Rows())
                if (r.integer && r.rule != prefs::PrefsMap::Rule::Row &&
                    r.rule != prefs::PrefsMap::Rule::Number)
                    (*pref).*r.integer = 1 - (*pref).*r.integer;
        // Copied after the reversal, so the comparison is with what the window was given in this
        // pass.
        const prefa stored = *pref;
        Kankyou& w = open();
        EXPECT_FALSE(w.Visible()) << "made hidden";
        ok(w);
        EXPECT_EQ(Kankyou::Existing(), nullptr);
        // OK loads the chosen header set into the request settings, which the
        // window does not show.
        EXPECT_EQ(Differences(stored, *pref),
                  pass == 0 ? (std::vector<std::string>{"CustomHeader", "CustomHeaderUse"})
                            : std::vector<std::string>{});
        EXPECT_EQ(pref->CustomHeader[0], "y");
        // Without this check end() - 3 would point before the start of a shorter list.
        ASSERT_GE(env.calls.size(), 3u);
        // The calls of both passes collect in one list, so the last three are the ones this OK
        // made, and their order counts.
        EXPECT_EQ(std::vector<std::string>(env.calls.end() - 3, env.calls.end()),
                  (std::vector<std::string>{"filter sets", "translation options",
                                            "translation scripts"}));
    }
    EXPECT_TRUE(dialogs.Questions().empty());
}

// One correction made by opening and confirming: stored puts an odd value into the settings,
// expect looks at what OK wrote in its place.
struct WindowNormalisation {
    const char* name;
    std::function<void(prefa&)> stored;
    std::function<void(const prefa&)> expect;
};

// Each row changes one setting, or two that belong together, and leaves the rest as SetUp filled
// them.
const WindowNormalisation kWindowNormalisations[] = {
    {"InvertedSwitchOtherThan1", [](prefa& p) { p.HTTPlink = 5; },
     [](const prefa& p) {
         // 5 is neither of the two switch values. It comes back as 0, not as 1 and not as 5.
         EXPECT_EQ(p.HTTPlink, 0);
     }},
    {"ChatLinkOutOfRange", [](prefa& p) { p.QBLKDLtoroku = 7; },
     [](const prefa& p) {
         EXPECT_EQ(p.QBLKDLtoroku, 0);
     }},
    {"ChatLinkOneKeepsItsChoice", [](prefa& p) { p.QBLKDLtoroku = 1; },
     [](const prefa& p) {
         // The counterpart of the row above: 7 falls back to 0, but 1 is a choice of its own and
         // must not be folded into 0 with it.
         EXPECT_EQ(p.QBLKDLtoroku, 1);
     }},
    {"RefererRuleOutOfRange", [](prefa& p) { p.RefererSelect = 9; },
     [](const prefa& p) {
         // Rule 9 does not exist, so OK stores the text of the server rule as the referer.
         EXPECT_EQ(p.Referer, "Server");
     }},
    {"ExTimeOutZero", [](prefa& p) { p.ExTimeOut = 0; },
     [](const prefa& p) {
         EXPECT_EQ(p.ExTimeOut, 30);
     }},
    {"EmptyHistoryFolder", [](prefa& p) { p.DownloadRirekiFolder.clear(); },
     [](const prefa& p) {
         // Checks a part of the path and leaves open what stands before the documents folder.
         EXPECT_NE(p.DownloadRirekiFolder.find("/Documents/Brackenmoore"), std::string::npos);
     }},
    {"RegistrationTargetOutOfRange", [](prefa& p) { p.DLlistAddWindow = 3; },
     [](const prefa& p) {
         EXPECT_EQ(p.DLlistAddWindow, 0);
     }},
    {"FolderScriptFollowsTheFolderMode",
     [](prefa& p) {
         // The two values disagree on purpose: the folder mode says one script and the stored name
         // another. The mode wins, so FolderB is replaced by FolderA.
         p.DirectoryDownload = 10;
         p.ScriptSelDLFolder = "FolderB";
     },
     [](const prefa& p) {
         EXPECT_EQ(p.ScriptSelDLFolder, "FolderA");
     }},
};

// Joins the fixture with the table, so each row runs as a test of its own with fresh settings and
// files.
class KankyouNormalisation : public KankyouTest,
                             public ::testing::WithParamInterface<WindowNormalisation> {};

// No control is touched between opening and OK, so whatever changed was changed by loading the
// value into the window and storing it back.
TEST_P(KankyouNormalisation, OpenThenOK) {
    GetParam().stored(*pref);
    ok(open());
    ASSERT_EQ(Kankyou::Existing(), nullptr);
    GetParam().expect(*pref);
}

// The row's name becomes part of the test name. GoogleTest takes letters, digits and underscores
// there and wants each name once in the suite.
INSTANTIATE_TEST_SUITE_P(Cases, KankyouNormalisation, ::testing::ValuesIn(kWindowNormalisations),
                         [](const auto& info) { return std::string(info.param.name); });

// The load guard: set by the opening, cleared when its timer fires once.
TEST_F(KankyouTest, TheLoadGuardLastsUntilItsTimerFires) {
    Kankyou& w = open();
    EXPECT_TRUE(w.p_OpenCheck);
    EXPECT_EQ(w.OpenCheckTimer.Mode(), rt::Timer::ModeSingle);
    EXPECT_EQ(w.OpenCheckTimer.Period(), 500);
    // Calling the action by hand spares the test the wait and does not depend on the event loop.
    w.OpenCheckTimer.Action(); // as if it fired
    EXPECT_FALSE(w.p_OpenCheck);
}

// Makes one edit of each kind, in a switch, the proxy, referer and folder lists, the accounts and
// a text field, and leaves once by the Cancel button and once by the close box. Neither way may
// let an edit out of the window.
TEST_F(KankyouTest, CancelAndTheCloseBoxLeavePrefAndEveryFileAsTheyWere) {
    const prefa stored = *pref;
    const auto files = filesOf(env.folder);
    for (int closeBox = 0; closeBox < 2; ++closeBox) {
        Kankyou& w = open();
        w.Get<rt::CheckBox>("CheckBox1").SetValue(!w.Get<rt::CheckBox>("CheckBox1").Value());
        // A carriage return separates the entries, so this one push adds two proxies.
        w.Get<rt::TextField>("EditField6").SetText("added:1\rother:2");
        w.Get<rt::PushButton>("PushButton4").Push();
        // The referer field is disabled while another rule is on, so its rule is chosen first.
        w.Get<rt::RadioButton>("RadioButton7").SetValue(true);
        w.Get<rt::TextField>("EditField7").SetText("http://added/");
        w.Get<rt::PushButton>("PushButton5").Push();
        // The folder chooser takes its answer from the queue, so the answer has to be there before
        // the button is pushed.
        dialogs.AnswerFolder("/tmp/chosen");
        w.Get<rt::PushButton>("PushButton3").Push();
        w.Get<rt::TextField>("allEditfield2").SetText("id");
        w.Get<rt::TextField>("allEditfield3").SetText("pw");
        w.Get<rt::PushButton>("PushButton8").Push();
        w.Get<rt::TextField>("allEditfield9").SetText("99");
        if (closeBox)
            w.Close();
        else
            w.Get<rt::PushButton>("PushButton2").Push();
        EXPECT_EQ(Kankyou::Existing(), nullptr);
        // The whole settings object is compared and not just the edited values, so a stray write
        // to another setting is caught too.
        EXPECT_EQ(Differences(stored, *pref), std::vector<std::string>{});
        EXPECT_EQ(filesOf(env.folder), files);
    }
    // These calls are what a confirmed window makes on its services; after two dropped windows
    // there must be none.
    EXPECT_TRUE(env.calls.empty());
    // The next opening shows the stored values, not the dropped edits.
    EXPECT_EQ(get<rt::TextField>("allEditfield9").Text(), "17");
    // One fixed row plus the two stored proxies make 3. Had the edits of a dropped window stayed,
    // its two new proxies would raise the count.
    EXPECT_EQ(get<rt::PopupMenu>("PopupMenu4").ListCount(), 3);
}

TEST_F(KankyouTest, ListFilesRoundTripAndLoseOnlyTheirEmptyLines) {
    // Mixes what the reader must cope with: a leading empty line, CR LF endings, spaces around an
    // entry and no ending after the last. The entries are "a:1", " b:2 " and "c:3", with the
    // spaces kept.
    bm::test::writeFileBytes(env.File("ProxyList"), "\r\na:1\r\n\r\n b:2 \r\nc:3");
    // Bare carriage returns end a line as well.
    bm::test::writeFileBytes(env.File("RefererList"), "http://r/1\rhttp://r/2\r");
    // The same folder twice is not an empty line, so both entries must survive.
    bm::test::writeFileBytes(env.File("DownloadFolderList"), "/d/1\n\n/d/1\n");
    // Row 0 is the fixed random entry, so the first proxy of the file is row 1. Number and text
    // are set together to agree with the replaced list.
    pref->ProxyListNo = 1;
    pref->Proxy = "a:1";
    ok(open());
    EXPECT_EQ(bm::test::readFileBytes(env.File("ProxyList")), "a:1\n b:2 \nc:3\n");
    EXPECT_EQ(bm::test::readFileBytes(env.File("RefererList")), "http://r/1\nhttp://r/2\n");
    EXPECT_EQ(bm::test::readFileBytes(env.File("DownloadFolderList")), "/d/1\n/d/1\n");
    // Taken after the first OK has tidied the files. A second OK must find nothing more to change
    // in them.
    const auto files = filesOf(env.folder);
    ok(open());
    // The folder is read again for each name. A file missing now gives an empty text and fails the
    // comparison, while one missing from the first snapshot makes at() throw.
    for (const char* n : {"ProxyList", "RefererList", "DownloadFolderList", "AuthorizationList"})
        EXPECT_EQ(filesOf(env.folder)[n], files.at(n)) << n;
}

// Follows edits of the proxy and folder lists from the buttons through the labels to the files and
// settings written by OK.
TEST_F(KankyouTest, EditedListsReachTheirFilesAtOK) {
    Kankyou& w = open();
    auto& proxies = w.Get<rt::PopupMenu>("PopupMenu4");
    // Splits into "n1:1", an empty line and "n2:2"; the empty one is dropped, so two proxies are
    // added.
    w.Get<rt::TextField>("EditField6").SetText("n1:1\r\r\nn2:2\n");
    w.Get<rt::PushButton>("PushButton4").Push();
    EXPECT_EQ(w.Get<rt::TextField>("EditField6").Text(), "");
    proxies.SetListIndex(0);
    w.Get<rt::PushButton>("PushButton6").Push(); // "ランダム" stays
    // Row 1 is the first stored proxy. Removing it while it is chosen sends the choice back to the
    // random row, as the label shows.
    proxies.SetListIndex(1);
    w.Get<rt::PushButton>("PushButton6").Push();
    EXPECT_EQ(w.Get<rt::StaticText>("StaticText5").Text(), "Proxy : ランダム");
    // List files hold one folder to a line, so a path with a line break in it cannot be kept. The
    // expected file below has no trace of this answer.
    dialogs.AnswerFolder("/srv/new\nline");
    w.Get<rt::PushButton>("PushButton3").Push();
    dialogs.AnswerFolder("/srv/new");
    w.Get<rt::PushButton>("PushButton3").Push();
    // The folder just picked becomes the download folder at once in the window; the settings get
    // it at OK.
    EXPECT_EQ(w.p_DLFolder, "/srv/new");
    EXPECT_EQ(w.Get<rt::StaticText>("StaticText4").Text(), "場所:/srv/new");
    ok(w);
    // The removed first proxy is gone, the second moves up, and the new ones follow in the order
    // they were typed.
    EXPECT_EQ(bm::test::readFileBytes(env.File("ProxyList")), "proxy2.example:3128\nn1:1\nn2:2\n");
    EXPECT_EQ(bm::test::readFileBytes(env.File("DownloadFolderList")),
              "/srv/ダウンロード\n /spaced path/ \n/srv/new\n");
    EXPECT_EQ(pref->Proxy, "ランダム");
    EXPECT_EQ(pref->DLFolder, "/srv/new");
    EXPECT_EQ(pref->DLFolderListNo, 1) << "an added folder is not chosen";
}

// Each switch with its dependents and the setting that loads it.
struct Switch {
    const char* control;
    std::vector<const char*> dependents;
    // Writes the setting so that the switch opens on or off. It is a function because on and off
    // are not 1 and 0 for each setting.
    std::function<void(prefa&, bool)> store;
};

// Each row names controls that must be enabled exactly while the switch is on.
const Switch kSwitches[] = {
    {"CheckBox63",
     {"PopupMenu19"},
     [](prefa& p, bool on) {
         p.FilterLink[0] = on;
     }},
    {"CheckBox64",
     {"PopupMenu20"},
     [](prefa& p, bool on) {
         p.FilterPickUp[0] = on;
     }},
    {"CheckBox6",
     {"PopupMenu23"},
     [](prefa& p, bool on) {
         p.ClipboardURL = on;
     }},
    {"CheckBox7",
     {"PopupMenu8"},
     [](prefa& p, bool on) {
         // This setting holds a mode, not a flag. The row uses 4 as one of the modes that show the
         // switch as on.
         p.DirectoryDownload = on ? 4 : 0;
     }},
    {"CheckBox45",
     {"GroupBox40"},
     [](prefa& p, bool on) {
         // The dependent is a whole group box; what this means for the controls inside it is
         // checked at the end of the test.
         p.cURLengine = on;
     }},
    {"CheckBox60",
     {"CheckBox61"},
     [](prefa& p, bool on) {
         p.HTTP11Connection = on;
     }},
    {"CheckBox40",
     {"PopupMenu2"},
     [](prefa& p, bool on) {
         p.AuthorizationCheck = on;
     }},
    {"CheckBox55",
     {"CheckBox17"},
     [](prefa& p, bool on) {
         p.Renbantenkai = on;
     }},
    {"CheckBox65",
     {"CheckBox74", "CheckBox75", "ListBox2", "PushButton15", "Placard1"},
     [](prefa& p, bool on) {
         p.URLTranslation = on;
     }},
    {"CheckBox78",
     {"PushButton16", "StaticText28"},
     [](prefa& p, bool on) {
         p.Log_hozon = on;
     }},
    {"CheckBox25",
     {"RadioButton10", "RadioButton11"},
     [](prefa& p, bool on) {
         // Off is stored as 1 here and on as 3; 1 is a valid value that the window must show as
         // not ticked.
         p.QBLKDLtoroku = on ? 3 : 1;
     }},
};

// Tries each switch from both stored states. The dependents must be right straight after opening,
// with no click yet, and must turn round when the switch does.
TEST_F(KankyouTest, DependentsFollowTheirSwitchesFromTheOpeningOn) {
    for (const Switch& s : kSwitches) {
        for (const bool stored : {false, true}) {
            SCOPED_TRACE(std::string(s.control) + (stored ? " on" : " off"));
            s.store(*pref, stored);
            Kankyou& w = open();
            auto& box = w.Get<rt::CheckBox>(s.control);
            EXPECT_EQ(box.Value(), stored);
            for (const char* d : s.dependents)
                EXPECT_EQ(w.FindControl(d)->Enabled(), stored) << d;
            // Flips the switch in the window alone; the setting keeps the value stored above.
            box.SetValue(!stored);
            for (const char* d : s.dependents)
                EXPECT_EQ(w.FindControl(d)->Enabled(), !stored) << d;
            // Closing drops the flip and makes the next open() build a new window, which is needed
            // for it to load the next stored state.
            w.Close();
        }
    }
    // A disabled group disables what it holds.
    pref->cURLengine = 0;
    // Asks the Qt widget, because isEnabled is false there when a parent is disabled, even though
    // nobody disabled the check box itself.
    EXPECT_FALSE(get<rt::CheckBox>("CheckBox5").widget()->isEnabled());
}

TEST_F(KankyouTest, TheRefererRuleEnablesTheListAndTheLabelShowsWhatOKStores) {
    // A script's name stands between the leading quote mark and the semicolon, so "'RefOne;" is
    // found by the stored name RefOne.
    pref->ScriptReferer = {"'RefOne;", "'RefTwo;"};
    pref->ScriptSelReferer = "RefOne";
    Kankyou& w = open();
    auto& label = w.Get<rt::StaticText>("StaticText6");
    // The space at the end belongs to the stored referer and is kept in the label.
    EXPECT_EQ(label.Text(), "Referer : http://ref.example/b ");
    EXPECT_TRUE(w.FindControl("PopupMenu5")->Enabled());
    w.Get<rt::RadioButton>("RadioButton5").SetValue(true);
    EXPECT_EQ(label.Text(), "Referer : Server");
    // The list is usable under the opening rule and is locked once another rule is on.
    EXPECT_FALSE(w.FindControl("EditField7")->Enabled());
    // Another referer script leaves the label alone while another rule is on.
    w.Get<rt::PopupMenu>("PopupMenu13").SetListIndex(1);
    EXPECT_EQ(label.Text(), "Referer : Server");
    w.Get<rt::RadioButton>("RadioButton6").SetValue(true);
    EXPECT_EQ(label.Text(), "Referer : index.html");
    w.Get<rt::RadioButton>("RadioButton12").SetValue(true);
    EXPECT_EQ(label.Text(), "Referer : RefTwo");
    ok(w);
    // The last radio button stands for rule 3, so OK stores the script's name both as the referer
    // and as the chosen script.
    EXPECT_EQ(pref->RefererSelect, 3);
    EXPECT_EQ(pref->Referer, "RefTwo");
    EXPECT_EQ(pref->ScriptSelReferer, "RefTwo");
    // Going through the other rules does not lose the row chosen in the referer list.
    EXPECT_EQ(pref->RefererListNo, 1);
}

// From the opening on, the referer label names what OK would store, also
// for the rule the layout already has on, and choosing another referer
// script changes it only while the rule "Script" is on.
struct RefererRule {
    const char* name;
    // The stored rule number; 0 to 3 are known rules, anything else counts as the server rule.
    std::int32_t select;
    const char* opened;      // the label after the opening
    const char* otherScript; // after choosing the second referer script

    // GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
    // instead of its raw bytes.
    friend void PrintTo(const RefererRule& r, std::ostream* os) { *os << r.name; }
};

// The script row alone has two different labels, since the script menu matters under that rule and
// no other.
const RefererRule kRefererRules[] = {
    {"Server", 0, "Referer : Server", "Referer : Server"},
    {"IndexHtml", 1, "Referer : index.html", "Referer : index.html"},
    {"User", 2, "Referer : http://ref.example/b ", "Referer : http://ref.example/b "},
    {"Script", 3, "Referer : RefOne", "Referer : RefTwo"},
    {"UnknownRuleIsServer", 7, "Referer : Server", "Referer : Server"},
};

class KankyouRefererLabelTest : public KankyouTest,
                                public ::testing::WithParamInterface<RefererRule> {};

TEST_P(KankyouRefererLabelTest, ShowsWhatOKStores) {
    pref->ScriptReferer = {"'RefOne;", "'RefTwo;"};
    pref->ScriptSelReferer = "RefOne";
    // Set before opening, so the label must come out right from loading alone, without a click on
    // a radio button.
    pref->RefererSelect = GetParam().select;
    Kankyou& w = open();
    auto& label = w.Get<rt::StaticText>("StaticText6");
    EXPECT_EQ(label.Text(), GetParam().opened);
    w.Get<rt::PopupMenu>("PopupMenu13").SetListIndex(1);
    // Copied because OK destroys the window and the label with it; the comparison with the stored
    // referer comes after that.
    const std::string shown = label.Text();
    EXPECT_EQ(shown, GetParam().otherScript);
    ok(w);
    // Builds the label again from the referer OK stored, which ties the text on screen to the
    // setting and not just to the table.
    EXPECT_EQ(shown, prefs::PrefsMap::RefererLabel(pref->Referer));
}

INSTANTIATE_TEST_SUITE_P(Rules, KankyouRefererLabelTest, ::testing::ValuesIn(kRefererRules),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KankyouTest, FirstRunSettingsShowTheServerRule) {
    *pref = prefa();
    // The object is blanked first, so no value from SetUp can remain and stand in for a default.
    pref->SetDefaults();
    EXPECT_EQ(get<rt::StaticText>("StaticText6").Text(), "Referer : Server");
    EXPECT_EQ(get<rt::StaticText>("StaticText5").Text(), "Proxy : ランダム");
}

// A saved password the keyring did not give at start-up is shown as
// unknown, and OK keeps it stored: deleting an account before it still moves
// it to its new place rather than dropping it.
TEST_F(KankyouTest, AnUnknownPasswordIsShownSoAndKeptByOK) {
    // An entry is site, ID and password with tabs between. The first two share site and ID, so
    // they can be told apart by their order alone.
    const std::vector<std::string> saved = {"https://b.example/\tbob\tfirst",
                                            "https://b.example/\tbob\tsecond",
                                            "https://c.example/\tcid\tthird"};
    rt::CredentialStore store(env.folder, rt::CredentialStore::Backend::FileOnly);
    ASSERT_EQ(AuthorizationListFile::Write(saved, env.folder, store),
              AuthorizationListFile::WriteResult::Written);
    // As the start-up read the list while the keyring was locked.
    pref->AuthorizationList = {"https://b.example/\tbob\t\t?1", "https://b.example/\tbob\t\t?2",
                               "https://c.example/\tcid\t\t?1"};
    // The list now holds marks in place of passwords: the password field is empty, and "?2" in the
    // fourth field says second entry of that site and ID.
    Kankyou& w = open();
    auto& list = w.Get<rt::Listbox>("ListBox1");
    ASSERT_EQ(list.ListCount(), 3);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(list.Cell(r, 2), Kankyou::kPasswordUnknown);
    // With bob's first entry gone his second becomes the first. The password "second" must move
    // from place 2 to place 1, though the window never knew it.
    list.SetListIndex(0);
    w.Get<rt::PushButton>("PushButton9").Push();
    ok(w);
    ASSERT_EQ(Kankyou::Existing(), nullptr);
    // The kept password now lies under bob's first entry, and the list says
    // so: a second OK in this run keeps it too.
    EXPECT_EQ(pref->AuthorizationList, (std::vector<std::string>{"https://b.example/\tbob\t\t?1",
                                                                 "https://c.example/\tcid\t\t?1"}));
    // A new store object reads what lies in the folder, not what the earlier one may still hold.
    rt::CredentialStore fresh(env.folder, rt::CredentialStore::Backend::FileOnly);
    EXPECT_EQ(AuthorizationListFile::ReadLines(env.folder, fresh),
              (std::vector<std::string>{saved[1], saved[2]}));
    // In this run the account's mark is ?1. If OK had left ?2 in memory, this second OK would look
    // for the password in a place that is empty now.
    ok(open());
    EXPECT_EQ(AuthorizationListFile::ReadLines(env.folder, fresh),
              (std::vector<std::string>{saved[1], saved[2]}));
}

// Whatever step of OK fails, every stored password survives, and what is in
// memory is what is on disk: an OK pressed again, or a window opened anew,
// never moves a password from a key it no longer lies under nor writes a
// deleted account back. Bob's second account is unknown at the opening (the
// keyring had not answered); his first one is deleted, the single password
// and a switch are changed in the same OK.
enum class Saved { Nothing, Accounts, Settings };

// One way to make OK fail: the write of a named file breaks at a given stage. The rest of the row
// says what the user is told and how far the saving got.
struct FailingStep {
    const char* name;
    const char* file;
    // Write fails while the new contents are put down aside, Commit while they take the place of
    // the old file.
    rt::SaveFile::Stage stage;
    bool afterAccounts;   // the file fails only once the account list is written
    // Differs from the file where the user would not know it: a failing credentials file is
    // reported as the account list or as the password.
    const char* reported; // what the refusal names
    Saved saved;          // what the failed OK saved all the same

    friend void PrintTo(const FailingStep& f, std::ostream* os) { *os << f.name; }
};

// The last column shows where in OK a step lies. A failure while writing aside leaves nothing
// saved, a failing settings file comes after the accounts are saved, and putting the lists in
// place comes after the settings. The credentials file is in two rows because OK writes it twice.
const FailingStep kFailingSteps[] = {
    {"ListWrittenAside", "ProxyList", rt::SaveFile::Stage::Write, false, "ProxyList",
     Saved::Nothing},
    {"OptionsWrittenAside", "ScriptURLTranslation", rt::SaveFile::Stage::Write, false,
     "ScriptURLTranslation", Saved::Nothing},
    {"AccountPasswordsStored", "credentials", rt::SaveFile::Stage::Commit, false,
     "AuthorizationList", Saved::Nothing},
    {"AccountListWritten", "AuthorizationList", rt::SaveFile::Stage::Commit, false,
     "AuthorizationList", Saved::Nothing},
    {"SinglePasswordStored", "credentials", rt::SaveFile::Stage::Commit, true, "パスワード",
     Saved::Settings},
    {"SettingsFileWritten", "Brackenmoore_41.pref", rt::SaveFile::Stage::Commit, false,
     "Brackenmoore_41.pref", Saved::Accounts},
    {"ListPutInPlace", "ProxyList", rt::SaveFile::Stage::Commit, false, "ProxyList",
     Saved::Settings},
    {"OptionsPutInPlace", "ScriptURLTranslation", rt::SaveFile::Stage::Commit, false,
     "ScriptURLTranslation", Saved::Settings},
};

// Adds readers that bring disk and memory into one form, so a test can demand that the two agree
// after any failure.
class KankyouFailingOKTest : public KankyouTest, public ::testing::WithParamInterface<FailingStep> {
protected:
    // The accounts as the files and the store give them.
    std::vector<std::string> onDisk() {
        // A store is made anew on each call, so the result is what the files hold at that moment.
        rt::CredentialStore store(env.folder, rt::CredentialStore::Backend::FileOnly);
        return AuthorizationListFile::ReadLines(env.folder, store);
    }
    // The accounts in memory, each unknown password taken from the key its
    // mark names.
    std::vector<std::string> inMemory() {
        rt::CredentialStore store(env.folder, rt::CredentialStore::Backend::FileOnly);
        std::vector<std::string> lines;
        for (const std::string& entry : pref->AuthorizationList) {
            const std::string site = myNTFCF::MG_nthField(entry, "\t", 1);
            const std::string id = myNTFCF::MG_nthField(entry, "\t", 2);
            std::string password = myNTFCF::MG_nthField(entry, "\t", 3);
            // The mark "?2" leaves "2" after substr(1), so the password is looked up as the second
            // of its site and ID. An entry without a mark keeps the password it has in memory.
            const std::string mark = AuthorizationListFile::UnknownMark(entry);
            if (!mark.empty())
                password =
                    store
                        .Read(AuthorizationListFile::SecretKey(site, id, std::stoi(mark.substr(1))))
                        .value_or("(none)");
            // The same form as the lines read from disk, so both lists can be compared directly. A
            // mark that leads nowhere gives "(none)", which cannot pass for an empty password.
            lines.push_back(site + '\t' + id + '\t' + password);
        }
        return lines;
    }
    // The settings of the file and the store that differ from Pref's.
    std::vector<std::string> settingsUnlikeDisk() {
        // Reading starts from a copy of the settings in memory, so a value the reading leaves
        // alone cannot show up as a difference.
        prefa disk = *pref;
        rt::CredentialStore store(env.folder, rt::CredentialStore::Backend::FileOnly);
        EXPECT_EQ(PrefFile::Read(disk, {env.folder, false, false}, store),
                  PrefFile::ReadResult::Read);
        disk.AuthorizationList = pref->AuthorizationList; // compared apart
        disk.BunkatsuMaeCheck = pref->BunkatsuMaeCheck;   // every reading sets it
        return Differences(disk, *pref);
    }
    // Fails the step's file; one failing only after the account list fails
    // from the moment that list holds bob's one remaining account.
    void failStep() {
        // Copied, and captured by value below, because the fault function is called long after
        // this method has returned.
        const FailingStep step = GetParam();
        const std::string accounts = env.File("AuthorizationList");
        rt::SaveFile::SetFault(
            [step, accounts](const rt::FolderItem& target, rt::SaveFile::Stage stage) {
                // All conditions must hold for a failure. While the old list with two accounts is
                // on disk, the credentials file is written normally; once the list has the single
                // line for bob, whose password field is empty, the next write of that file fails.
                // That separates the single password from the account passwords.
                return stage == step.stage && target.Name() == step.file &&
                       (!step.afterAccounts ||
                        bm::test::readFileBytes(accounts) == "https://b.example/\tbob\t\n");
            });
    }
};

TEST_P(KankyouFailingOKTest, KeepsEveryPasswordAndMemoryAsOnDisk) {
    const std::string first = "https://b.example/\tbob\tfirst";
    const std::string second = "https://b.example/\tbob\tsecond";
    rt::CredentialStore store(env.folder, rt::CredentialStore::Backend::FileOnly);
    // Both passwords are really stored; the line below then hides the second one from memory, as
    // if it had not been readable.
    ASSERT_EQ(AuthorizationListFile::Write({first, second}, env.folder, store),
              AuthorizationListFile::WriteResult::Written);
    pref->AuthorizationList = {first, "https://b.example/\tbob\t\t?2"};
    const prefa stored = *pref;

    Kankyou& w = open();
    auto& list = w.Get<rt::Listbox>("ListBox1");
    ASSERT_EQ(list.Cell(1, 2), Kankyou::kPasswordUnknown);
    // Deleting the first account forces the unknown second password to move, which is the step a
    // failure could tear apart.
    list.SetListIndex(0);
    w.Get<rt::PushButton>("PushButton9").Push();
    w.Get<rt::TextField>("allEditfield3").SetText("new single");
    w.Get<rt::CheckBox>("CheckBox6").SetValue(!w.Get<rt::CheckBox>("CheckBox6").Value());
    // Gives the two rows for the translation options a change to save.
    w.p_URLTranslationChanges["x.uscP0"] = "1";
    // Set after the opening and all edits, so it is OK that meets the fault.
    failStep();
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    ok(w);
    // Removed before the first assertion, because the fault is shared by the whole process and an
    // early return would leave it to later tests.
    rt::SaveFile::SetFault({});
    ASSERT_EQ(Kankyou::Existing(), &w) << "the failed OK keeps the window open";
    ASSERT_EQ(dialogs.Questions().size(), 1u);
    const std::string& message = dialogs.Questions()[0].text;
    EXPECT_NE(message.find(GetParam().reported), std::string::npos) << message;
    // Compares two truths: the sentence that the account list was saved must be there for exactly
    // the rows where the accounts alone were saved, and missing from the others.
    EXPECT_EQ(message.find("アカウントの一覧は保存しました") != std::string::npos,
              GetParam().saved == Saved::Accounts)
        << message;
    EXPECT_EQ(message.find("ほかの設定は保存しました") != std::string::npos,
              GetParam().saved == Saved::Settings)
        << message;
    const std::vector<std::string> disk = onDisk();
    // The deletion reaches the disk once the accounts are saved. Before that both entries must
    // still be there with their passwords.
    const std::vector<std::string> expected = GetParam().saved == Saved::Nothing
                                                  ? std::vector<std::string>{first, second}
                                                  : std::vector<std::string>{second};
    EXPECT_EQ(disk, expected);
    EXPECT_EQ(inMemory(), disk);
    EXPECT_EQ(settingsUnlikeDisk(), std::vector<std::string>{});
    // This setting belongs to the check box flipped above, and it may change in memory only if the
    // settings were saved.
    EXPECT_EQ(pref->ClipboardURL != stored.ClipboardURL, GetParam().saved == Saved::Settings);
    // The single password can stay behind on its own: when the credentials file fails, the old one
    // remains even if the other settings were saved. Otherwise it goes with the settings.
    EXPECT_EQ(pref->AuthorizationPass,
              std::string(GetParam().file) == "credentials" ? stored.AuthorizationPass
              : GetParam().saved == Saved::Settings         ? "new single"
                                                            : stored.AuthorizationPass);

    // OK again, now that the disk takes everything; then a new window's OK.
    ok(w);
    ASSERT_EQ(Kankyou::Existing(), nullptr);
    EXPECT_EQ(onDisk(), std::vector<std::string>{second});
    EXPECT_EQ(inMemory(), std::vector<std::string>{second});
    EXPECT_EQ(pref->AuthorizationPass, "new single");
    EXPECT_EQ(settingsUnlikeDisk(), std::vector<std::string>{});
    // A new window loads from memory, so this shows that the retry left memory in a state that can
    // be saved again without moving anything.
    ok(open());
    EXPECT_EQ(onDisk(), std::vector<std::string>{second});
    EXPECT_EQ(inMemory(), std::vector<std::string>{second});
    EXPECT_EQ(settingsUnlikeDisk(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Steps, KankyouFailingOKTest, ::testing::ValuesIn(kFailingSteps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KankyouTest, AccountsKeepTheirPasswordsOutOfEveryCell) {
    Kankyou& w = open();
    auto& list = w.Get<rt::Listbox>("ListBox1");
    auto& pass = w.Get<rt::TextField>("allEditfield3");
    EXPECT_TRUE(pass.Password());
    ASSERT_EQ(list.ListCount(), 2);
    // The stored passwords contain "pw", as in "pw b", so finding those letters in a cell would
    // give one away. Column -1 is asked besides the three real ones.
    for (int r = 0; r < list.ListCount(); ++r)
        for (int c = -1; c < 3; ++c)
            EXPECT_EQ(list.Cell(r, c).find("pw"), std::string::npos);
    list.SetListIndex(1);
    EXPECT_EQ(w.Get<rt::TextField>("allEditfield4").Text(), "https://b.example/");
    // The password appears in its own field once the account is selected; the list is not where it
    // comes from.
    EXPECT_EQ(pass.Text(), "pw b");
    // Register needs an ID and a password; fields keep their text otherwise.
    w.Get<rt::TextField>("allEditfield2").SetText("");
    w.Get<rt::PushButton>("PushButton8").Push();
    EXPECT_EQ(list.ListCount(), 2);
    EXPECT_EQ(pass.Text(), "pw b");
    // A pasted TAB or line break cannot shift or split the entry.
    w.Get<rt::TextField>("allEditfield4").SetText("https://c.example/\t");
    // The line break characters and tabs are taken out and the rest joined: "c\tid" becomes "cid",
    // "new\rpw" becomes "newpw", and the site loses its last tab.
    w.Get<rt::TextField>("allEditfield2").SetText("c\tid");
    pass.SetText("new\rpw");
    w.Get<rt::PushButton>("PushButton8").Push();
    EXPECT_EQ(pass.Text(), "");
    // Removes the first stored account, so the expected list is bob followed by the new entry.
    list.SetListIndex(0);
    w.Get<rt::PushButton>("PushButton9").Push();
    ok(w);
    EXPECT_EQ(pref->AuthorizationList,
              (std::vector<std::string>{"https://b.example/\tbob\tpw b",
                                        "https://c.example/\tcid\tnewpw"}));
    // The settings in memory hold the password, the list file must not; it goes to the credential
    // store.
    EXPECT_EQ(bm::test::readFileBytes(env.File("AuthorizationList")).find("newpw"),
              std::string::npos);
}

TEST_F(KankyouTest, AValueThatWouldStopDownloadsIsRefusedAndTheWindowStays) {
    const prefa stored = *pref;
    const auto files = filesOf(env.folder);
    Kankyou& w = open();
    // Moves away from the page of the faulty field, so that the jump back to it can be seen below.
    w.TabPanel1().SetValue(5);
    w.Get<rt::TextField>("EditField3").SetText("0");
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    ok(w);
    ASSERT_EQ(Kankyou::Existing(), &w);
    ASSERT_EQ(dialogs.Questions().size(), 1u);
    EXPECT_NE(dialogs.Questions()[0].text.find("リトライ間隔"), std::string::npos);
    // The refusal turns to page 1, where the field to be corrected is.
    EXPECT_EQ(w.TabPanel1().Value(), 1);
    EXPECT_EQ(Differences(stored, *pref), std::vector<std::string>{});
    EXPECT_EQ(filesOf(env.folder), files);
    w.Get<rt::TextField>("EditField3").SetText("0.5");
    ok(w);
    EXPECT_EQ(Kankyou::Existing(), nullptr);
    // The setting holds a thousand times the number typed: 0.5 × 1000 = 500.
    EXPECT_EQ(pref->ReTryTimerTicks, 500);
}

TEST_F(KankyouTest, ASettingsFolderThatCannotBeWrittenIsReportedAndNothingChanges) {
    const prefa stored = *pref;
    const auto files = filesOf(env.folder);
    // Locked before the opening, so the window can be opened and edited without write access and
    // the trouble comes at OK.
    env.locked = true;
    Kankyou& w = open();
    w.Get<rt::TextField>("EditField6").SetText("new:1");
    w.Get<rt::PushButton>("PushButton4").Push();
    w.Get<rt::CheckBox>("CheckBox22").SetValue(!w.Get<rt::CheckBox>("CheckBox22").Value());
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    ok(w);
    ASSERT_EQ(Kankyou::Existing(), &w) << "the edits stay for another try";
    ASSERT_EQ(dialogs.Questions().size(), 1u);
    EXPECT_NE(dialogs.Questions()[0].text.find("保存できませんでした"), std::string::npos);
    EXPECT_EQ(Differences(stored, *pref), std::vector<std::string>{});
    EXPECT_EQ(filesOf(env.folder), files);
    // The same window is confirmed again without repeating the edits; the new proxy in the file
    // proves that they were kept.
    env.locked = false;
    ok(w);
    EXPECT_EQ(Kankyou::Existing(), nullptr);
    EXPECT_NE(bm::test::readFileBytes(env.File("ProxyList")).find("new:1"), std::string::npos);
}

TEST_F(KankyouTest, OneWindowKeepsItsUnconfirmedEditsUntilItCloses) {
    Kankyou& w = open();
    w.Show();
    w.Get<rt::TextField>("allEditfield7").SetText("edited");
    // Asking for the window again gives the same object with its edit, not a second one loaded
    // from the settings.
    EXPECT_EQ(&open(), &w);
    EXPECT_EQ(get<rt::TextField>("allEditfield7").Text(), "edited");
    w.Get<rt::PushButton>("PushButton2").Push();
    EXPECT_EQ(get<rt::TextField>("allEditfield7").Text(), "Brackenmoore test agent");
}

TEST_F(KankyouTest, TheShiftKeyRemovesARememberedFolderOnlyOnTheUsersChoice) {
    // The key counts as held until this object goes at the end of the test, so also while the
    // window opens and sets its menus.
    rt::Keyboard::Hold shift(rt::Keyboard::Shift);
    Kankyou& w = open();
    auto& folders = w.Get<rt::PopupMenu>("PopupMenu3");
    ASSERT_EQ(folders.ListCount(), 2);
    // The opening chose row 1 itself with Shift held, and both folders are still there: a choice
    // made by the program removes nothing.
    EXPECT_EQ(folders.ListIndex(), 1);
    // Set on the Qt combo box directly and not through SetListIndex, to make it count as the
    // user's choice.
    static_cast<QComboBox*>(folders.widget())->setCurrentIndex(0);
    EXPECT_EQ(folders.ListCount(), 1);
    EXPECT_EQ(w.p_DLFolder, "/tmp/保存 先") << "the download folder stays";
}

TEST_F(KankyouTest, APresetFillsTheUserAgentAndTheMenuKeepsNoChoice) {
    Kankyou& w = open();
    auto& presets = w.Get<rt::PopupMenu>("PopupMenu1");
    ASSERT_EQ(presets.ListCount(), 5);
    EXPECT_EQ(presets.ListIndex(), -1);
    // Choosing a row copies its text into the field and puts the menu back to no row.
    presets.SetListIndex(4);
    EXPECT_EQ(w.Get<rt::TextField>("allEditfield7").Text(), "Brackenmoore 5.0.2");
    EXPECT_EQ(presets.ListIndex(), -1);
    // The field is emptied after the preset filled it, so the preset's text is lost as well and
    // the stored agent stays.
    w.Get<rt::TextField>("allEditfield7").SetText("");
    ok(w);
    EXPECT_EQ(pref->UserAgent, "Brackenmoore test agent") << "an empty field keeps it";
}

TEST_F(KankyouTest, TypingLimitsBindTheUserOnly) {
    Kankyou& w = open();
    auto& speed = w.Get<rt::TextField>("allEditfield13");
    // Four characters stand in a field that takes three when typed into, so the limit must not cut
    // text set by the program.
    EXPECT_EQ(speed.Text(), "2500") << "a stored text longer than the limit is shown whole";
    w.Show();
    w.TabPanel1().SetValue(1);
    w.qtWindow()->activateWindow();
    // Activation is up to the window system and comes later than the call, so the test waits for
    // it; without an active window the field would get no focus.
    ASSERT_TRUE(bm::test::spinUntil([&] { return QApplication::activeWindow() == w.qtWindow(); }));
    speed.SetText("");
    speed.SetFocus();
    ASSERT_TRUE(bm::test::spinUntil([&] { return speed.HasFocus(); }));
    bm::test::typeText("12345");
    // "12345" is sent key by key, and the field stops taking characters after the third.
    EXPECT_EQ(speed.Text(), "123");
}

TEST_F(KankyouTest, TheLayoutHasTenPagesAndEveryPageIsSavedAsAPicture) {
    Kankyou& w = open();
    EXPECT_EQ(w.Width(), 607);
    EXPECT_EQ(w.Height(), 465);
    EXPECT_FALSE(w.Resizable());
    auto& tabs = w.TabPanel1();
    ASSERT_EQ(tabs.PanelCount(), 10);
    EXPECT_EQ(tabs.Caption(0), "抽出");
    EXPECT_EQ(tabs.Caption(9), "エクストラ");
    EXPECT_EQ(w.Get<rt::PopupMenu>("PopupMenu7").ListCount(), 100);
    EXPECT_EQ(w.Get<rt::PopupMenu>("PopupMenu6").List(0), "最大  1");
    // A control from a numbered set, fetched by name and index.
    EXPECT_EQ(w.FindControl("CheckBoxOption", 4)->Enabled(), false);
    w.Show();
    for (int page = 0; page < 10; ++page) {
        tabs.SetValue(page);
        // Lets Qt lay out and paint the page just chosen, or the picture could show the one
        // before.
        QApplication::processEvents();
        // Pages count from 0 and pictures from 1, so the names run from prefs_page_1 to
        // prefs_page_10.
        rt::SaveScreenshot(w, "prefs_page_" + std::to_string(page + 1));
    }
}

// The preferences window follows every change the header editor makes,
// however the editor closes: OK then stores the set the user chose, under
// its new number.
TEST_F(KankyouTest, TheHeaderSetChoiceFollowsADeleteInTheEditorClosedByItsCloseBox) {
    // The editor's defaults are shared by the whole process, so they are copied here and put back
    // further down. The function set in between refers to this test and must not be called after
    // it.
    const forms::ui::HeaderWindow::Services saved = forms::ui::HeaderWindow::Defaults();
    forms::ui::HeaderWindow::Defaults().Folder = [this] {
        return env.Folder();
    };
    pref->CustomHeaderSelect = 2;
    Kankyou& w = open();
    auto& choice = w.Get<rt::PopupMenu>("PopupMenu18");
    ASSERT_EQ(choice.Text(), "三番");

    forms::ui::HeaderWindow& editor = forms::ui::HeaderWindow::Instance();
    // Picks the set in front of the chosen one, so that deleting it moves the chosen set from row
    // 2 to row 1.
    editor.PopupMenu1().SetListIndex(1);
    ASSERT_EQ(editor.PopupMenu1().Text(), "二番");
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    editor.PushButton3().Push();
    EXPECT_EQ(choice.Text(), "三番") << "followed while the editor is open";
    ASSERT_TRUE(editor.Close());
    // The editor is let go before the defaults are restored, so the next use makes a new one.
    forms::ui::HeaderWindow::Release();
    forms::ui::HeaderWindow::Defaults() = saved;

    ok(w);
    // Reads the sets back from the file and looks up the stored number there. This proves that
    // number and file belong together, whatever the number is.
    std::vector<std::string> sets;
    myglobal::MG_CustomHeaderRead(sets, env.Folder());
    ASSERT_GE(pref->CustomHeaderSelect, 0);
    ASSERT_LT(static_cast<std::size_t>(pref->CustomHeaderSelect), sets.size());
    EXPECT_EQ(
        prefs::PrefsMap::HeaderSetName(sets[static_cast<std::size_t>(pref->CustomHeaderSelect)]),
        "三番");
}

// A "CustomHeader" that cannot be read lists no header sets, so nothing in
// it can be chosen: the set chosen before stays chosen, however the
// preferences window or the header editor closes, as the choices in the
// other lists do, rather than falling back to the built-in set.
TEST_F(KankyouTest, AnUnreadableHeaderListKeepsTheChosenSet) {
    const forms::ui::HeaderWindow::Services saved = forms::ui::HeaderWindow::Defaults();
    forms::ui::HeaderWindow::Defaults().Folder = [this] {
        return env.Folder();
    };
    // Three ways to leave, run one after the other against the same unreadable file.
    const struct {
        const char* name;
        std::function<void()> use;
    } ways[] = {
        {"PreferencesCancelled",
         [this] {
             open().Get<rt::PushButton>("PushButton2").Push();
         }},
        {"PreferencesConfirmed",
         [this] {
             ok(open());
         }},
        {"HeaderEditorClosed",
         [this] {
             // The editor's opening says that the file could not be read.
             dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
             EXPECT_TRUE(forms::ui::HeaderWindow::Instance().Close());
             forms::ui::HeaderWindow::Release();
         }},
    };
    const std::string path = env.File("CustomHeader");
    std::filesystem::remove(path);
    // A folder in place of the file cannot be read as one, and this holds for root too, unlike a
    // file without read rights.
    std::filesystem::create_directory(path);
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // Set again for each way, so a choice lost in one does not spoil the next.
        pref->CustomHeaderSelect = 2;
        way.use();
        EXPECT_EQ(Kankyou::Existing(), nullptr);
        EXPECT_EQ(pref->CustomHeaderSelect, 2);
    }
    std::filesystem::remove(path);
    forms::ui::HeaderWindow::Defaults() = saved;
}

// A list file that is there but cannot be read shows as an empty list. Every
// opening says so, each editor of such a list says why it saves nothing, and
// nothing the window does writes over it: not OK, not a filter set
// registered; the choices made in it stay as stored. Once repaired, the file
// is read again at the next opening and written by its OK.
struct UnreadableList {
    const char* name;
    bool skipAsRoot; // root reads a file of mode 000 all the same
    std::function<void(const std::string& path)> spoil;

    friend void PrintTo(const UnreadableList& u, std::ostream* os) { *os << u.name; }
};

const UnreadableList kUnreadableLists[] = {
    {"Mode000", true,
     [](const std::string& path) {
         ::chmod(path.c_str(), 0);
     }},
    {"InvalidBytes", false,
     [](const std::string& path) {
         // This file opens and reads without an error; its contents alone make it unfit, so it
         // tests another path than the other two rows.
         bm::test::writeFileBytes(path, "\x82\xa0\x82\xa2 Shift_JIS\n\xff\xfe\n");
     }},
    {"DirectoryInPlace", false,
     [](const std::string& path) {
         // The file has to go first, as create_directory does not replace it.
         std::filesystem::remove(path);
         std::filesystem::create_directory(path);
     }},
};

// An editor of one list: what the user does in it (with the folder the
// chooser answers, if it asks for one), and the popup that would gain a row.
struct ListEditor {
    const char* name;
    const char* file;
    const char* popup;
    // Empty for an editor that shows no folder chooser, so no answer is queued that nobody would
    // take.
    std::optional<std::string> folder;
    std::function<void(Kankyou&)> edit;
};

// Three rows share the filter set file and its menu, because registering, changing and deleting
// are separate ways to write it.
const ListEditor kListEditors[] = {
    {"FolderChosen", "DownloadFolderList", "PopupMenu3", "/srv/chosen",
     [](Kankyou& w) {
         w.Get<rt::PushButton>("PushButton3").Push();
     }},
    {"ProxyAdded", "ProxyList", "PopupMenu4", std::nullopt,
     [](Kankyou& w) {
         w.Get<rt::TextField>("EditField6").SetText("added.example:8080");
         w.Get<rt::PushButton>("PushButton4").Push();
     }},
    {"RefererAdded", "RefererList", "PopupMenu5", std::nullopt,
     [](Kankyou& w) {
         // Turns on the rule that unlocks the referer field before the field is filled.
         w.Get<rt::RadioButton>("RadioButton7").SetValue(true);
         w.Get<rt::TextField>("EditField7").SetText("http://added.example/");
         w.Get<rt::PushButton>("PushButton5").Push();
     }},
    {"FilterSetRegistered", "FilterPref", "PopupMenu17", std::nullopt,
     [](Kankyou& w) {
         w.Get<rt::TextField>("EditField4").SetText("新規");
         w.Get<rt::PushButton>("PushButton10").Push();
     }},
    {"FilterSetChangeSaved", "FilterPref", "PopupMenu17", std::nullopt,
     [](Kankyou& w) {
         w.Get<rt::TextField>("EditField4").SetText("新規");
         w.Get<rt::PushButton>("PushButton13").Push();
     }},
    {"FilterSetDeleted", "FilterPref", "PopupMenu17", std::nullopt,
     [](Kankyou& w) {
         // Needs no text. Here the unchanged row count means that nothing was taken away, where
         // for the other rows it means nothing was added.
         w.Get<rt::PushButton>("PushButton12").Push();
     }},
};

class KankyouUnreadableListTest : public KankyouTest,
                                  public ::testing::WithParamInterface<UnreadableList> {
protected:
    // All four are spoilt at once, so a single message at the opening has to name each of them.
    static constexpr const char* kNames[] = {"DownloadFolderList", "ProxyList", "RefererList",
                                             "FilterPref"};
    std::map<std::string, std::string> contents() const {
        std::map<std::string, std::string> all;
        for (const char* name : kNames) {
            const std::string path = env.File(name);
            // The permission bits are added to the bytes, so a file replaced or given other rights
            // shows even where its contents cannot be read. A folder is noted as such.
            all[name] = std::filesystem::is_directory(path)
                            ? "(folder)"
                            : bm::test::readFileBytes(path) +
                                  std::to_string(static_cast<int>(
                                      std::filesystem::status(path).permissions()));
        }
        return all;
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        // Leaves out the questions of the folder chooser, so counts and last texts concern
        // messages alone.
        for (const rt::TestDialogs::Question& q : dialogs.Questions())
            if (q.kind == rt::TestDialogs::Kind::Message)
                texts.push_back(q.text);
        return texts;
    }
    // Opens the window; its opening must name every unreadable list.
    Kankyou& openAndExpectReport() {
        const std::size_t asked = messages().size();
        dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
        Kankyou& w = open();
        EXPECT_EQ(messages().size(), asked + 1) << "the opening says nothing";
        // The check above does not stop the test, and back() on an empty list would be undefined.
        if (messages().size() > asked) {
            for (const char* name : kNames)
                EXPECT_NE(messages().back().find(name), std::string::npos) << name;
        }
        return w;
    }
    // Every editor of an unreadable list says why it keeps nothing.
    void expectEveryEditorSaysWhy(Kankyou& w) {
        for (const ListEditor& e : kListEditors) {
            SCOPED_TRACE(e.name);
            const std::size_t asked = messages().size();
            const int rows = w.Get<rt::PopupMenu>(e.popup).ListCount();
            if (e.folder)
                dialogs.AnswerFolder(e.folder);
            dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
            e.edit(w);
            // A fatal failure leaves this helper alone; the calling test goes on after it.
            ASSERT_EQ(messages().size(), asked + 1) << "the editor says nothing";
            EXPECT_NE(messages().back().find(e.file), std::string::npos);
            EXPECT_EQ(w.Get<rt::PopupMenu>(e.popup).ListCount(), rows) << "nothing kept";
        }
    }
    // Undoes the rights or the folder, not the contents: a file with unfit bytes keeps them, and
    // where a folder stood there is no file afterwards.
    void unspoil() {
        for (const char* name : kNames) {
            const std::string path = env.File(name);
            if (std::filesystem::is_directory(path))
                std::filesystem::remove(path);
            else
                ::chmod(path.c_str(), 0600);
        }
    }
};

TEST_P(KankyouUnreadableListTest, IsReportedAtEveryOpeningAndNeverWrittenOver) {
    // Leaves the test before anything is spoilt, so there is nothing to undo.
    if (GetParam().skipAsRoot && ::geteuid() == 0)
        GTEST_SKIP() << "root reads a file of mode 000";
    for (const char* name : kNames)
        GetParam().spoil(env.File(name));
    // Taken after the spoiling, since it is the spoilt state that has to survive.
    const auto before = contents();
    const prefa stored = *pref;

    // The second round shows that the report is given again and that the first OK neither repaired
    // nor replaced the files.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        Kankyou& w = openAndExpectReport();
        expectEveryEditorSaysWhy(w);
        ok(w);
        EXPECT_EQ(Kankyou::Existing(), nullptr) << "OK went through";
        EXPECT_EQ(contents(), before);
        // With empty lists on screen none of these choices could be shown, so storing what the
        // menus display would lose them.
        EXPECT_EQ(pref->DLFolderListNo, stored.DLFolderListNo);
        EXPECT_EQ(pref->ProxyListNo, stored.ProxyListNo);
        EXPECT_EQ(pref->Proxy, stored.Proxy);
        EXPECT_EQ(pref->RefererListNo, stored.RefererListNo);
        EXPECT_EQ(pref->Referer, stored.Referer);
        EXPECT_EQ(pref->FilterLink, stored.FilterLink);
        EXPECT_EQ(pref->FilterPickUp, stored.FilterPickUp);
        EXPECT_EQ(pref->ClipboardFilterIndex, stored.ClipboardFilterIndex);
    }
    // Restores access, so the test folder can be cleared afterwards.
    unspoil();
}

TEST_P(KankyouUnreadableListTest, IsReadAgainOnceRepaired) {
    if (GetParam().skipAsRoot && ::geteuid() == 0)
        GTEST_SKIP() << "root reads a file of mode 000";
    for (const char* name : kNames)
        GetParam().spoil(env.File(name));
    // An OK with the lists unreadable comes first, so the second opening has to read again and not
    // reuse the empty lists.
    ok(openAndExpectReport());
    unspoil();
    const prefs::PrefsLists lists = prefs_test::TestLists();
    // Writes all four files anew, which also replaces unfit bytes and creates the files where
    // folders stood.
    for (const auto& [name, entries] :
         {std::pair{"DownloadFolderList", lists.Folders}, std::pair{"ProxyList", lists.Proxies},
          std::pair{"RefererList", lists.Referers}, std::pair{"FilterPref", lists.FilterSets}})
        bm::test::writeFileBytes(env.File(name), prefs::PrefsListFile::Format(entries));

    const std::size_t asked = messages().size();
    Kankyou& w = open();
    EXPECT_EQ(messages().size(), asked) << "nothing to report";
    // The extra 1 is the fixed random row above the proxies from the file.
    EXPECT_EQ(w.Get<rt::PopupMenu>("PopupMenu4").ListCount(),
              1 + static_cast<int>(lists.Proxies.size()));
    w.Get<rt::TextField>("EditField6").SetText("added.example:8080");
    w.Get<rt::PushButton>("PushButton4").Push();
    w.Get<rt::TextField>("EditField7").SetText("http://added.example/");
    w.Get<rt::PushButton>("PushButton5").Push();
    // Queued in case registering the set asks something; the proxy and the referer above need no
    // answer.
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    w.Get<rt::TextField>("EditField4").SetText("新規");
    w.Get<rt::PushButton>("PushButton10").Push();
    ok(w);
    EXPECT_EQ(Kankyou::Existing(), nullptr);
    // Looks for the entry with its line feed, so it must end its line in the file.
    EXPECT_NE(bm::test::readFileBytes(env.File("ProxyList")).find("added.example:8080\n"),
              std::string::npos);
    EXPECT_NE(bm::test::readFileBytes(env.File("RefererList")).find("http://added.example/\n"),
              std::string::npos);
    EXPECT_NE(bm::test::readFileBytes(env.File("FilterPref")).find("新規"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Files, KankyouUnreadableListTest, ::testing::ValuesIn(kUnreadableLists),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
