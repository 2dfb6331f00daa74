#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace rt {

class Container;
class Control;
class Window;

// The kinds of control a window's control table names. Edit, Area and a
// window's own classes are made by the window's hook (ControlTableHooks::make);
// the builder then dresses them as the runtime class they derive from.
enum class ControlKind {
    Panel,    // PagePanel; extra: its page count
    Tab,      // TabPanel; text: the tab captions, one a line
    Group,    // GroupBox
    Placard,  // Placard
    Label,    // StaticText
    Check,    // CheckBox
    Radio,    // RadioButton
    Push,     // PushButton
    Bevel,    // BevelButton
    Popup,    // PopupMenu; text: its rows, one a line
    Field,    // TextField
    Edit,     // a text field of the window's own class (TextField when no hook makes it)
    Area,     // TextArea
    List,     // Listbox; extra: its columns; text: its headings, one a line or TAB-separated
    Line,     // Separator
    Bar,      // ProgressBar from 0 to 100
    Wheel,    // ProgressWheel
    Canvas,   // Canvas
    Triangle, // DisclosureTriangle
};

// What a row asks beyond its kind, combined with `|`.
enum ControlFlag : unsigned {
    On = 1u << 0, // a check box ticked, a radio button on, a toggle pressed, a triangle open
    Disabled = 1u << 1,
    Hidden = 1u << 2,
    Multiline = 1u << 3, // a label that wraps
    AlignRight = 1u << 4,
    Password = 1u << 5, // a text field shown masked
    DefaultButton = 1u << 6,
    CancelButton = 1u << 7,
    Menu = 1u << 8,     // a bevel button whose click opens its menu
    Toggle = 1u << 9,   // a bevel button that stays down
    Heading = 1u << 10, // a list with a heading row (also when its text names headings)
    MultiSelect = 1u << 11,
    DragRows = 1u << 12, // list rows drag out and reorder
    AlignLeft = 1u << 13,
    AlignCentre = 1u << 14,
};

// The window edges whose distance a control keeps when the window is resized.
enum ControlLock : unsigned {
    LockToLeft = 1,
    LockToTop = 2,
    LockToRight = 4,
    LockToBottom = 8,
    LocksUnset = ~0u, // the control keeps the runtime's default (left and top)
};

// One control of a window's table. Coordinates are window content
// coordinates, also inside pages and group boxes.
struct ControlRow {
    const char* name;
    ControlKind kind;
    // "" the window (or, with `page`, a page of the last panel made); "P1",
    // "P2", ... a page of the last page or tab panel made; else the name of a
    // control made before (a group box, a placard).
    const char* parent;
    int left, top, width, height;
    // The caption or text; a tab panel's tabs, a popup's rows and a list's
    // headings one a line (nullptr: none).
    const char* text = nullptr;
    unsigned flags = 0;
    const char* font = nullptr; // nullptr: the table's default; "": left as made
    double size = 0;            // 0: the table's default
    int extra = 0;              // a list's columns; a page panel's pages; else the window's own
    const char* help = nullptr;
    unsigned locks = LocksUnset;
    int index = -1;                // the member's index in a control array
    int page = -1;                 // with parent "": a page of the last panel made
    const char* picture = nullptr; // a bevel button's picture (ProjectPictures::Dress)
    const char* widths = nullptr;  // a list's column widths
    int choice = 0;                // the popup row chosen when the popup has rows

    bool has(ControlFlag f) const { return (flags & f) != 0; }
    int columns() const { return extra > 0 ? extra : 1; }
};

// What a window adds to the builder: its default font and size, the controls
// of its own classes, and any last touch a control of its table needs.
struct ControlTableHooks {
    const char* font = nullptr; // nullptr or "": rows naming no font keep the runtime's
    double size = 0;            // 0: rows naming no size keep the runtime's
    // Makes the control of a row in `parent`, or returns nullptr to let the
    // builder make the runtime class of the row's kind.
    std::function<std::unique_ptr<Control>(const ControlRow&, Container& parent)> make;
    // Called with each control once the builder has named, placed and dressed it.
    std::function<void(std::size_t row, const ControlRow&, Control&)> finish;
};

// Makes every control of `rows` on `window` in order (later controls lie
// above earlier ones), each named and indexed by its row, and hands them over
// in creation order. A row naming a parent not made before it is a fault of
// the table (std::logic_error).
std::vector<std::unique_ptr<Control>> BuildControls(Window& window,
                                                    std::span<const ControlRow> rows,
                                                    const ControlTableHooks& hooks = {});

} // namespace rt
