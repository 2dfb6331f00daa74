/*
 * Adds item names in stages: EditPaste needs only the menu window, the list items also need rows
 * and list focus, and the copy items a non-empty current text.
 */
#include "multi/MultiMenuRule.h"

namespace multi {

std::vector<std::string> EnabledMenuItems(const MenuState& s) {
    if (!s.menuWindow)
        return {};
    std::vector<std::string> items{"EditPaste"};
    if (s.rows > 0 && s.listFocus) {
        items.insert(items.end(), {"menu_del", "menu_URLListExport", "menu_All"});
        if (s.selectedRows > 0)
            items.insert(items.end(), {"menu_ItemInfo", "menu_SelDel"});
        if (!s.currentText.empty())
            items.insert(items.end(), {"EditCopy", "menu_urlcopy"});
    }
    return items;
}

} // namespace multi
