#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The visible controls of the multi-download window as data: one row per
// control object (a member of a control array is one row with its index), in
// the order the window creates them. The window's builder reads the rows and
// makes the controls; nothing else places them. The non-visual controls
// (sockets, shells, threads, timers, menus) have no place and are made by the
// window itself.
namespace multi {

enum class Kind {
    PushButton,
    BevelButton,
    PopupMenu,
    CheckBox,
    Label,
    GroupBox,
    Separator,
    ProgressBar,
    ProgressWheel,
    PagePanel,
    SelListBox,
    Listbox,
    EditField, // allEditfield
    DisclosureTriangle,
};

// Where a control lies: on the window itself (the bar above the pages) or on
// a panel of PagePanel1.
enum Page : int { OnWindow = -1, ListPage = 0, ProgressPage = 1, SettingsPage = 2 };

// The window edges whose distance the control keeps on resizing.
enum Lock : unsigned { LockNone = 0, LockLeft = 1, LockTop = 2, LockRight = 4, LockBottom = 8 };

enum Flag : unsigned {
    Hidden = 1u << 0,
    Disabled = 1u << 1,
    Ticked = 1u << 2, // check box ticked; toggle bevel button pressed
    Toggle = 1u << 3, // bevel button that stays down
    DefaultButton = 1u << 4,
    AlignRight = 1u << 5,
    Multiline = 1u << 6,
    MenuButton = 1u << 7,  // bevel button whose click opens its menu
    Heading = 1u << 8,     // list with a heading row
    MultiSelect = 1u << 9, // list selecting several rows
    DragRows = 1u << 10,   // list rows drag out and reorder
};

struct ControlSpec {
    std::string name;
    int index = -1; // member index in a control array, -1 for a single control
    Kind kind = Kind::Label;
    int page = OnWindow;
    // The control it lies in (a group box, or CheckBox42 for PushButton7);
    // empty: the page, or the window.
    std::string parent;
    int left = 0, top = 0, width = 0, height = 0;
    unsigned locks = LockNone;
    // Caption or text at creation.
    std::string text;
    std::string help;
    // Text size in the class library's points; 0 is the platform's default.
    double textSize = 10;
    std::string font = "Osaka";
    unsigned flags = 0;
    // Most characters a text field takes; 0 is no limit.
    int limitText = 0;
    // A picture of the application ("back2.pct") shown on a bevel button.
    std::string picture;
    // Popup rows, and the row chosen at creation.
    std::vector<std::string> rows;
    int listIndex = -1;
    // Lists: column count and widths.
    int columns = 1;
    std::string columnWidths;

    bool has(Flag f) const { return (flags & f) != 0; }
};

// Every visible control of DownloadWindowM, in creation order.
const std::vector<ControlSpec>& DownloadWindowMControls();

// The window's frame at construction.
struct FrameSpec {
    int width = 680, height = 271;
    int minWidth = 455, minHeight = 173;
    int maxWidth = 32000, maxHeight = 32000;
};

} // namespace multi
