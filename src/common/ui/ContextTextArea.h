#pragma once
#include "runtime/Event.h"
#include "runtime/ui/ContextualMenu.h"
#include "runtime/ui/TextArea.h"

#include <string>

// The program's multi-line text area with a contextual menu of its own: Cut,
// Copy, Paste, Delete and Select All as the state of the area allows, and,
// for a selection, Encode URL and Decode URL where URLencodeCheck and
// URLdecodeCheck ask for them.
//
// The area builds its rows first and then raises ConstructContextualMenu with
// the same menu, so the window may add rows of its own; the menu is shown only
// when the window's handler answers true (without a handler it is not shown).
// A chosen row whose text is one of the area's own keyed texts is carried out
// here and never reaches the window; any other row goes to
// ContextualMenuAction.
//
// Paste leaves the caret after the inserted text.
class ContextTextArea : public rt::TextArea {
public:
    ContextTextArea(rt::Container& parent, int left, int top, int width, int height);

    bool URLencodeCheck = false;
    bool URLdecodeCheck = false;

    // The form encoding and decoding of the URL tools (space as "+", other
    // characters outside letters, digits and "*-._" as percent escapes).
    static std::string URLencode(const std::string& s);
    static std::string URLdecode(const std::string& s);

    // What a contextual click runs: builds the rows into `base`, asks the
    // window, and answers whether the menu is to be shown. (x, y) is the
    // click in the area's coordinates.
    bool BuildContextualMenu(rt::ContextualMenu& base, int x, int y);
    // Carries out the chosen row; true when the area or the window handled it.
    bool DoContextualMenuAction(rt::MenuItem& item);

    rt::Event<bool(rt::ContextualMenu& base, int x, int y)> ConstructContextualMenu;
    rt::Event<bool(rt::MenuItem& item)> ContextualMenuAction;

private:
    void replaceSelection(int start, int length, const std::string& text);
};
