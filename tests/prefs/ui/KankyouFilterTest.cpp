/*
 * Tests the filter page of the preferences window against a real FilterPref file. Sets are
 * registered, changed and deleted through the controls, and the tests then compare the file, the
 * four popups that list the sets, and the stored indexes. These edits reach the file at once,
 * while the choices on other pages wait for OK, except that a deletion renumbers them straight
 * away. The fixture writes settings and file first, and the window loads them when a helper first
 * calls Instance().
 */
#include "../PrefsTestServices.h"
#include "../PrefsTestValues.h"

#include "prefs/ui/Kankyou.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/RadioButton.h"
#include "runtime/ui/TestDialogs.h"
#include "support/ScopedPref.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace {

// A set is one line of ten fields, each closed by Chr(2): name, mode, extensions, then a switch
// and its text twice (fields 4 to 7), two regex switches (8 and 9) and the combination (10). A has
// mode 0, "jpg" and everything else off.
const std::string kA = "A\x02"
                       "0\x02jpg\x02"
                       "0\x02\x02"
                       "0\x02\x02"
                       "0\x02"
                       "0\x02"
                       "0\x02";
// B turns on what A leaves off, apart from field 9, so a field lost or swapped while rewriting
// shows in the file.
const std::string kB = "B\x02"
                       "1\x02zip\x02"
                       "1\x02x\x02"
                       "1\x02y\x02"
                       "1\x02"
                       "0\x02"
                       "1\x02";
const std::string kC = "C\x02"
                       "2\x02\x02"
                       "0\x02\x02"
                       "0\x02\x02"
                       "0\x02"
                       "0\x02"
                       "0\x02";

// Shared setup for the tests here: a settings object, services in a temporary folder and scripted
// dialogs. The window is not opened in SetUp, so a test can still replace the file or the settings
// before its first call to open(), get() or enabled().
class KankyouFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        prefs_test::FillConsistent(*pref);
        pref->FilterLink = {1, 2};
        // Of both pairs the second number is the index of the chosen set: 2 is C for the link
        // filter, 0 is A for the list-up.
        pref->FilterPickUp = {1, 0};
        pref->ClipboardURL = 1;
        pref->ClipboardFilterIndex = 1;
        pref->QBLKFilterIndex = 2;
        // Two blank lines stand between B and C. C must still get index 2, or the stored indexes
        // would point at the wrong sets.
        writeSets(kA + "\n" + kB + "\n\n\n" + kC + "\n");
        Kankyou::SetServices(&env);
    }
    void TearDown() override {
        // Existing() instead of Instance(), which would open a new window just to close it. The
        // window goes before its services are taken away.
        if (Kankyou* w = Kankyou::Existing())
            w->Close();
        // env dies with the fixture, so the window class must not keep its address for the next
        // test.
        Kankyou::SetServices(nullptr);
        EXPECT_TRUE(dialogs.Errors().empty());
    }

    void writeSets(const std::string& bytes) { bm::test::writeFileBytes(file(), bytes); }
    std::string file() const { return env.File("FilterPref"); }
    std::string sets() const { return bm::test::readFileBytes(file()); }
    // Returns the open window or makes one. After a button has closed the window, the next get()
    // or enabled() therefore opens a fresh one that reads the file and settings again, and
    // references to the old window must not be used.
    Kankyou& open() { return Kankyou::Instance(); }
    template <typename T> T& get(const std::string& name) { return open().Get<T>(name); }
    bool enabled(const std::string& name) { return open().FindControl(name)->Enabled(); }
    // A button that shows a message; the message is answered and returned.
    std::string press(const std::string& button) {
        const std::size_t asked = dialogs.Questions().size();
        // Queued before the push, because the message is asked and answered while Push() runs.
        dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
        get<rt::PushButton>(button).Push();
        EXPECT_EQ(dialogs.Questions().size(), asked + 1) << button << " showed no message";
        // EXPECT_EQ above does not stop the test, so the size is checked again before back() is
        // used on a list that may be empty.
        return dialogs.Questions().size() > asked ? dialogs.Questions().back().text : "";
    }
    // A button that must do nothing visible.
    void pressQuietly(const std::string& button) {
        // No answer is queued here, since no question is expected.
        const std::size_t asked = dialogs.Questions().size();
        get<rt::PushButton>(button).Push();
        EXPECT_EQ(dialogs.Questions().size(), asked) << button;
    }
    // The order is the set shown on the filter page, then the choices for the link filter
    // (FilterLink[1]), the list-up (FilterPickUp[1]) and the clipboard (ClipboardFilterIndex).
    // With the values from SetUp this gives 0, 2, 0, 1.
    std::vector<int> choices() {
        std::vector<int> rows;
        for (const char* p : {"PopupMenu17", "PopupMenu19", "PopupMenu20", "PopupMenu23"})
            rows.push_back(get<rt::PopupMenu>(p).ListIndex());
        return rows;
    }

    bm::test::ScopedPref pref;
    prefs_test::TestServices env;
    rt::TestDialogs dialogs;
};

TEST_F(KankyouFilterTest, TheOpeningOffersEverySetAndShowsTheFirstOne) {
    for (const char* p : {"PopupMenu17", "PopupMenu19", "PopupMenu20", "PopupMenu23"}) {
        auto& popup = get<rt::PopupMenu>(p);
        ASSERT_EQ(popup.ListCount(), 3) << p << ": the empty lines take no index";
        EXPECT_EQ(popup.List(2), "C") << p;
    }
    EXPECT_EQ(choices(), (std::vector<int>{0, 2, 0, 1}));
    EXPECT_EQ(get<rt::TextField>("EditField4").Text(), "A");
    EXPECT_EQ(get<rt::TextField>("allEditfield12").Text(), "jpg");
    // Nothing has been edited yet, so registering and saving are off; deleting needs only a set to
    // delete.
    EXPECT_FALSE(enabled("PushButton10"));
    EXPECT_FALSE(enabled("PushButton13"));
    EXPECT_TRUE(enabled("PushButton12"));
}

TEST_F(KankyouFilterTest, RegisterChangeSaveAndDeleteRewriteFilterPrefAtOnceAndCancelKeepsIt) {
    Kankyou& w = open();
    // The carriage return must not get into the file, where a set is one line; message and stored
    // name come without it.
    w.Get<rt::TextField>("EditField4").SetText("新規\r");
    // Row 2 of the presets replaces A's "jpg" by the list of picture extensions seen below. The
    // other fields are taken as A shows them.
    w.Get<rt::PopupMenu>("PopupMenu21").SetListIndex(2);
    EXPECT_EQ(press("PushButton10"), "新規を登録しました");
    const std::string added = "新規\x02"
                              "0\x02jpg,jpeg,gif,png,pic,pict,bmp,tif,tiff\x02"
                              "0\x02\x02"
                              "0\x02\x02"
                              "0\x02"
                              "0\x02"
                              "0\x02";
    // The file is written anew from the loaded sets, so the two blank lines from SetUp are gone.
    // The new set goes to the end, which leaves the indexes 0 to 2 as they were.
    EXPECT_EQ(sets(), kA + "\n" + kB + "\n" + kC + "\n" + added + "\n");
    EXPECT_EQ(choices(), (std::vector<int>{3, 2, 0, 1})) << "page 1 keeps its choices";
    EXPECT_EQ(w.Get<rt::TextField>("EditField4").Text(), "新規") << "shown as stored";

    w.Get<rt::PopupMenu>("PopupMenu17").SetListIndex(1);
    w.Get<rt::TextField>("EditField4").SetText("B2");
    w.Get<rt::CheckBox>("CheckBox53").SetValue(false);
    EXPECT_EQ(press("PushButton13"), "B2を変更保存しました");
    // Beside the name only field 4 differs from kB. The text "x" and the 1 in field 8 are stored
    // although their controls are now disabled.
    const std::string changed = "B2\x02"
                                "1\x02zip\x02"
                                "0\x02x\x02"
                                "1\x02y\x02"
                                "1\x02"
                                "0\x02"
                                "1\x02";
    EXPECT_EQ(sets(), kA + "\n" + changed + "\n" + kC + "\n" + added + "\n");
    EXPECT_EQ(choices(), (std::vector<int>{1, 2, 0, 1})) << "renamed in place";
    EXPECT_EQ(w.Get<rt::PopupMenu>("PopupMenu19").List(1), "B2");
    EXPECT_FALSE(enabled("CheckBox70")) << "unticking the strings disables the box";
    EXPECT_TRUE(w.Get<rt::CheckBox>("CheckBox70").Value()) << "and keeps its tick";

    w.Get<rt::PopupMenu>("PopupMenu17").SetListIndex(0);
    EXPECT_EQ(press("PushButton12"), "Aを削除しました");
    EXPECT_EQ(sets(), changed + "\n" + kC + "\n" + added + "\n");
    // B2, C and 新規 are left at 0, 1 and 2.
    EXPECT_EQ(w.Get<rt::PopupMenu>("PopupMenu17").ListIndex(), 2) << "the last set is shown";
    EXPECT_EQ(w.Get<rt::TextField>("EditField4").Text(), "新規");

    const std::string kept = sets();
    // Taken after the deletion, which has already renumbered the stored indexes. Equal settings
    // after Cancel mean that it neither takes that back nor stores anything more.
    const prefa stored = *pref;
    w.Get<rt::PushButton>("PushButton2").Push();
    EXPECT_EQ(sets(), kept);
    EXPECT_EQ(prefs_test::Differences(stored, *pref), std::vector<std::string>{});
    // Read through get(), not w, because Cancel was pushed on that window. A window opened now
    // loads the three sets from the file.
    EXPECT_EQ(get<rt::PopupMenu>("PopupMenu17").ListCount(), 3);
}

TEST_F(KankyouFilterTest, NothingHappensWithoutANameOrWithoutSets) {
    const std::string before = sets();
    get<rt::TextField>("EditField4").SetText("");
    // The button is on, so the silence checked next comes from the empty name and not from a
    // disabled button.
    EXPECT_TRUE(enabled("PushButton10")) << "emptying the name is an edit too";
    for (const char* button : {"PushButton10", "PushButton13"})
        pressQuietly(button);
    EXPECT_EQ(sets(), before);
    // Without sets: no rows, nothing to save into or delete, no file made.
    open().Close();
    // Removed only after the window is closed, so the next one starts without sets instead of
    // keeping those it had loaded.
    std::filesystem::remove(file());
    // Opens the new window. The name is filled in so that only the absence of sets can keep the
    // two buttons quiet.
    get<rt::TextField>("EditField4").SetText("x");
    for (const char* button : {"PushButton13", "PushButton12"})
        pressQuietly(button);
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_EQ(choices(), (std::vector<int>{-1, -1, -1, -1}));
    get<rt::PushButton>("PushButton1").Push();
    // OK stores "no choice" over the old indexes 2, 0 and 1, which would otherwise name sets that
    // no longer exist.
    EXPECT_EQ(pref->FilterLink[1], -1);
    EXPECT_EQ(pref->FilterPickUp[1], -1);
    EXPECT_EQ(pref->ClipboardFilterIndex, -1);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

// The two buttons that edits unlock, from a freshly opened window.
struct ButtonCase {
    const char* name;
    // Run on a window that shows set A and has no edits yet.
    std::function<void(Kankyou&)> steps;
    // The expected states of PushButton10 and PushButton13 after the steps.
    bool registerOn, saveOn;
};

// The rule behind the table: editing the name turns on both buttons, editing another field turns
// on saving only, and choosing a set turns both off again because the fields are refilled from it.
const ButtonCase kButtonCases[] = {
    {"Opened", [](Kankyou&) {}, false, false},
    {"NameTyped", [](Kankyou& w) { w.Get<rt::TextField>("EditField4").SetText("Ax"); }, true, true},
    {"NameEmptied", [](Kankyou& w) { w.Get<rt::TextField>("EditField4").SetText(""); }, true, true},
    {"ExtensionsTyped", [](Kankyou& w) { w.Get<rt::TextField>("allEditfield12").SetText("mp3"); },
     false, true},
    {"PresetChosen", [](Kankyou& w) { w.Get<rt::PopupMenu>("PopupMenu21").SetListIndex(4); }, false,
     true},
    {"RadioSwitched", [](Kankyou& w) { w.Get<rt::RadioButton>("RadioButton14").SetValue(true); },
     false, true},
    {"CombinationChanged", [](Kankyou& w) { w.Get<rt::PopupMenu>("PopupMenu22").SetListIndex(1); },
     false, true},
    {"ExtractStringsSwitched", [](Kankyou& w) { w.Get<rt::CheckBox>("CheckBox53").SetValue(true); },
     false, true},
    {"ExcludeTextTyped", [](Kankyou& w) { w.Get<rt::TextField>("allEditfield11").SetText("q"); },
     false, true},
    {"RegexTicked", [](Kankyou& w) { w.Get<rt::CheckBox>("CheckBox69").SetValue(true); }, false,
     true},
    {"NameThenAnotherField",
     [](Kankyou& w) {
         // The name comes first: a later edit of another field must not turn registering off
         // again.
         w.Get<rt::TextField>("EditField4").SetText("Ax");
         w.Get<rt::CheckBox>("CheckBox54").SetValue(true);
     },
     true, true},
    {"EditsThenASetChosen",
     [](Kankyou& w) {
         // Choosing B after the edit replaces the typed name, so nothing is left to register or
         // save.
         w.Get<rt::TextField>("EditField4").SetText("Ax");
         w.Get<rt::PopupMenu>("PopupMenu17").SetListIndex(1);
     },
     false, false},
    {"ASetChosenAfterFieldEdits",
     [](Kankyou& w) {
         w.Get<rt::TextField>("allEditfield1").SetText("z");
         w.Get<rt::PopupMenu>("PopupMenu17").SetListIndex(2);
     },
     false, false},
};

// Built on the fixture, so each case gets its own folder, settings and window, and no edit carries
// over.
class KankyouFilterButtons : public KankyouFilterTest,
                             public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(KankyouFilterButtons, StateAfterTheSteps) {
    Kankyou& w = open();
    GetParam().steps(w);
    EXPECT_EQ(enabled("PushButton10"), GetParam().registerOn);
    EXPECT_EQ(enabled("PushButton13"), GetParam().saveOn);
    EXPECT_TRUE(enabled("PushButton12"));
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, KankyouFilterButtons, ::testing::ValuesIn(kButtonCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KankyouFilterTest, ShowingASetComparesSomeFieldsAsTextsAndReadsOthersAsNumbers) {
    // Replaces the file before the window opens. The order of the three sets matters: a field that
    // leaves its control alone can only be seen by what the set before it had put there. The third
    // has mode 7, field 8 = 2, field 10 = 5 and text past its tenth field.
    writeSets("M2\x02"
              "2\x02\x02"
              "1\x02\x02"
              "0\x02\x02"
              "1\x02"
              "0\x02"
              "1\x02\n"
              "名前\n"
              "odd\x02"
              "7\x02\x02"
              "0\x02\x02"
              "x\x02\x02"
              "2\x02"
              "1\x02"
              "5\x02"
              "tail\n");
    Kankyou& w = open();
    // One digit for each radio button, so "001" means that only RadioButton15 is on, which is mode
    // 2.
    const auto radios = [&w] {
        std::string on;
        for (const char* r : {"RadioButton13", "RadioButton14", "RadioButton15"})
            on += w.Get<rt::RadioButton>(r).Value() ? "1" : "0";
        return on;
    };
    auto& extract = w.Get<rt::CheckBox>("CheckBox53");
    auto& regex = w.Get<rt::CheckBox>("CheckBox70");
    auto& combine = w.Get<rt::PopupMenu>("PopupMenu22");
    EXPECT_EQ(radios(), "001");
    EXPECT_TRUE(extract.Value());
    EXPECT_TRUE(regex.Value());
    EXPECT_TRUE(regex.Enabled());
    EXPECT_EQ(combine.ListIndex(), 1);

    w.Get<rt::PopupMenu>("PopupMenu17").SetListIndex(1); // a line without Chr(2)
    EXPECT_EQ(w.Get<rt::TextField>("EditField4").Text(), "名前");
    EXPECT_EQ(radios(), "001") << "an empty mode leaves the radio buttons";
    EXPECT_TRUE(extract.Value()) << "an empty field 4 leaves its box";
    EXPECT_FALSE(regex.Value()) << "an empty field 8 reads as 0";
    EXPECT_EQ(combine.ListIndex(), 0) << "an empty field 10 is AND";

    // Ticked by hand, since the set before had cleared it; if a 2 cleared the box, it would show
    // now.
    regex.SetValue(true);
    w.Get<rt::PopupMenu>("PopupMenu17").SetListIndex(2);
    EXPECT_EQ(radios(), "001") << "mode 7 is no mode";
    EXPECT_FALSE(extract.Value());
    EXPECT_FALSE(regex.Enabled());
    EXPECT_TRUE(regex.Value()) << "field 8 = 2 leaves it";
    EXPECT_TRUE(w.Get<rt::CheckBox>("CheckBox69").Value());
    EXPECT_EQ(combine.ListIndex(), -1) << "no row for 5";
    EXPECT_FALSE(enabled("PushButton10"));
    EXPECT_FALSE(enabled("PushButton13"));
    // A set shown from a file made by hand goes back with field 10 = -1 and
    // without the part past its tenth field.
    w.Get<rt::TextField>("EditField4").SetText("odd2");
    press("PushButton13");
    EXPECT_EQ(prefs::PrefsMap::FilterSetName(w.p_FilterSet[2]), "odd2");
    // The popup has no chosen row, so its index -1 is what gets stored. These three bytes end the
    // set, which also proves that "tail" was not kept.
    EXPECT_EQ(w.p_FilterSet[2].substr(w.p_FilterSet[2].size() - 3), "-1\x02");
}

TEST_F(KankyouFilterTest, DeletingASetRenumbersEveryStoredChoiceSoNoneNamesAnotherSet) {
    Kankyou& w = open();
    w.Get<rt::PopupMenu>("PopupMenu17").SetListIndex(1);
    EXPECT_EQ(press("PushButton12"), "Bを削除しました");
    EXPECT_EQ(sets(), kA + "\n" + kC + "\n");
    // Link filter: C moved from 2 to 1; list-up: A stays 0; clipboard: B is
    // gone, so none; the chat link's C follows to 1.
    EXPECT_EQ(choices(), (std::vector<int>{1, 1, 0, -1}));
    // Checked before OK is pushed: the file has changed already, so the stored indexes must change
    // with it, or a Cancel would leave them counting by the old order.
    EXPECT_EQ(pref->FilterLink[1], 1);
    EXPECT_EQ(pref->FilterPickUp[1], 0);
    EXPECT_EQ(pref->ClipboardFilterIndex, -1);
    EXPECT_EQ(pref->QBLKFilterIndex, 1);
    EXPECT_EQ(env.calls, std::vector<std::string>{"filter sets"})
        << "the filter engine rereads the file at once";
    // OK stores the window's choices once more. They have to be the renumbered ones, or the old
    // indexes would come back.
    get<rt::PushButton>("PushButton1").Push();
    ASSERT_EQ(Kankyou::Existing(), nullptr);
    EXPECT_EQ(pref->FilterLink[1], 1);
    EXPECT_EQ(pref->ClipboardFilterIndex, -1);

    // The only set left: the file stays, with zero bytes, and the page keeps
    // what it showed.
    writeSets(kB + "\n");
    // A new window, since OK closed the last one; it loads the file that now holds B alone.
    Kankyou& again = open();
    EXPECT_EQ(press("PushButton12"), "Bを削除しました");
    EXPECT_EQ(sets(), "");
    EXPECT_EQ(again.Get<rt::PopupMenu>("PopupMenu17").ListCount(), 0);
    EXPECT_EQ(again.Get<rt::TextField>("EditField4").Text(), "B");
}

TEST_F(KankyouFilterTest, AFilterPrefThatCannotBeWrittenIsReportedAndNothingChanges) {
    // A folder that takes no new file; root writes there all the same.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    ::chmod(env.folder.Path().c_str(), 0500);
    // Mode 0500 still lets the file be read, so the three sets load and only the saving fails.
    Kankyou& w = open();
    w.Get<rt::TextField>("EditField4").SetText("new");
    // EXPECT and not ASSERT: the test must go on to the next line and give the permission back, or
    // the temporary folder could not be cleared.
    EXPECT_NE(press("PushButton10").find("保存できませんでした"), std::string::npos);
    ::chmod(env.folder.Path().c_str(), 0700);
    // The list in memory must not run ahead of the file, so the set that was not saved is not in
    // it either.
    EXPECT_EQ(w.p_FilterSet.size(), 3u);
    EXPECT_EQ(w.Get<rt::PopupMenu>("PopupMenu17").ListCount(), 3);
    EXPECT_TRUE(enabled("PushButton10")) << "the edit stays for another try";
}

TEST_F(KankyouFilterTest, AFilterPrefThatCannotBeReadIsReportedOnOpeningAndKept) {
    std::filesystem::remove(file());
    // A folder under the file's name makes both reading and replacing fail, even for root, whom
    // permissions would not stop.
    std::filesystem::create_directory(file()); // no file can take its place
    // Queued before open(), because the message appears during the opening itself.
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    Kankyou& w = open();
    // ASSERT, as the next line takes the first question.
    ASSERT_EQ(dialogs.Questions().size(), 1u);
    EXPECT_NE(dialogs.Questions()[0].text.find("FilterPref"), std::string::npos);
    w.Get<rt::TextField>("EditField4").SetText("new");
    // Each of the three buttons says why it saves nothing.
    for (const char* button : {"PushButton10", "PushButton13", "PushButton12"})
        EXPECT_NE(press(button).find("FilterPref"), std::string::npos) << button;
    EXPECT_TRUE(w.p_FilterSet.empty());
    EXPECT_EQ(w.Get<rt::PopupMenu>("PopupMenu17").ListCount(), 0);
    EXPECT_TRUE(enabled("PushButton10")) << "the edit stays";
    // A failed save must not remove what stands in the file's place.
    EXPECT_TRUE(std::filesystem::is_directory(file()));
}

} // namespace
