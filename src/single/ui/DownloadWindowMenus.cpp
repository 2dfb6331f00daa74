// The single-download window's side of the menu bar: the items it answers,
// what it enables while it is the front window, and the interface texts it
// puts on its controls when it opens.

#include "single/ui/DownloadWindow.h"

#include "common/ui/SelListBox.h"
#include "runtime/Text.h"
#include "runtime/ui/BevelButton.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/Control.h"
#include "runtime/ui/MenuBar.h"
#include "runtime/ui/MenuItem.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/StaticText.h"
#include "single/DownloadWindowTexts.h"
#include "single/MenuEnabling.h"

// Fills menuHandlers_, the table handleMenu searches; until this has run, handleMenu finds no
// entry and returns false for any name. A new menu command needs a row here as well as its method.
void DownloadWindow::AddMenuHandlers() {
    using H = bool (DownloadWindow::*)();
    const std::pair<const char*, H> handlers[] = {
        {"EditPaste", &DownloadWindow::_EditPaste_Action},
        {"menu_URLListExport", &DownloadWindow::_menu_URLListExport_Action},
        {"menu_SelDel", &DownloadWindow::_menu_SelDel_Action},
        {"menu_del", &DownloadWindow::_menu_del_Action},
        {"menu_All", &DownloadWindow::_menu_All_Action},
        {"menu_urlcopy", &DownloadWindow::_menu_urlcopy_Action},
        {"EditCopy", &DownloadWindow::_EditCopy_Action},
        {"menu_CRCListRead", &DownloadWindow::_menu_CRCListRead_Action},
        {"menu_ItemInfo", &DownloadWindow::_menu_ItemInfo_Action},
    };
    for (const auto& [name, handler] : handlers)
        menuHandlers_[name] = handler;
}

// Passes on the handler's own result, so false means either that no entry matches or that the
// handler itself returned false.
bool DownloadWindow::handleMenu(const std::string& name) {
    // Walks the entries instead of looking the key up, so that case does not matter: "editcopy"
    // still reaches _EditCopy_Action.
    for (const auto& [item, handler] : menuHandlers_)
        if (rt::EqualsCI(item, name))
            return (this->*handler)();
    return false;
}

// Gathers the window and list state, lets MenuEnabling choose the names, then enables those items.
// Nothing is disabled here: an item that is not chosen keeps the state it had.
void DownloadWindow::Event_EnableMenuItems() {
    MenuEnabling::State s;
    s.front = rt::MenuWindow() == this;
    SelListBox& list = ListBox1();
    s.rows = list.ListCount();
    s.listFocus = list.ForcusCheck;
    s.selCount = list.SelCount();
    s.listText = list.Text();
    rt::MenuBar* bar = rt::MenuBar::Current();
    if (!bar)
        return;
    // A chosen name that the current bar does not carry is skipped.
    for (const std::string& name : MenuEnabling::ItemsToEnable(s))
        if (rt::MenuItem* item = bar->Item(name))
            item->SetEnabled(true);
}

// Event_Open runs this first. A row sets either a help tag, which works on any control, or a
// visible text, whose setter depends on the control's class.
void DownloadWindow::MP_WindowText() {
    for (const DownloadWindowTexts::Row& row : DownloadWindowTexts::Rows()) {
        rt::Control* c = FindControl(row.control);
        const std::string text = row.text();
        if (row.property == DownloadWindowTexts::HelpTag) {
            // From here the casts find the class that has the setter; a control of none of these
            // four classes keeps its text.
            c->SetHelpTag(text);
        } else if (auto* b = dynamic_cast<rt::PushButton*>(c)) {
            b->SetCaption(text);
        } else if (auto* l = dynamic_cast<rt::StaticText*>(c)) {
            l->SetText(text);
        } else if (auto* bb = dynamic_cast<rt::BevelButton*>(c)) {
            bb->SetCaption(text);
        } else if (auto* cb = dynamic_cast<rt::CheckBox*>(c)) {
            cb->SetCaption(text);
        }
    }
}
