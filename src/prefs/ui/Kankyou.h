#pragma once
#include "app/WindowPort.h"
#include "app/ui/PortWindow.h"
#include "common/ui/EditCMenu.h"
#include "runtime/Dictionary.h"
#include "runtime/Timer.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/ControlArray.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/StaticText.h"
#include "runtime/ui/TextField.h"
#include "settings/prefa.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace rt {
class TabPanel;
}

class ScriptOptionPanel;

namespace prefs {
class PrefsServices;
struct FormOp;
} // namespace prefs

// The preferences window: the settings of Pref on ten pages, edited on
// copies that reach Pref, the list files and the settings file only when OK
// is pressed (prefs::ConfirmPrefs); Cancel and the close box drop them.
//
// One window at most: Instance() returns it, creating and loading a new one
// (hidden) when none is open; a closed window is released and the next
// Instance() loads everything afresh. The controls come from the inventory
// table (KankyouControls.cpp) and are reached by name (Get); their handlers
// live in KankyouLists.cpp (the list editors) and KankyouSwitches.cpp
// (dependents, edit menus, path choices, presets).
class Kankyou : public app::PortWindow<app::WindowPort> {
public:
    // The accessor: the open window, or a new one, loaded and hidden.
    static Kankyou& Instance();
    // The open window, or nullptr.
    static Kankyou* Existing();
    // What the window uses outside itself; nullptr puts the program's own
    // back. Set it while no window is open.
    static void SetServices(prefs::PrefsServices* services);

    ~Kankyou() override;

    // The control of that name (and index, for a control array member),
    // typed; throws when there is none of that class.
    template <typename T> T& Get(const std::string& name) const {
        if (auto* c = dynamic_cast<T*>(FindControl(name)))
            return *c;
        throw std::logic_error("no such control: " + name);
    }
    rt::TabPanel& TabPanel1() const;

    // Rebuilds the header-set popup and chooses the stored set; the custom
    // header editor calls it when it closes.
    void MP_CustomHeaderSetup();
    // Rebuilds the header-set popup after the editor changed the sets,
    // keeping the set the popup shows chosen: `renumber` maps its old row to
    // the new one (a row past the sets chooses the built-in set).
    void MP_CustomHeaderFollow(const std::function<int(int)>& renumber);

    // The filter page (KankyouFilters.cpp). MP_FilterSet shows set n of
    // p_FilterSet (nothing for an index outside the list); MP_FilterPopupMenu
    // refills the four set popups, choosing no row; MP_FilterListSave writes
    // "FilterPref" from `sets` and says whether it could.
    void MP_FilterSet(int n);
    void MP_FilterPopupMenu();
    bool MP_FilterListSave(const std::vector<std::string>& sets);

    // The script page (KankyouScripts.cpp): refills the list of the URL
    // translation scripts from the script folder, choosing no row.
    void MP_ScriptReadURLTranslation();

    // Working copies.
    std::string p_DLFolder;
    std::string p_AppLaunchPath;
    std::string p_LogFolder;
    std::vector<std::string> p_FilterSet;
    std::vector<std::string> p_CustomHeader;
    rt::Dictionary p_URLTranslationOption;
    // The option values the user changed since the opening, and the other
    // values of the panels shown: OK merges them into the option file as it
    // is then (ScriptOptionStore), the first replacing, the second filling in.
    rt::Dictionary p_URLTranslationChanges;
    rt::Dictionary p_URLTranslationKept;

    // True from the start of the opening until OpenCheckTimer fires once,
    // 500 ms after the opening has loaded the controls.
    bool p_OpenCheck = false;
    rt::Timer OpenCheckTimer;

    EditCMenu EditCMenu1;
    // The script option panel's controls, parked outside the window.
    rt::ControlArray<rt::PopupMenu> PopupMenuOption;
    rt::ControlArray<rt::StaticText> StaticTextOption;
    rt::ControlArray<rt::TextField> EditFieldOption;
    rt::ControlArray<rt::CheckBox> CheckBoxOption;

    // What the password column shows: a fixed run of bullets, which tells
    // nothing of the password's length. The password itself is the cell's tag.
    static constexpr const char* kPasswordMask = "••••••••";
    // A saved password the keyring did not give when the program started.
    static constexpr const char* kPasswordUnknown = "（読み出せません）";

    static constexpr int kWidth = 607;
    static constexpr int kHeight = 465;

private:
    Kankyou();

    prefs::PrefsServices& services() const;
    void Event_Open();
    void apply(const prefs::FormOp& op);
    void PushButton1_Action();
    void PushButton2_Action();
    void makeOptionArrays();

    // KankyouLists.cpp
    void wireFolders();
    void wireProxies();
    void wireReferers();
    void wireAuthorization();
    // KankyouSwitches.cpp
    void wireSwitches();
    void wireEditMenus();
    void wirePaths();
    void wirePresets();
    // KankyouFilters.cpp
    void wireFilters();
    std::string filterRecordFromPage() const;
    bool saveFilterSets(const std::vector<std::string>& sets);
    void PushButton10_Action();
    void PushButton13_Action();
    void PushButton12_Action();
    // KankyouScripts.cpp
    void wireScripts();
    void showScript(int row);
    void loadScriptPage();
    // Every dependent takes the state of its switch (also when loading left
    // the switch as laid out, so that no handler ran).
    void followSwitches();
    void refreshRefererLabel();

    // The list files this window could not read when it opened: it shows
    // them empty and writes none of them. When `name` is one, says so to the
    // user who tried to change it, and returns true.
    bool listUnread(const char* name);
    std::vector<std::string> unreadLists_;

    std::vector<std::unique_ptr<rt::Control>> controls_;
    std::unique_ptr<ScriptOptionPanel> optionPanel_;
    // The URL translation switches of page 8 as the opening left them.
    struct TranslationSwitch {
        const char* box;
        std::int32_t prefa::*setting;
        bool opened;
    };
    TranslationSwitch translationSwitches_[3] = {
        {"CheckBox65", &prefa::URLTranslation, false},
        {"CheckBox74", &prefa::URLTranslationTiming, false},
        {"CheckBox75", &prefa::Debug, false}};
    bool opening_ = false;
    friend class KankyouForm;
};
