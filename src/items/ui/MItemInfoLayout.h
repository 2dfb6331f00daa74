#pragma once
#include <memory>
#include <span>
#include <vector>

namespace rt {
class Control;
class Window;
} // namespace rt

// The item settings sheet's control inventory: one row per control in
// creation order (window coordinates, as every layout of the program).
namespace items::layout {

enum class Kind { Tab, Group, Bevel, Edit, Wheel, Label, Push, Popup, Check, List };

enum Flag : unsigned {
    Hidden = 1,
    Disabled = 2,
    AlignRight = 4,
    Password = 8, // typed characters are masked
    Multiline = 16,
    Menu = 32, // a bevel button with a pop-up menu
    DefaultButton = 64,
    CancelButton = 128,
};

struct Spec {
    const char* name;
    Kind kind;
    // "" the window; "P1" to "P3" a page of TabPanel1; else the group box.
    const char* parent;
    int left, top, width, height;
    // The caption or text; the tabs separated by "\n".
    const char* text = nullptr;
    unsigned flags = 0;
    const char* font = nullptr; // "Osaka" when nullptr
    double size = 0;            // 10 when 0
    int extra = 0;              // a text field's typing limit
    const char* help = nullptr;
};

std::span<const Spec> Controls();

// Makes every control of the table on `window`, named by its row.
std::vector<std::unique_ptr<rt::Control>> Build(rt::Window& window);

} // namespace items::layout
