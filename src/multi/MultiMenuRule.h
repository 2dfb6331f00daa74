#pragma once
#include <string>
#include <vector>

// Which menu items a multi-download window enables at a menu update, from the
// state of its queue list. The rule only enables: an item it leaves out keeps
// whatever state the menu bar gives it.
namespace multi {

struct MenuState {
    // Either drop palette is open (it stands in front, so the window directly
    // behind it is the one the menu acts on).
    bool dropPaletteOpen = false;
    // The window's place in the front-to-back order, 0 the frontmost; -1 when
    // it is not in the order.
    int frontPosition = -1;
    int rows = 0;
    bool listFocus = false;
    int selectedRows = 0;
    // The list's current text: column 0 of its first selected row.
    std::string currentText;
};

// The names of the items to enable, in the order the rule enables them.
std::vector<std::string> EnabledMenuItems(const MenuState& state);

} // namespace multi
