#pragma once
#include <memory>
#include <span>
#include <vector>

namespace rt {
class Control;
class Window;
} // namespace rt

namespace prefs_ui {

// The control inventory of the preferences window as data: one row per
// control in creation order, read by BuildControls.
enum class Kind { Tab, Group, Check, Radio, Push, Popup, Label, Field, Edit, List, Line, Placard };

enum Flag : unsigned {
    On = 1, // a check box ticked, a radio button on
    Disabled = 2,
    Hidden = 4,
    Multiline = 8, // a label
    AlignRight = 16,
    Password = 32, // a text field shown masked
    DefaultButton = 64,
    CancelButton = 128,
};

struct ControlSpec {
    const char* name;
    Kind kind;
    // "" the window, "P1" to "P10" a page of TabPanel1, else the name of the
    // group box or placard it lies in.
    const char* parent;
    int left, top, width, height;
    // The caption or text; a popup's rows and a list's headings separated
    // by "\n" (nullptr: none).
    const char* text = nullptr;
    unsigned flags = 0;
    const char* font = nullptr; // "Osaka" when nullptr
    double size = 0;            // 10 when 0
    int extra = 0;              // a text field's typing limit; a list's columns
    const char* help = nullptr;
};

std::span<const ControlSpec> KankyouControls();

// Creates every control of the table on `window`, each named by its row, and
// hands them over in creation order. The tab panel comes first; a control's
// parent always precedes it.
std::vector<std::unique_ptr<rt::Control>> BuildControls(rt::Window& window,
                                                        std::span<const ControlSpec> specs);

} // namespace prefs_ui
