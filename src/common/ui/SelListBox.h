#pragma once
#include "runtime/Event.h"
#include "runtime/ui/Listbox.h"

#include <memory>

// The program's list box that knows whether it holds the keyboard focus: the
// windows select all its rows on the Select All command only while
// ForcusCheck is true.
//
// The list takes the runtime's focus events for itself and raises events of
// the same names after setting the flag; a window assigns `list.GotFocus` and
// `list.LostFocus` as for any control.
class SelListBox : public rt::Listbox {
public:
    SelListBox(rt::Container& parent, int left, int top, int width, int height,
               int columnCount = 1);
    ~SelListBox() override;

    // True from the list's focus gain to its focus loss.
    bool ForcusCheck = false;

    rt::Event<void()> LostFocus;
    rt::Event<void()> GotFocus;
};
