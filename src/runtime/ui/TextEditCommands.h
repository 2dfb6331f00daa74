#pragma once
#include "runtime/ui/MenuTarget.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>
#include <string>

namespace rt {

class MenuBar;

// The standard Edit menu commands of the class library's text controls, for
// the edit control the user works in: a one-line field (TextField), a text
// area (TextArea), the text part of an editable pop-up, any Qt line or text
// edit. Undo, cut, copy, paste, clear and select-all act on it, and its own
// state enables them: undo an editable control with something to take back
// (as its Ctrl+Z would), cut and clear a selection of an editable control,
// copy a selection (never of a masked password), paste an editable control
// while the clipboard holds text, select-all a control with text.
//
// The menu bar asks this target before the focused control's and the
// window's handlers, and gives it the last word on these six items'
// enabled state while there is such a control; with none it does nothing,
// so a window's list keeps its own copy and paste.
class TextEditCommands : public MenuTarget {
public:
    explicit TextEditCommands(MenuBar& bar);
    ~TextEditCommands() override;

    // The control the commands act on now, or nullptr. For a key, the edit
    // control with the keyboard focus. For a menu command, also the field of
    // a drawer the user went from straight to its window's menu bar: the
    // click there makes the window active and takes the keyboard from the
    // drawer, which the class library's drawers, part of their window, never
    // lost.
    QWidget* Editor() const;
    // Set by the menu bar while it dispatches a key.
    void SetFromKey(bool on) { fromKey_ = on; }

    // Sets the six items from the control's state; leaves them alone when
    // there is no control.
    void EnableMenuItems() override;
    // Acts on the control; false when there is none, the command is not one
    // of the six, or the control's state rules it out, and after a
    // select-all, which the window's handlers see as well.
    bool HandleMenu(const std::string& name) override;

private:
    class Watch;

    MenuBar& bar_;
    std::unique_ptr<Watch> watch_;
    bool fromKey_ = false;
};

} // namespace rt
