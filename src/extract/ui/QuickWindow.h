#pragma once
#include "common/ui/EditCMenu.h"
#include "common/ui/allEditfield.h"
#include "extract/FilterModule.h"
#include "extract/ui/OptionBinder.h"
#include "runtime/Timer.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/GroupBox.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/RadioButton.h"
#include "runtime/ui/TabPanel.h"
#include "runtime/ui/Window.h"

#include <memory>
#include <string>
#include <vector>

// The URL extractor's quick settings drawer (220 x 420): the tab "抽出設定"
// holds the link-extraction options (the controls and settings of the web
// import dialog), the tabs "抽出フィルタ" and "追跡フィルタ" each edit one
// filter set, loaded from a saved set chosen in the tab's preset popup and
// changed on the spot. The extractor window builds the quick filter sets
// "ListUp" and "Link" from those two tabs (Panels()) whenever it starts a
// job. A new drawer is made for each opening and loads everything from Pref
// and "FilterPref".
//
// Its list of saved sets is the snapshot of "FilterPref" read when it
// opened; MP_FilterListSave writes it back only over that same snapshot,
// never over what the preferences window has saved since.
class QuickWindow : public rt::Window {
public:
    QuickWindow();
    ~QuickWindow() override;

    template <typename C = rt::Control> C& Get(const std::string& name) const {
        return static_cast<C&>(*FindControl(name));
    }
    rt::TabPanel& TabPanel1() const { return Get<rt::TabPanel>("TabPanel1"); }
    rt::CheckBox& CheckBox(int n) const {
        return Get<rt::CheckBox>("CheckBox" + std::to_string(n));
    }
    rt::PopupMenu& PopupMenu(int n) const {
        return Get<rt::PopupMenu>("PopupMenu" + std::to_string(n));
    }
    rt::RadioButton& RadioButton(int n) const {
        return Get<rt::RadioButton>("RadioButton" + std::to_string(n));
    }
    allEditfield& allEditfield_(int n) const {
        return Get<allEditfield>("allEditfield" + std::to_string(n));
    }
    rt::GroupBox& GroupBox(int n) const {
        return Get<rt::GroupBox>("GroupBox" + std::to_string(n));
    }
    rt::Timer& OpenCheckTimer() { return openCheckTimer_; }

    // The two filter tabs as the quick filter builder reads them.
    FilterModule::QuickFilterDrawer Panels() const;

    bool p_OpenCheck = false;
    std::vector<std::string> p_FilterSet;

    void Event_Open();
    void Event_Moved();
    void MP_Set();
    void MP_PrefSet();
    void MP_FilterListRead();
    // Writes p_FilterSet to "FilterPref", unless the file has changed since
    // MP_FilterListRead read it or cannot be read: nothing is said then.
    void MP_FilterListSave();
    void MP_FilterPopupMenu();
    void MP_FilterSet1(int index);
    void MP_FilterSet2(int index);

private:
    void build();
    void wire();
    void switchChanged(bool link, bool on);
    void loadSet(int index, bool follow);

    std::vector<std::unique_ptr<rt::Control>> controls_;
    EditCMenu editMenu_;
    rt::Timer openCheckTimer_;
    // "FilterPref" as MP_FilterListRead found it.
    std::vector<std::string> presetsRead_;
    bool presetsUnreadable_ = false;
    OptionBinder options_;
    bool shown_ = false;
};
