#pragma once
#include "runtime/Event.h"
#include "runtime/ui/TextField.h"

#include <memory>

// The program's one-line text field: it knows whether it holds the keyboard
// focus, and while it does it answers the menu bar's Select All command
// itself. It enables `menu_All` when the menu bar is about to be shown
// (enabled while its text is not empty) and, on the command, selects its whole
// text and leaves the command unhandled, so the window's own Select All (which
// selects list rows only while its list has the focus) still sees it.
//
// The field takes its GotFocus, LostFocus, EnableMenuItems and MenuHandler
// events for itself; a window hears of the focus through myGotFocus and
// myLostFocus.
class allEditfield : public rt::TextField {
public:
    allEditfield(rt::Container& parent, int left, int top, int width, int height);
    ~allEditfield() override;

    // True from the field's focus gain to its focus loss.
    bool sentaku = false;

    rt::Event<void()> myGotFocus;
    rt::Event<void()> myLostFocus;
};
