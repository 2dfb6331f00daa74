#include "../ScriptTestEnvironment.h"

#include "runtime/ui/CheckBox.h"
#include "runtime/ui/Listbox.h"
#include "runtime/ui/Placard.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/Screenshot.h"
#include "runtime/ui/StaticText.h"
#include "runtime/ui/TextField.h"
#include "scripts/ScriptOptionStore.h"
#include "scripts/ui/ScriptWindow.h"
#include "support/TestFiles.h"

#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// A script declaring every kind, the example of the declaration syntax and
// a masked field.
const char* const kPictures = "'pictures;画像の取得;v1\n"
                              "'画像ページのURLを画像のURLに変換します\n"
                              "' options:\n"
                              "'//'S0:0,4:60,20:サイズ;P0:64,2:120,20:小,中,大::画像の大きさ;"
                              "C0:0,30:220,20:ファイル名を保つ;C1:0,52:220,20:,サムネイルを飛ばす;"
                              "T0:64,78:150,22:images::フォルダ名;T1:0,104:120,22:secret:1:;\n"
                              "var x = 1;\n";
const char* const kSecond = "'second;二つ目;\n'help two\n'//'P0:0,0:100,20:a,b;T2:0,30:100,22:;\n";

class ScriptWindowTest : public ::testing::Test {
public:
    void SetUp() override {
        env.WriteScript("URLTranslation", "a.usc", kPictures);
        env.WriteScript("URLTranslation", "b.usc", kSecond);
    }
    ScriptWindow::Services services() {
        return {[this] { return env.SettingsFolder(); }, [this] { return env.ScriptFolder(); },
                [this] { calls.push_back("options"); },
                [this] {
                    calls.push_back("scripts");
                }};
    }
    std::unique_ptr<ScriptWindow> open() {
        auto w = std::make_unique<ScriptWindow>(services());
        w->Show();
        return w;
    }
    std::string optionFile() const {
        return env.SettingsFolder().Child("ScriptURLTranslation").Path().string();
    }
    std::string stored(const std::string& key) const {
        return ScriptOptionStore::Read(env.SettingsFolder()).Value(key, "(none)");
    }
    static void click(ScriptWindow& w, int row) {
        if (!w.ListBox1().CellClick(row, 0, 5, 5))
            w.ListBox1().SetListIndex(row);
    }
    // Translation on, the first script's panel shown and its popup moved to
    // row 2 by the user.
    std::unique_ptr<ScriptWindow> openWithFirstPopupChanged() {
        env.pref->URLTranslation = 1;
        auto w = open();
        click(*w, 0);
        w->PopupMenuOption(0).SetListIndex(2);
        return w;
    }

    scripts_test::ScriptTestEnvironment env;
    std::vector<std::string> calls;
};

TEST_F(ScriptWindowTest, OpeningWritesNothingAndASwitchWritesAllThree) {
    env.pref->URLTranslation = 0;
    env.pref->URLTranslationTiming = 1;
    env.pref->Debug = 2;
    auto w = open();
    EXPECT_FALSE(w->CheckBox2().Value());
    EXPECT_TRUE(w->CheckBox1().Value());
    EXPECT_FALSE(w->CheckBox3().Value());
    for (rt::Control* c : std::initializer_list<rt::Control*>{
             &w->CheckBox1(), &w->CheckBox3(), &w->ListBox1(), &w->PushButton1(), &w->Placard1()})
        EXPECT_FALSE(c->Enabled());
    EXPECT_EQ(env.pref->Debug, 2) << "the opening stores nothing";
    EXPECT_EQ(w->ListBox1().ListCount(), 2);
    EXPECT_EQ(w->ListBox1().ListIndex(), -1);

    w->CheckBox2().SetValue(true);
    EXPECT_TRUE(w->ListBox1().Enabled());
    EXPECT_EQ(env.pref->URLTranslation, 1);
    EXPECT_EQ(env.pref->URLTranslationTiming, 1);
    EXPECT_EQ(env.pref->Debug, 0);
    w->CheckBox1().SetValue(false);
    EXPECT_EQ(env.pref->URLTranslationTiming, 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(std::filesystem::exists(optionFile()));
}

TEST_F(ScriptWindowTest, ThePanelIsBuiltFromTheDeclarationOverThePlacard) {
    env.pref->URLTranslation = 1;
    auto w = open();
    const int left = w->Placard1().Left();
    const int top = w->Placard1().Top();
    click(*w, 0);
    EXPECT_EQ(w->StaticText1().Text(), "画像ページのURLを画像のURLに変換します");
    auto& popup = w->PopupMenuOption(0);
    EXPECT_EQ(popup.Left(), left + 64);
    EXPECT_EQ(popup.Top(), top + 2);
    EXPECT_EQ(popup.Width(), 120);
    EXPECT_EQ(popup.ListCount(), 3);
    EXPECT_EQ(popup.ListIndex(), 0);
    EXPECT_EQ(popup.HelpTag(), "画像の大きさ");
    EXPECT_TRUE(popup.Enabled());
    EXPECT_EQ(w->StaticTextOption(0).Text(), "サイズ");
    EXPECT_TRUE(w->CheckBoxOption(0).Value());
    EXPECT_EQ(w->CheckBoxOption(1).Caption(), "サムネイルを飛ばす");
    EXPECT_FALSE(w->CheckBoxOption(1).Value());
    EXPECT_EQ(w->EditFieldOption(0).Text(), "images");
    EXPECT_FALSE(w->EditFieldOption(0).Password());
    EXPECT_TRUE(w->EditFieldOption(1).Password());
    // Undeclared members are parked, emptied, disabled and out of sight.
    EXPECT_EQ(w->PopupMenuOption(4).Left(), -100);
    EXPECT_EQ(w->PopupMenuOption(4).ListCount(), 0);
    EXPECT_FALSE(w->PopupMenuOption(4).Visible());
    EXPECT_FALSE(w->EditFieldOption(2).Enabled());
    EXPECT_EQ(w->ListBox1().ListIndex(), 0);
    EXPECT_FALSE(std::filesystem::exists(optionFile())) << "building records nothing";
    EXPECT_TRUE(calls.empty());
    QApplication::processEvents();
    rt::SaveScreenshot(*w, "script_window_panel");

    // The next script's panel: what the first one declared is parked.
    click(*w, 1);
    EXPECT_EQ(w->StaticTextOption(0).Text(), "");
    EXPECT_FALSE(w->StaticTextOption(0).Visible());
    EXPECT_EQ(w->CheckBoxOption(0).Caption(), "");
    EXPECT_FALSE(w->CheckBoxOption(0).Enabled());
    EXPECT_EQ(w->PopupMenuOption(0).ListCount(), 2);
    EXPECT_TRUE(w->EditFieldOption(2).Enabled());
    rt::SaveScreenshot(*w, "script_window_panel_second");
}

TEST_F(ScriptWindowTest, AChangeGoesToItsOwnScriptAndIntoTheFileAsItIsNow) {
    auto w = openWithFirstPopupChanged();
    EXPECT_EQ(stored("a.uscP0"), "2");
    EXPECT_EQ(stored("a.uscC0"), "1") << "every member of the panel is recorded";
    EXPECT_EQ(stored("a.uscT1"), "secret");
    EXPECT_EQ(stored("a.uscC1"), "0");
    EXPECT_EQ(calls, (std::vector<std::string>{"options", "scripts"}));
    EXPECT_EQ(std::filesystem::status(optionFile()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Another window stores a value meanwhile; this one's next change keeps it.
    rt::Dictionary other;
    other["b.uscP0"] = "1";
    other["a.uscT0"] = "from elsewhere";
    ASSERT_TRUE(ScriptOptionStore::Merge(env.SettingsFolder(), other));
    w->CheckBoxOption(1).SetValue(true);
    EXPECT_EQ(stored("a.uscC1"), "1");
    EXPECT_EQ(stored("b.uscP0"), "1");
    EXPECT_EQ(stored("a.uscT0"), "from elsewhere");

    // A selection changed without a click shows that script: typing then
    // stores under it, not under the script shown before.
    w->ListBox1().SetListIndex(1);
    EXPECT_EQ(w->StaticText1().Text(), "help two");
    w->EditFieldOption(2).SetText("typed");
    EXPECT_EQ(stored("b.uscT2"), "typed");
    EXPECT_EQ(stored("a.uscT2"), "(none)");

    // After a reload no row is chosen; the panel still belongs to b.usc.
    w->PushButton1().Push();
    EXPECT_EQ(w->ListBox1().ListIndex(), -1);
    w->EditFieldOption(2).SetText("after reload");
    EXPECT_EQ(stored("b.uscT2"), "after reload");

    // A stored value wins over the declared default when the panel is built.
    click(*w, 0);
    EXPECT_EQ(w->PopupMenuOption(0).ListIndex(), 2);
    EXPECT_TRUE(w->CheckBoxOption(1).Value());
}

// A member set back to the value it was built with is still the user's
// choice: the file follows it rather than keeping the value before.
TEST_F(ScriptWindowTest, AValueSetBackToItsBuiltOneReachesTheFile) {
    auto w = openWithFirstPopupChanged();
    ASSERT_EQ(stored("a.uscP0"), "2");
    w->PopupMenuOption(0).SetListIndex(0);
    EXPECT_EQ(stored("a.uscP0"), "0");

    w->CheckBoxOption(0).SetValue(false);
    ASSERT_EQ(stored("a.uscC0"), "0");
    w->CheckBoxOption(0).SetValue(true);
    EXPECT_EQ(stored("a.uscC0"), "1");

    w->EditFieldOption(0).SetText("other");
    ASSERT_EQ(stored("a.uscT0"), "other");
    w->EditFieldOption(0).SetText("images");
    EXPECT_EQ(stored("a.uscT0"), "images");
}

// A window writes only what its user has just changed: a value it wrote
// earlier, which another window (or the preferences' OK) has changed since,
// is not put back by its next change, whether that change is made on another
// script's panel or on the panel that still shows the old value.
struct LaterWriter {
    const char* name;
    // Stores a.usc's popup 0 as row 1 after the first window stored row 2.
    std::function<void(ScriptWindowTest&)> write;
    // The first window's next change, of an option other than a.uscP0.
    std::function<void(ScriptWindow&)> change;
    const char* changedKey;
    const char* changedValue;

    friend void PrintTo(const LaterWriter& r, std::ostream* os) { *os << r.name; }
};

void otherWindowStores(ScriptWindowTest& t) {
    auto other = t.open();
    ScriptWindowTest::click(*other, 0);
    ASSERT_EQ(other->PopupMenuOption(0).ListIndex(), 2);
    other->PopupMenuOption(0).SetListIndex(1);
    other->Close();
}

// OK of the preferences merges what its user changed there.
void preferencesOKStores(ScriptWindowTest& t) {
    rt::Dictionary changes;
    changes["a.uscP0"] = "1";
    ASSERT_TRUE(ScriptOptionStore::Merge(t.env.SettingsFolder(), changes));
}

void showSecondScript(ScriptWindow& w) {
    ScriptWindowTest::click(w, 1);
}

const LaterWriter kLaterWriters[] = {
    {"OtherWindowThenOtherScript", otherWindowStores,
     [](ScriptWindow& w) {
         showSecondScript(w);
         w.PopupMenuOption(0).SetListIndex(1);
     },
     "b.uscP0", "1"},
    {"OtherWindowThenSamePanel", otherWindowStores,
     [](ScriptWindow& w) { w.CheckBoxOption(1).SetValue(true); }, "a.uscC1", "1"},
    {"PreferencesOKThenOtherScript", preferencesOKStores,
     [](ScriptWindow& w) {
         showSecondScript(w);
         w.EditFieldOption(2).SetText("typed");
     },
     "b.uscT2", "typed"},
    {"PreferencesOKThenSamePanel", preferencesOKStores,
     [](ScriptWindow& w) { w.EditFieldOption(0).SetText("other"); }, "a.uscT0", "other"},
};

class ScriptWindowLaterWriterTest : public ScriptWindowTest,
                                    public ::testing::WithParamInterface<LaterWriter> {};

TEST_P(ScriptWindowLaterWriterTest, AnEarlierValueOfThisWindowIsNotPutBack) {
    auto w = openWithFirstPopupChanged();
    ASSERT_EQ(stored("a.uscP0"), "2");
    GetParam().write(*this);
    ASSERT_EQ(stored("a.uscP0"), "1");
    calls.clear();
    GetParam().change(*w);
    EXPECT_EQ(stored(GetParam().changedKey), GetParam().changedValue);
    EXPECT_EQ(stored("a.uscP0"), "1") << "the newer value stays";
    EXPECT_EQ(calls, (std::vector<std::string>{"options", "scripts"}));
}

INSTANTIATE_TEST_SUITE_P(Rows, ScriptWindowLaterWriterTest, ::testing::ValuesIn(kLaterWriters),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptWindowTest, ClosingStoresTheBoundsForTheNextWindow) {
    auto w = open();
    w->SetLeft(120);
    w->SetTop(140);
    ASSERT_TRUE(w->Close());
    EXPECT_EQ(env.pref->ScriptWindowWidth, ScriptWindow::kWidth);
    EXPECT_EQ(env.pref->ScriptWindowHeight, ScriptWindow::kHeight);
    EXPECT_EQ(env.pref->ScriptWindowLeft, w->Left());
    EXPECT_EQ(env.pref->ScriptWindowTop, w->Top());
}

} // namespace
