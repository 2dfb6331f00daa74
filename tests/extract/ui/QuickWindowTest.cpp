// The extractor's quick settings drawer offscreen: opening and closing by
// the toggle, the quick filter sets its tabs give, saved sets loaded into a
// tab, the filter switches, the load guard, and screenshots.
#include "extract/ui/QuickWindow.h"

#include "base/myglobal.h"
#include "extract/ExtractionOptions.h"
#include "extract/FilterModule.h"
#include "extract/ui/MainWindow.h"
#include "runtime/ui/TestDialogs.h"
#include "settings/SettingsFolder.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"

#include <QtWidgets/QMainWindow>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using bm::test::spinUntil;

// Ends each field of a saved or quick filter set. It is a std::string so that the chain of + in
// record() starts with string concatenation instead of pointer arithmetic.
const std::string S = "\x02";

// The filter lists are static and the main window comes from Instance(), so state would carry over
// from one test to the next. SetUp and TearDown therefore both clear the quick sets and delete the
// "FilterPref" file. A test that wants saved sets or particular settings must put them in place
// before it opens the drawer.
class QuickWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = SettingsFolder::Resolve().Folder;
        // With the file gone, a drawer opened without writePresets() starts with an empty list of
        // saved sets.
        std::filesystem::remove(folder_.Child("FilterPref").Path());
        FilterModule::p_QuickLinkFilter.clear();
        FilterModule::p_QuickFilter.clear();
        myglobal::g_stop = myglobal::g_webget = false;
        pref->HrefCheck = pref->SrcCheck = pref->TokushuURLCheck = pref->SameHostCheck = 0;
    }
    void TearDown() override {
        // Closing changes the window list, so the loop takes the first window again each time
        // instead of walking by index.
        while (rt::WindowCount() > 0)
            rt::WindowAt(0)->Close();
        // The condition is never true, so this runs for its whole time limit and lets work left
        // over from closing the windows finish before the file and the static lists are cleared.
        spinUntil([] { return false; }, 30);
        std::filesystem::remove(folder_.Child("FilterPref").Path());
        FilterModule::p_QuickLinkFilter.clear();
        FilterModule::p_QuickFilter.clear();
        FilterModule::p_FilterSet.clear();
    }
    // Replaces the file with one record a line. A record must not contain a line feed, or it would
    // be read back as two. Binary mode keeps "\n" a single byte on all platforms.
    void writePresets(const std::vector<std::string>& records) {
        std::ofstream out(folder_.Child("FilterPref").Path(), std::ios::binary);
        for (const std::string& r : records)
            out << r << "\n";
    }
    // The button is a toggle, so call this only while the drawer is closed; a second call would
    // close it and leave no window to return. The reference is good only until the drawer is
    // closed again.
    QuickWindow& openDrawer(MainWindow& w) {
        w.BevelButton12_Action();
        EXPECT_NE(w.p_QuickWindow, nullptr);
        return *w.p_QuickWindow;
    }
    // Builds the ten fields in the order the drawer reads them, with a separator after each one,
    // the last included. For example, name "a", mode "0", extensions "zip" and the rest off give
    // a, 0, zip, 0, empty, 0, empty, 0, 0, 0. MP_QuickFilters() writes the same layout, with
    // "Link" or "ListUp" as the name.
    static std::string record(const std::string& name, const std::string& mode,
                              const std::string& exts, const std::string& exOn,
                              const std::string& exText, const std::string& xOn,
                              const std::string& xText, const std::string& exRe,
                              const std::string& xRe, const std::string& comb) {
        return name + S + mode + S + exts + S + exOn + S + exText + S + xOn + S + xText + S + exRe +
               S + xRe + S + comb + S;
    }

    rt::FolderItem folder_;
    // Settings such as FilterLink are read while the drawer opens, so a test that depends on them
    // sets them before openDrawer().
    bm::test::ScopedPref pref;
    rt::TestDialogs dialogs;
};

TEST_F(QuickWindowTest, QuickFilterRecordsAtDefaults) {
    MainWindow& w = MainWindow::Instance();
    openDrawer(w);
    w.MP_QuickFilters();
    // The literal is cut after each "\x02" that a hex digit follows, because a hex escape takes in
    // all the hex digits after it: "\x020" would be one character, a space, instead of a separator
    // and a zero.
    EXPECT_EQ(FilterModule::p_QuickLinkFilter, std::string("Link\x02"
                                                           "0\x02\x02"
                                                           "0\x02\x02"
                                                           "0\x02\x02"
                                                           "0\x02"
                                                           "0\x02"
                                                           "0\x02"));
    EXPECT_EQ(FilterModule::p_QuickFilter, std::string("ListUp\x02"
                                                       "0\x02\x02"
                                                       "0\x02\x02"
                                                       "0\x02\x02"
                                                       "0\x02"
                                                       "0\x02"
                                                       "0\x02"));
    ASSERT_GE(FilterModule::p_FilterSet.size(), 2u);
    // The quick sets also join the working list of sets, with the list-up one last.
    EXPECT_EQ(FilterModule::p_FilterSet.back(), FilterModule::p_QuickFilter);

    // A line break typed into a field does not reach the record; a ticked
    // but disabled regular-expression box is written as "1".
    QuickWindow& q = *w.p_QuickWindow;
    // Box 21 can be used only while box 13 is ticked, so 13 goes on first, 21 is ticked, and then
    // 13 goes off again. That leaves 21 disabled but still ticked, which is the state the next
    // record has to show.
    q.CheckBox(13).SetValue(true);
    q.CheckBox(21).SetValue(true);
    q.CheckBox(13).SetValue(false);
    EXPECT_FALSE(q.CheckBox(21).Enabled());
    q.allEditfield_(1).SetText("a\rb");
    w.MP_QuickFilters();
    // The fourth field is "0" because box 13 is off, yet its text "ab" is still written in the
    // fifth. The eighth field, "1", comes from the disabled box 21.
    EXPECT_EQ(FilterModule::p_QuickLinkFilter, std::string("Link\x02"
                                                           "0\x02\x02"
                                                           "0\x02"
                                                           "ab\x02"
                                                           "0\x02\x02"
                                                           "1\x02"
                                                           "0\x02"
                                                           "0\x02"));

    // Closed, the drawer leaves no quick sets behind at the next job.
    w.BevelButton12_Action();
    EXPECT_EQ(w.p_QuickWindow, nullptr);
    w.MP_QuickFilters();
    EXPECT_TRUE(FilterModule::p_QuickLinkFilter.empty());
    EXPECT_TRUE(FilterModule::p_QuickFilter.empty());
}

TEST_F(QuickWindowTest, ToggleSetsTheWindowsMinimumHeight) {
    MainWindow& w = MainWindow::Instance();
    // Starts below the drawer's minimum of 450, so that opening it has to make the window grow.
    w.SetHeight(300);
    QuickWindow& first = openDrawer(w);
    EXPECT_EQ(w.MinHeight(), 450);
    EXPECT_EQ(w.Height(), 450);
    EXPECT_EQ(first.Width(), 220);
    EXPECT_EQ(first.TabPanel1().Value(), 0);
    w.SetHeight(400);
    EXPECT_EQ(w.Height(), 450) << "kept tall enough while the drawer is open";
    // Changes a setting through the first drawer, to be looked for in the second one. After the
    // toggle below, the reference first must not be used again.
    first.CheckBox(12).SetValue(true);
    w.BevelButton12_Action();
    EXPECT_EQ(w.MinHeight(), 350);
    EXPECT_EQ(w.p_QuickWindow, nullptr);
    spinUntil([] { return false; }, 20);
    w.Toolbar21_Action("ToolQS");
    ASSERT_NE(w.p_QuickWindow, nullptr) << "the toolbar item toggles it too";
    QuickWindow& second = *w.p_QuickWindow;
    EXPECT_TRUE(second.CheckBox(12).Value()) << "a new drawer loads from the settings";
    EXPECT_EQ(pref->AutoAddDLlist, 1);
    // Closing the main window has to take the open drawer with it and clear the pointer.
    w.Close();
    EXPECT_EQ(w.p_QuickWindow, nullptr);
}

TEST_F(QuickWindowTest, OpensWithTheChosenSavedSetsInTheirTabs) {
    writePresets({record("one", "0", "a", "0", "", "0", "", "0", "0", "0"),
                  record("two", "0", "b", "0", "", "0", "", "0", "0", "0"),
                  record("three", "1", "zip,lzh", "1", "dl", "1", "ad", "1", "0", "1")});
    // The first number is the tab's switch and the second the zero-based index of its set. Here
    // the follow tab is on with set 2, "three", and the list-up tab is off with set 1, "two". Both
    // must be set before the drawer opens.
    pref->FilterLink = {1, 2};
    pref->FilterPickUp = {0, 1};
    MainWindow& w = MainWindow::Instance();
    QuickWindow& q = openDrawer(w);
    EXPECT_EQ(q.PopupMenu(4).ListCount(), 3);
    EXPECT_EQ(q.PopupMenu(5).List(2), "three");
    EXPECT_TRUE(q.CheckBox(5).Value());
    EXPECT_EQ(q.PopupMenu(4).Text(), "three");
    // Mode "1" in the record picks this button; the message is Japanese for "exclude".
    EXPECT_TRUE(q.RadioButton(4).Value()) << "除外";
    EXPECT_EQ(q.allEditfield_(3).Text(), "zip,lzh");
    EXPECT_TRUE(q.CheckBox(13).Value());
    EXPECT_EQ(q.allEditfield_(1).Text(), "dl");
    EXPECT_TRUE(q.CheckBox(21).Enabled());
    EXPECT_TRUE(q.CheckBox(21).Value());
    EXPECT_EQ(q.PopupMenu(7).ListIndex(), 1);
    // Loading a set also writes the switch to the settings, just as ticking the box by hand would.
    EXPECT_EQ(pref->Filter_TextCheck[0], 1);
    EXPECT_TRUE(q.PopupMenu(4).Enabled());
    EXPECT_TRUE(q.GroupBox(1).Enabled());
    EXPECT_TRUE(q.GroupBox(2).Enabled());
    EXPECT_FALSE(q.CheckBox(6).Value());
    EXPECT_FALSE(q.PopupMenu(5).Enabled());
    EXPECT_FALSE(q.GroupBox(3).Enabled());
    EXPECT_EQ(q.allEditfield_(6).Text(), "b") << "the list-up tab holds set 1";

    // Switching the tab off clears the switch but keeps the index 2, so ticking the box again
    // returns to the same set.
    q.CheckBox(5).SetValue(false);
    EXPECT_EQ(pref->FilterLink[0], 0);
    EXPECT_EQ(pref->FilterLink[1], 2);
    EXPECT_FALSE(q.PopupMenu(4).Enabled());
    EXPECT_FALSE(q.GroupBox(2).Enabled());
    q.CheckBox(5).SetValue(true);
    EXPECT_TRUE(q.GroupBox(1).Enabled());

    q.CheckBox(6).SetValue(true);
    // Choosing another set both stores its index and loads it into the tab at once: the extensions
    // go from "b" to "a".
    q.PopupMenu(5).SetListIndex(0);
    EXPECT_EQ(pref->FilterPickUp[1], 0);
    EXPECT_EQ(q.allEditfield_(6).Text(), "a");
}

TEST_F(QuickWindowTest, LoadingSavedSetsField2To10) {
    // Each record covers one case: "x" is well formed, "y" has an unknown mode and empty switches,
    // "bare" has a name and no separators, and "z" has a combination of 5, which is refused.
    writePresets({record("x", "1", "e", "1", "in", "0", "out", "0", "0", "0"),
                  record("y", "3", "f", "", "in2", "", "", "", "", "0"), "bare",
                  record("z", "2", "g", "0", "", "1", "o", "0", "1", "5")});
    MainWindow& w = MainWindow::Instance();
    QuickWindow& q = openDrawer(w);
    q.MP_FilterSet1(0);
    EXPECT_TRUE(q.RadioButton(4).Value());
    EXPECT_TRUE(q.CheckBox(13).Value());
    EXPECT_TRUE(q.CheckBox(21).Enabled());
    EXPECT_EQ(pref->Filter_TextCheck[0], 1);

    // Loading works on top of what the tab already shows, so the button and box checked here are
    // the ones set "x" left behind. The order of these loads matters.
    q.MP_FilterSet1(1);
    EXPECT_TRUE(q.RadioButton(4).Value()) << "mode 3 leaves the button";
    EXPECT_TRUE(q.CheckBox(13).Value()) << "an empty switch field leaves the box";
    EXPECT_EQ(q.allEditfield_(1).Text(), "in2");

    // Enabled and ticked by hand, so that the load of "bare" has a tick to clear.
    q.CheckBox(22).SetEnabled(true);
    q.CheckBox(22).SetValue(true);
    q.MP_FilterSet1(2);
    EXPECT_EQ(q.allEditfield_(1).Text(), "");
    EXPECT_EQ(q.allEditfield_(3).Text(), "");
    EXPECT_FALSE(q.CheckBox(22).Value()) << "a bare name clears the regular-expression boxes";
    EXPECT_EQ(q.PopupMenu(7).ListIndex(), 0);

    const std::string before = q.allEditfield_(6).Text();
    // The list holds four sets, so the valid indexes are 0 to 3; -1 and 4 lie just outside on
    // either side.
    q.MP_FilterSet2(-1);
    q.MP_FilterSet2(4);
    EXPECT_EQ(q.allEditfield_(6).Text(), before) << "an index outside the list changes nothing";

    // The answer is given beforehand because the message comes up inside MP_FilterSet2().
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    q.MP_FilterSet2(3);
    ASSERT_EQ(dialogs.Questions().size(), 1u);
    EXPECT_EQ(dialogs.Questions()[0].text, "Error MP_FilterSet");
    EXPECT_TRUE(q.RadioButton(6).Value()) << "fields before the combination stay applied";
    EXPECT_TRUE(q.CheckBox(18).Value());
}

TEST_F(QuickWindowTest, FollowTabRecordsItsTextsOnlyAfterTheOpeningPhase) {
    pref->Filter_Text = {"keep0", "keep1"};
    MainWindow& w = MainWindow::Instance();
    QuickWindow& q = openDrawer(w);
    // The drawer is still in its opening phase here, and the checks down to the wait depend on
    // that; nothing before them may run the event loop for long.
    ASSERT_TRUE(q.p_OpenCheck);
    q.allEditfield_(2).SetText("typed");
    q.CheckBox(14).SetValue(true);
    // The switch is stored even during the opening phase; the text beside it is held back.
    EXPECT_EQ(pref->Filter_TextCheck[1], 1);
    EXPECT_EQ(pref->Filter_Text[1], "keep1");
    ASSERT_TRUE(spinUntil([&] { return !q.p_OpenCheck; }, 3000));
    q.allEditfield_(1).SetText("abc");
    EXPECT_EQ(pref->Filter_Text[0], "keep0") << "typing records nothing";
    q.CheckBox(13).SetValue(true);
    EXPECT_EQ(pref->Filter_Text[0], "abc");
    q.allEditfield_(1).SetText("abcd");
    // The regular-expression box stores the text too, so "abcd" reaches the settings without box
    // 13 being touched.
    q.CheckBox(21).SetValue(true);
    EXPECT_EQ(pref->Filter_Text[0], "abcd");
    EXPECT_EQ(pref->Filter_TextCheck[0], 1);
    q.CheckBox(16).SetValue(true);
    EXPECT_TRUE(q.CheckBox(20).Enabled());
    q.CheckBox(20).SetValue(true);
    // Box 16 governs box 20 as 13 does 21: switching it off disables the other box but keeps its
    // tick.
    q.CheckBox(16).SetValue(false);
    EXPECT_FALSE(q.CheckBox(20).Enabled());
    EXPECT_TRUE(q.CheckBox(20).Value());
}

// The drawer's list of saved sets goes back to "FilterPref" whole, one set
// a line, readable by its owner only; never over sets saved since the
// drawer read the file (the preferences window's), nor over a file it could
// not read.
TEST_F(QuickWindowTest, TheSavedSetsAreWrittenBackOnlyOverWhatTheDrawerRead) {
    const std::string a = record("a", "0", "zip", "0", "", "0", "", "0", "0", "0");
    const std::string b = record("b", "1", "jpg", "0", "", "0", "", "0", "0", "0");
    const std::string c = record("c", "2", "", "1", "x", "0", "", "0", "0", "1");
    static const struct {
        const char* name;
        int before; // 0 no file, 1 the sets a and b
        int since;  // 0 nothing, 1 a set saved elsewhere, 2 a folder in its place
        bool written;
    } cases[] = {
        {"NoFileYet", 0, 0, true},
        {"AsRead", 1, 0, true},
        {"SavedElsewhereSince", 1, 1, false},
        {"UnreadableNow", 1, 2, false},
    };
    const rt::FolderItem file = folder_.Child("FilterPref");
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The case before may have left a folder at this path instead of a file, and remove_all()
        // clears either.
        std::filesystem::remove_all(file.Path());
        if (k.before == 1)
            writePresets({a, b});
        MainWindow& w = MainWindow::Instance();
        QuickWindow& q = openDrawer(w);
        ASSERT_EQ(q.p_FilterSet.size(), k.before == 1 ? 2u : 0u);
        // Copied before the drawer's list changes, so it holds just what was read from the file.
        std::vector<std::string> elsewhere = q.p_FilterSet;
        if (k.since == 1) {
            // Adds a second b, so the file holds a, b, b. That differs both from what the drawer
            // read and from the a, b, c it will try to save.
            elsewhere.push_back(b);
            writePresets(elsewhere);
        } else if (k.since == 2) {
            std::filesystem::remove(file.Path());
            std::filesystem::create_directory(file.Path());
        }
        // Goes into the drawer's list alone, so c turns up in the file only if the save went
        // through: a, b, c in "AsRead" and just c in "NoFileYet".
        q.p_FilterSet.push_back(c);
        q.MP_FilterListSave();
        if (k.written) {
            std::vector<std::string> lines;
            std::ifstream in(file.Path(), std::ios::binary);
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            EXPECT_EQ(lines, q.p_FilterSet);
            // The mask keeps the nine read, write and execute bits; what remains must be exactly
            // 0600.
            EXPECT_EQ(std::filesystem::status(file.Path()).permissions() &
                          std::filesystem::perms::all,
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        } else if (k.since == 1) {
            // The three sets saved elsewhere are still there and c is not among them.
            EXPECT_EQ(ExtractionOptions::ReadPresets(folder_), elsewhere);
        } else {
            EXPECT_TRUE(std::filesystem::is_directory(file.Path()));
        }
        // The drawer must be gone before the next case, since openDrawer() toggles and would
        // otherwise close it.
        w.Close();
        spinUntil([] { return false; }, 30);
    }
    // The last case ends with a folder in the file's place, which must not be left for later
    // tests.
    std::filesystem::remove_all(file.Path());
}

TEST_F(QuickWindowTest, PreferencesConfirmedReloadTheOptionsButNotTheTabs) {
    writePresets({record("one", "0", "a", "0", "", "0", "", "0", "0", "0")});
    MainWindow& w = MainWindow::Instance();
    QuickWindow& q = openDrawer(w);
    q.allEditfield_(3).SetText("edited");
    // Written straight to the settings, so the open drawer does not show it until PrefsConfirmed()
    // makes it reload its options.
    pref->HTTPSLink = 1;
    w.PrefsConfirmed();
    EXPECT_TRUE(q.CheckBox(8).Value());
    // Text typed into a tab and not yet saved must survive the reload, and the list of saved sets
    // must not be filled a second time.
    EXPECT_EQ(q.allEditfield_(3).Text(), "edited");
    EXPECT_EQ(q.PopupMenu(4).ListCount(), 1);
}

} // namespace
