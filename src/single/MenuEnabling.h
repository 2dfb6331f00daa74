#pragma once
#include <string>
#include <vector>

// Which menu items the single-download window enables before a menu opens or
// a shortcut runs. The window only ever enables; what it leaves alone keeps
// the state the menu bar and the application give it.
class MenuEnabling {
public:
    struct State {
        bool front = false;     // the menu bar's commands go to this window
        int rows = 0;           // rows of the queue list
        bool listFocus = false; // the queue list holds the keyboard focus
        int selCount = 0;       // selected rows
        std::string listText;   // URL cell of the (first) selected row
    };
    // The items to enable, in a fixed order.
    static std::vector<std::string> ItemsToEnable(const State& s);
};
