#pragma once
#include "runtime/ui/ContextualMenu.h"
#include "runtime/ui/TextField.h"

// The contextual edit menu that a window owns once and fills anew, through
// myglobal::MG_EditMenu, for whichever text field was contextual-clicked.
// Its Action (the chosen row's text) carries out Copy, Cut, Paste, Delete or
// Select All on CMEditfield; the row is recognised by comparing its text byte
// for byte with the keyed interface text fetched again, so a translated menu
// works the same. Any other text does nothing.
class EditCMenu : public rt::ContextualMenu {
public:
    EditCMenu();

    // The field the menu was last opened for; not owned.
    rt::TextField* CMEditfield = nullptr;
};
