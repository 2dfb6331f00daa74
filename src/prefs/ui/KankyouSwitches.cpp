// The small behaviours of the preferences window that act at once: switches
// and the controls they enable, the registration-target pair, the edit menu
// of the text fields, typing limits, the two path choices and the presets.
#include "common/ui/MG_EditMenu.h"
#include "prefs/PrefsMap.h"
#include "prefs/PrefsServices.h"
#include "prefs/ui/Kankyou.h"
#include "prefs/ui/KankyouLayout.h"
#include "runtime/FolderItem.h"
#include "runtime/StandardFolders.h"
#include "runtime/Text.h"
#include "runtime/ui/Dialogs.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/RadioButton.h"

#include <initializer_list>

using prefs::PrefsMap;

namespace {

// Each switch enables its dependents exactly while it is ticked. A disabled
// dependent keeps its value, and OK stores it.
struct Dependents {
    const char* control;
    std::initializer_list<const char*> dependents;
};
const Dependents kSwitches[] = {
    {"CheckBox63", {"PopupMenu19"}},
    {"CheckBox64", {"PopupMenu20"}},
    {"CheckBox6", {"PopupMenu23"}},
    {"CheckBox7", {"PopupMenu8"}},
    {"CheckBox45", {"GroupBox40"}},
    {"CheckBox60", {"CheckBox61"}},
    {"CheckBox40", {"PopupMenu2"}},
    {"CheckBox55", {"CheckBox17"}},
    {"CheckBox65", {"CheckBox74", "CheckBox75", "ListBox2", "PushButton15", "Placard1"}},
    {"CheckBox78", {"PushButton16", "StaticText28"}},
    {"CheckBox25", {"RadioButton10", "RadioButton11"}},
};

// The text fields with the window's edit menu.
const char* const kEditMenuFields[] = {
    "allEditfield9", "allEditfield10", "allEditfield6", "EditField3",    "allEditfield5",
    "EditField2",    "allEditfield8",  "EditField4",    "allEditfield4", "allEditfield2",
    "allEditfield3", "EditField6",     "EditField7",    "allEditfield7",
};

// A key that types text (not Return, Tab, Backspace, the arrows...).
bool typesText(const std::string& key) {
    return !key.empty() &&
           !(key.size() == 1 && (static_cast<unsigned char>(key[0]) < 0x20 || key[0] == 0x7f));
}

} // namespace

void Kankyou::wireSwitches() {
    for (const Dependents& d : kSwitches) {
        auto& box = Get<rt::CheckBox>(d.control);
        const std::vector<const char*> dependents(d.dependents);
        box.Action = [this, &box, dependents] {
            for (const char* name : dependents)
                FindControl(name)->SetEnabled(box.Value());
        };
    }
    // The two registration targets act as one choice: exactly one is ticked.
    auto& single = Get<rt::CheckBox>("CheckBox13");
    auto& multi = Get<rt::CheckBox>("CheckBox14");
    single.Action = [&single, &multi] {
        multi.SetValue(!single.Value());
    };
    multi.Action = [&single, &multi] {
        single.SetValue(!multi.Value());
    };
}

void Kankyou::followSwitches() {
    for (const Dependents& d : kSwitches) {
        const bool on = Get<rt::CheckBox>(d.control).Value();
        for (const char* name : d.dependents)
            FindControl(name)->SetEnabled(on);
    }
    const bool userList = Get<rt::RadioButton>("RadioButton7").Value();
    for (const char* name : {"PopupMenu5", "EditField7", "PushButton5", "PushButton7"})
        FindControl(name)->SetEnabled(userList);
    // "Server" is on in the layout already: loading it raised no handler, so
    // the label would keep its laid-out caption.
    refreshRefererLabel();
}

void Kankyou::wireEditMenus() {
    for (const char* name : kEditMenuFields) {
        auto& field = Get<rt::TextField>(name);
        field.MouseDown = [this, &field](int, int) {
            return myglobal::MG_EditMenu(field, EditCMenu1);
        };
    }
    // The layout's typing limits bind the user's typing only: a stored value
    // longer than the limit is still shown whole.
    for (const prefs_ui::ControlSpec& s : prefs_ui::KankyouControls()) {
        if (s.kind != prefs_ui::Kind::Edit || s.extra <= 0)
            continue;
        auto& field = Get<rt::TextField>(s.name);
        const int limit = s.extra;
        field.KeyDown = [&field, limit](const std::string& key) {
            if (!typesText(key))
                return false;
            const std::int64_t kept = rt::Len(field.Text()) - rt::Len(field.SelText());
            return kept + rt::Len(key) > limit;
        };
    }
}

void Kankyou::wirePaths() {
    Get<rt::PushButton>("PushButton14").Action = [this] {
        rt::Dialogs::OpenFileRequest request;
        request.types = {{"All", {}}};
        request.parent = content();
        const std::optional<std::string> path = rt::Dialogs::Current().ChooseOpenFile(request);
        if (!path)
            return;
        p_AppLaunchPath = *path;
        Get<rt::StaticText>("StaticText23").SetText(rt::FolderItem(*path).Name());
    };
    Get<rt::PushButton>("PushButton16").Action = [this] {
        rt::Dialogs::FolderRequest request;
        request.title = "ダウンロード履歴保存場所選択";
        request.prompt = "保存したいフォルダを選択してください";
        request.actionCaption = "選択する";
        request.initialDirectory = rt::SpecialFolder::Documents().Path().string();
        const std::optional<std::string> path = rt::Dialogs::Current().ChooseFolder(request);
        if (!path)
            return;
        p_LogFolder = *path;
        Get<rt::StaticText>("StaticText28").SetText(PrefsMap::kPlace + *path);
    };
}

void Kankyou::wirePresets() {
    auto& presets = Get<rt::PopupMenu>("PopupMenu1");
    presets.Open = [&presets] {
        presets.DeleteAllRows();
        presets.AddRows(PrefsMap::UserAgentPresets());
    };
    // The rows act as commands: a choice fills the field and the menu goes
    // back to no row, so that the same preset can be chosen again.
    presets.Change = [this, &presets] {
        if (presets.ListIndex() < 0)
            return;
        Get<rt::TextField>("allEditfield7").SetText(presets.Text());
        presets.SetListIndex(-1);
    };
    Get<rt::PushButton>("PushButton11").Action = [this] {
        services().ShowHeaderEditor();
    };
}
