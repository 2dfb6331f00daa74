#pragma once
#include <string>
#include <vector>

// Which menu items a multi-download window enables at a menu update, from the
// state of its queue list. The rule only enables: an item it leaves out keeps
// whatever state the menu bar gives it.
namespace multi {

struct MenuState {
    // The menu bar's commands go to this window (rt::MenuWindow).
    bool menuWindow = false;
    int rows = 0;
    bool listFocus = false;
    int selectedRows = 0;
    // The list's current text: column 0 of its first selected row.
    std::string currentText;
};

// The names of the items to enable, in the order the rule enables them.
std::vector<std::string> EnabledMenuItems(const MenuState& state);

} // namespace multi
