#pragma once
#include <string>

namespace rt {

// Something that menu commands reach: a window, a control with the focus, or
// the application. The menu layer asks the focused control, then the front
// window, then the application; the first that returns true has handled it.
class MenuTarget {
public:
    virtual ~MenuTarget() = default;
    // Runs before a menu opens and before a shortcut is dispatched: the target
    // enables the items it can handle now (MenuBar::Item(name).Enabled = true).
    virtual void EnableMenuItems() {}
    // Handles the command of the menu item named `name`; false passes it on.
    virtual bool HandleMenu(const std::string& name) { return (void)name, false; }
};

} // namespace rt
