#pragma once
#include <string>
#include <vector>

// Which menu items the single-download window enables before a menu opens or
// a shortcut runs. The window only ever enables; what it leaves alone keeps
// the state the menu bar and the application give it.
class MenuEnabling {
public:
    // Which entry of the program's window list (front first) is the front
    // document window: a drop palette floats first in the list while one is
    // open, so then the second entry. With both palettes open that entry is
    // the other palette, and no download window counts as the front window.
    static int FrontWindowIndex(bool dropPalette0Open, bool dropPalette1Open);

    struct State {
        bool front = false;     // this window is the front document window
        int rows = 0;           // rows of the queue list
        bool listFocus = false; // the queue list holds the keyboard focus
        int selCount = 0;       // selected rows
        std::string listText;   // URL cell of the (first) selected row
    };
    // The items to enable, in a fixed order.
    static std::vector<std::string> ItemsToEnable(const State& s);
};
