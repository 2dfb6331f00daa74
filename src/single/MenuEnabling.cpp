/*
 * Collects the names of the menu items to enable, narrowing by state: none unless the window is in
 * front, then paste, then list commands that need rows and list focus.
 */
#include "single/MenuEnabling.h"

std::vector<std::string> MenuEnabling::ItemsToEnable(const State& s) {
    std::vector<std::string> out;
    if (!s.front)
        return out;
    out.push_back("EditPaste");
    if (s.rows > 0 && s.listFocus) {
        for (const char* name : {"menu_All", "menu_del", "menu_URLListExport", "menu_SelDel"})
            out.push_back(name);
        if (s.selCount > 0)
            out.push_back("menu_ItemInfo");
        // Copying depends on the list's text, not on the selection count.
        if (!s.listText.empty()) {
            out.push_back("EditCopy");
            out.push_back("menu_urlcopy");
        }
    }
    return out;
}
