// The page "スクリプト2": the URL translation scripts of the script folder,
// the reload button, and the option panel of the clicked script, whose
// changes wait for OK (the option values of the script window, in contrast,
// take effect at once).
#include "prefs/PrefsServices.h"
#include "prefs/ui/Kankyou.h"
#include "runtime/ui/Listbox.h"
#include "runtime/ui/Placard.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/TabPanel.h"
#include "scripts/ScriptList.h"
#include "scripts/ScriptOptionStore.h"
#include "scripts/ui/ScriptListBox.h"
#include "scripts/ui/ScriptOptionPanel.h"

namespace {

constexpr int kScriptPage = 7; // "スクリプト2", counted from 0

} // namespace

void Kankyou::wireScripts() {
    auto& list = Get<rt::Listbox>("ListBox2");
    ScriptListBox::Setup(list);
    optionPanel_ =
        std::make_unique<ScriptOptionPanel>(PopupMenuOption, StaticTextOption, EditFieldOption,
                                            CheckBoxOption, Get<rt::Placard>("Placard1"));
    optionPanel_->Changed = [this] {
        optionPanel_->Record(p_URLTranslationOption, p_URLTranslationChanges, p_URLTranslationKept);
    };
    list.CellClick = [this](int row, int, int, int) {
        showScript(row);
        return false;
    };
    // A selection changed by keys shows its script too: the panel then
    // always belongs to the script the list shows chosen.
    list.Change = [this, &list] {
        const int row = list.ListIndex();
        if (row >= 0 && list.Cell(row, ScriptListBox::FileName) != optionPanel_->FileName())
            showScript(row);
    };
    Get<rt::PushButton>("PushButton15").Action = [this] {
        services().TranslationScriptsReload();
        MP_ScriptReadURLTranslation();
    };
    // The option controls lie on the window, over the page: they go out of
    // sight with it.
    TabPanel1().Change = [this] {
        optionPanel_->SetShown(TabPanel1().Value() == kScriptPage);
    };
    optionPanel_->SetShown(TabPanel1().Value() == kScriptPage);
}

void Kankyou::MP_ScriptReadURLTranslation() {
    ScriptListBox::Fill(Get<rt::Listbox>("ListBox2"), ScriptList::Read(services().ScriptFolder()));
}

void Kankyou::showScript(int row) {
    auto& list = Get<rt::Listbox>("ListBox2");
    if (row < 0 || row >= list.ListCount())
        return;
    Get<rt::StaticText>("StaticText27").SetText(list.Cell(row, ScriptListBox::Help));
    optionPanel_->Build(list.Cell(row, ScriptListBox::Declaration),
                        list.Cell(row, ScriptListBox::FileName), p_URLTranslationOption);
}

void Kankyou::loadScriptPage() {
    MP_ScriptReadURLTranslation();
    p_URLTranslationOption = ScriptOptionStore::Read(services().Folder().Folder);
    p_URLTranslationChanges = rt::Dictionary();
    p_URLTranslationKept = rt::Dictionary();
}
