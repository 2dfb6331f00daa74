#pragma once
#include "runtime/ui/ContextualMenu.h"
#include "runtime/ui/TextArea.h"
#include "runtime/ui/TextField.h"

// The contextual edit menu that a window owns once and fills anew, through
// myglobal::MG_EditMenu, for whichever text field (or multi-line text area)
// was contextual-clicked. Its Action (the chosen row's text) carries out
// Copy, Cut, Paste, Delete or Select All on CMEditfield (or CMEditArea); the row is recognised by
// comparing its text byte for byte with the keyed interface text fetched again, so a translated
// menu works the same. Any other text does nothing.
class EditCMenu : public rt::ContextualMenu {
public:
    EditCMenu();

    // The field or area the menu was last opened for (the other one null);
    // not owned.
    rt::TextField* CMEditfield = nullptr;
    rt::TextArea* CMEditArea = nullptr;

    // A masked field's text never reaches the clipboard; an area is never
    // masked.
    static bool Masked(const rt::TextField& field) { return field.Password(); }
    static bool Masked(const rt::TextArea&) { return false; }
};
