// The menu items DownloadWindowM answers, and when it enables them.
#include "multi/ui/DownloadWindowM.h"

#include "multi/MultiMenuRule.h"
#include "runtime/Text.h"
#include "runtime/ui/MenuBar.h"
#include "runtime/ui/Window.h"

// Fills the name-to-method table and installs the function that searches it. That function
// captures this, so it must not be called once the window is gone.
void DownloadWindowM::AddMenuHandlers() {
    menuHandlers_ = {
        {"EditPaste", &DownloadWindowM::_EditPaste_Action},
        {"menu_URLlistExport", &DownloadWindowM::_menu_URLlistExport_Action},
        {"menu_SelDel", &DownloadWindowM::_menu_SelDel_Action},
        {"menu_All", &DownloadWindowM::_menu_All_Action},
        {"menu_del", &DownloadWindowM::_menu_del_Action},
        {"menu_urlcopy", &DownloadWindowM::_menu_urlcopy_Action},
        {"EditCopy", &DownloadWindowM::_EditCopy_Action},
        {"menu_CRCListRead", &DownloadWindowM::_menu_CRCListRead_Action},
        {"menu_ItemInfo", &DownloadWindowM::_menu_ItemInfo_Action},
    };
    // Names match whatever their case, and the first match ends the search. The handler's own bool
    // is passed on unchanged; a name not in the table gives false.
    MenuHandler = [this](const std::string& name) {
        for (const auto& [item, handler] : menuHandlers_)
            if (rt::EqualsCI(name, item))
                return (this->*handler)();
        return false;
    };
}

// Gathers the list's state, then enables the items the rule names for it. Nothing here disables an
// item, so one that is already enabled stays enabled.
void DownloadWindowM::Event_EnableMenuItems() {
    multi::MenuState state;
    state.menuWindow = rt::MenuWindow() == this;
    SelListBox& list = ListBox1();
    state.rows = list.ListCount();
    state.listFocus = list.ForcusCheck;
    state.selectedRows = list.SelCount();
    state.currentText = list.Text();
    rt::MenuBar* bar = rt::MenuBar::Current();
    if (!bar)
        return;
    // A name the current bar does not hold is skipped.
    for (const std::string& name : multi::EnabledMenuItems(state))
        if (rt::MenuItem* item = bar->Item(name))
            item->SetEnabled(true);
}
