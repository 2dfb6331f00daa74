#pragma once
#include "extract/ExtractionOptions.h"

#include <functional>

namespace rt {
class Window;
}

// The extraction option controls of one window (the web import dialog or the
// settings drawer) bound to their settings: each control stores its setting
// in its own change event, and Load sets every control from Pref.
//
// Qt raises a control's change event only when its value changes, so Load
// does not rely on the events: it sets the controls with the store handlers
// silent (nothing is written back, and a stored value that no control state
// shows, such as a preset index past the last preset, stays as it was), and
// the window then applies what the events would have done (the enabling by
// the filter switches).
class OptionBinder {
public:
    OptionBinder(rt::Window& window, bool drawer);

    // Wires the change events of every bound control.
    void Wire();
    // MP_Set: every control from Pref, in the loading order.
    void Load();
    // MP_PrefSet: the check boxes, the depth and the target popups into Pref
    // (not the numbers nor the filter settings).
    void StoreAll();

    // After a filter switch stored its setting: link true for "FilterLink",
    // false for "FilterPickUp".
    std::function<void(bool link, bool on)> SwitchChanged;
    // After a preset popup stored its row.
    std::function<void(bool link, int row)> PresetChosen;

    const char* ControlName(const ExtractionOptions::Binding& b) const;

private:
    void store(const ExtractionOptions::Binding& b);

    rt::Window& window_;
    bool drawer_;
    bool loading_ = false;
};
