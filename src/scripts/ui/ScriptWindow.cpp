/*
 * Lays out a fixed-size floating window and connects its controls to the preferences and the
 * option file. Opening reads the stored option values, lists the scripts and loads the switches
 * from Pref; until p_OpenCheck is set at the end, switch events write nothing back. Choosing a row
 * builds the option panel from the data in that row's cells. A change in the panel goes through
 * optionChanged into the file, and the reloads follow.
 */
#include "scripts/ui/ScriptWindow.h"

#include "base/myglobal.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/ControlArray.h"
#include "runtime/ui/GroupBox.h"
#include "runtime/ui/Listbox.h"
#include "runtime/ui/Placard.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/StaticText.h"
#include "runtime/ui/TextField.h"
#include "scripts/ScriptFolder.h"
#include "scripts/ScriptList.h"
#include "scripts/ScriptOptionStore.h"
#include "scripts/ui/ScriptListBox.h"
#include "scripts/ui/ScriptOptionPanel.h"
#include "settings/SettingsFolder.h"
#include "settings/prefa.h"

namespace {

constexpr const char* kDebugHelp = "アドレス変換スクリプトの開発用です。\r"
                                   "通常チェックを入れる必要はありません。\r"
                                   "デバッグモードではログウインドウのフリーの部分に\r"
                                   "通信ログを出力します。";

// Returns the control it was given, so that further setters can be chained to the call.
template <typename T> T& osaka(T& c, double size = 10) {
    c.SetTextFont("Osaka");
    c.SetTextSize(size);
    return c;
}

} // namespace

// One shared instance, returned by reference: reloads installed here reach windows created
// afterwards, while an existing window keeps the copy it was constructed with. Until then both
// reloads do nothing.
ScriptWindow::Services& ScriptWindow::Defaults() {
    static Services services{
        [] { return SettingsFolder::Resolve().Folder; },
        [] { return ScriptFolder::Resolve(); },
        [] {},
        [] {},
    };
    return services;
}

ScriptWindow::ScriptWindow(Services services)
    : rt::Window(kWidth, kHeight, FrameFloating), services_(std::move(services)) {
    SetTitle("");
    SetResizable(false);
    SetMinWidth(kWidth);
    SetMinHeight(kHeight);
    SetMaxWidth(kWidth);
    SetMaxHeight(kHeight);

    groupBox1_ = std::make_unique<rt::GroupBox>(*this, 0, 0, 298, 351, "アドレス変換");
    osaka(*groupBox1_, 12);
    rt::GroupBox& g = *groupBox1_;
    staticText1_ = std::make_unique<rt::StaticText>(g, 13, 167, 273, 36, "");
    osaka(*staticText1_).SetMultiline(true);
    checkBox1_ = std::make_unique<rt::CheckBox>(g, 13, 38, 169, 20, "ダウンロード直前に変換");
    osaka(*checkBox1_);
    listBox1_ = std::make_unique<rt::Listbox>(g, 12, 68, 274, 95, 5);
    listBox1_->SetTextFont("System");
    listBox1_->SetTextSize(11);
    listBox1_->SetHelpTag("登録スクリプト一覧");
    ScriptListBox::Setup(*listBox1_);
    checkBox2_ = std::make_unique<rt::CheckBox>(g, 13, 19, 169, 20, "アドレス変換スクリプトを使用");
    osaka(*checkBox2_);
    pushButton1_ = std::make_unique<rt::PushButton>(g, 194, 42, 90, 18, "再読込");
    pushButton1_->SetTextFont("System");
    pushButton1_->SetTextSize(10);
    placard1_ = std::make_unique<rt::Placard>(g, 7, 207, 284, 137);
    // Invisible but in use: its position is the origin the option panel adds to each declared x
    // and y.
    placard1_->SetVisible(false);
    checkBox3_ = std::make_unique<rt::CheckBox>(g, 194, 19, 92, 20, "デバッグ");
    osaka(*checkBox3_).SetHelpTag(kDebugHelp);

    // The option templates, outside the window until a script declares them.
    popups_ = std::make_unique<rt::ControlArray<rt::PopupMenu>>();
    labels_ = std::make_unique<rt::ControlArray<rt::StaticText>>();
    fields_ = std::make_unique<rt::ControlArray<rt::TextField>>();
    boxes_ = std::make_unique<rt::ControlArray<rt::CheckBox>>();
    static const int popupTops[] = {44, 76, 112, 143, 175};
    static const int labelTops[] = {44, 68, 98, 129, 167};
    static const int lowerTops[] = {213, 244, 279, 311, 338};
    for (int i = 0; i < 5; ++i) {
        osaka(popups_->Emplace(*this, 340, popupTops[i], 100, 20)).SetEnabled(false);
        osaka(labels_->Emplace(*this, i == 1 ? 474 : 478, labelTops[i], 60, 20, "Option Text"));
        osaka(fields_->Emplace(*this, 464, lowerTops[i], 80, 20)).SetEnabled(false);
        osaka(boxes_->Emplace(*this, 340, lowerTops[i], 112, 20, "Option CheckBox"))
            .SetEnabled(false);
        (*popups_)(i).SetName("PopupMenuOption");
        (*labels_)(i).SetName("StaticTextOption");
        (*fields_)(i).SetName("EditFieldOption");
        (*boxes_)(i).SetName("CheckBoxOption");
    }
    // The panel keeps references to the arrays and the placard, which must outlive it. panel_ is
    // the last member declared in the class, so it is destroyed before them.
    panel_ = std::make_unique<ScriptOptionPanel>(*popups_, *labels_, *fields_, *boxes_, *placard1_);
    panel_->Changed = [this] {
        optionChanged();
    };

    checkBox1_->Action = [this] {
        MP_Settei1();
    };
    checkBox3_->Action = [this] {
        MP_Settei1();
    };
    checkBox2_->Action = [this] {
        CheckBox2_Action();
    };
    pushButton1_->Action = [this] {
        if (services_.ReloadScripts)
            services_.ReloadScripts();
        MP_ScriptReadURLTranslation();
    };
    // A click shows the clicked script (also the one already selected); any
    // other change of the selection (keys) shows the newly selected one, so
    // that the panel always belongs to a script the user can see chosen.
    listBox1_->CellClick = [this](int row, int, int, int) {
        showScript(row);
        return false;
    };
    listBox1_->Change = [this] {
        // A selection of -1 is ignored. Skipping the script already shown avoids building the
        // panel a second time when a click has just done so.
        if (listBox1_->ListIndex() >= 0 &&
            listBox1_->Cell(listBox1_->ListIndex(), ScriptListBox::FileName) != panel_->FileName())
            showScript(listBox1_->ListIndex());
    };
    Open = [this] {
        Event_Open();
    };
    // Runs while the window still has bounds to store; it returns false because it is not here to
    // stop the close.
    CancelClose = [this](bool) {
        if (myglobal::Pref) {
            myglobal::Pref->ScriptWindowLeft = Left();
            myglobal::Pref->ScriptWindowTop = Top();
            myglobal::Pref->ScriptWindowWidth = Width();
            myglobal::Pref->ScriptWindowHeight = Height();
        }
        return false;
    };
}

// Defined here because the header only forward-declares the control types, and unique_ptr needs
// the complete types to delete them.
ScriptWindow::~ScriptWindow() = default;

// For this and the next three accessors, i runs from 0 to 4, the members created in the
// constructor.
rt::PopupMenu& ScriptWindow::PopupMenuOption(int i) const {
    return (*popups_)(i);
}
rt::StaticText& ScriptWindow::StaticTextOption(int i) const {
    return (*labels_)(i);
}
rt::TextField& ScriptWindow::EditFieldOption(int i) const {
    return (*fields_)(i);
}
rt::CheckBox& ScriptWindow::CheckBoxOption(int i) const {
    return (*boxes_)(i);
}

void ScriptWindow::Event_Open() {
    // Read before a row can be chosen, since showScript fills the panel from this copy.
    p_URLTranslationOption = ScriptOptionStore::Read(services_.SettingsFolder());
    MP_ScriptReadURLTranslation();
    const prefa* pref = myglobal::Pref;
    // Without Pref the three switches start off. Should setting one raise its Action, MP_Settei1
    // still returns early.
    checkBox2_->SetValue(pref && pref->URLTranslation == 1);
    checkBox1_->SetValue(pref && pref->URLTranslationTiming == 1);
    checkBox3_->SetValue(pref && pref->Debug == 1);
    // The switch's rule also when loading left it as laid out (no Action).
    CheckBox2_Action();
    // Set last: if it were already true, loading checkBox2 could write checkBox1, not yet loaded,
    // to Pref as 0 before its stored value is read.
    p_OpenCheck = true;
}

// Refilling leaves no row selected, yet the help text and the option panel keep the script they
// showed, and changes are still recorded under it.
void ScriptWindow::MP_ScriptReadURLTranslation() {
    ScriptListBox::Fill(*listBox1_, ScriptList::Read(services_.ScriptFolder()));
}

// Any switch event writes all three values, as 1 or 0, so each control must already hold its
// proper state.
void ScriptWindow::MP_Settei1() {
    if (!p_OpenCheck || !myglobal::Pref)
        return;
    myglobal::Pref->URLTranslation = checkBox2_->Value() ? 1 : 0;
    myglobal::Pref->URLTranslationTiming = checkBox1_->Value() ? 1 : 0;
    myglobal::Pref->Debug = checkBox3_->Value() ? 1 : 0;
}

void ScriptWindow::CheckBox2_Action() {
    const bool on = checkBox2_->Value();
    // The use switch itself is not among these, or it could not be turned on again.
    for (rt::Control* c :
         std::initializer_list<rt::Control*>{checkBox1_.get(), checkBox3_.get(), listBox1_.get(),
                                             pushButton1_.get(), placard1_.get()})
        c->SetEnabled(on);
    // The switch has this handler in place of the plain one the other two use, so its value is
    // stored from here.
    MP_Settei1();
}

// Serves clicks and key selection alike; a row outside the list leaves the panel as it is.
void ScriptWindow::showScript(int row) {
    if (row < 0 || row >= listBox1_->ListCount())
        return;
    staticText1_->SetText(listBox1_->Cell(row, ScriptListBox::Help));
    // The values passed include edits made earlier in this window, because optionChanged records
    // into the same dictionary. Coming back to a script therefore shows what the user last set
    // here.
    panel_->Build(listBox1_->Cell(row, ScriptListBox::Declaration),
                  listBox1_->Cell(row, ScriptListBox::FileName), p_URLTranslationOption);
}

// Handles one change at a time: records the panel, works out which keys this change altered,
// merges them into the file and then has the application reload.
void ScriptWindow::optionChanged() {
    // The user's changes are remembered for the window's life: a member set
    // back to the value it was built with is still a change of the file's
    // value, which merely filling in would leave as it was.
    const rt::Dictionary before = p_URLTranslationChanges;
    rt::Dictionary kept;
    // Updates both member dictionaries in place, which is why the copy above has to be taken
    // first.
    panel_->Record(p_URLTranslationOption, p_URLTranslationChanges, kept);
    // Only what this change altered replaces the file's values: a value the
    // user set here earlier may have been changed since by another window or
    // by the preferences' OK, and writing it again would undo that. The
    // panel's other values only fill in keys the file lacks.
    rt::Dictionary altered;
    // If an earlier change left A at 1 and this one sets B to 2, the copy holds only A, the
    // changes hold both, and only B is altered. A key set again to a new value counts as altered
    // too.
    for (std::int64_t i = 0; i < p_URLTranslationChanges.Count(); ++i) {
        const std::string& key = p_URLTranslationChanges.Key(i);
        const std::string& value = p_URLTranslationChanges.Item(i);
        if (!before.HasKey(key) || before.Value(key) != value)
            altered[key] = value;
    }
    ScriptOptionStore::Merge(services_.SettingsFolder(), altered, kept);
    // Options come before scripts, so that the scripts are not rebuilt while the application still
    // holds the old values. Calling an empty std::function would throw, hence the tests.
    if (services_.ReloadOptions)
        services_.ReloadOptions();
    if (services_.ReloadScripts)
        services_.ReloadScripts();
}
