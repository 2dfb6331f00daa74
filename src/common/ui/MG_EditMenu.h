#pragma once
#include <string>

class EditCMenu;

namespace rt {
class ContextualMenu;
class TextArea;
class TextField;
} // namespace rt

namespace myglobal {

// Called from a text field's MouseDown handler, which returns its answer:
// on a contextual click (the secondary button, or the primary one with the
// Control key, which is Meta here) fills `menu` with the edit rows that fit
// the field's state, pops it up for the field and returns true, the chosen row
// already carried out; on any other click does nothing and returns false, so
// the field keeps its own behaviour.
bool MG_EditMenu(rt::TextField& field, EditCMenu& menu);
// The same for a multi-line text area (never masked).
bool MG_EditMenu(rt::TextArea& area, EditCMenu& menu);

// What decides the edit rows of a text control's menu.
struct EditRowsState {
    bool selection = false;
    bool readOnly = false;
    // A masked field's text never reaches the clipboard.
    bool masked = false;
    bool hasText = false;
};

// The program's field menu rows, one rule for every text control: Cut for a
// selection of an editable unmasked control, Copy for an unmasked selection,
// Paste while editable and the clipboard holds text, Delete for a selection
// of an editable control, then (after a separator where a row came before)
// Select All while there is text. Appended to `menu`.
void MG_EditRows(rt::ContextualMenu& menu, const EditRowsState& state);

// Whether the mouse press being handled is a contextual click: the secondary
// button, or the primary one with the Control key.
bool IsContextualClick();

} // namespace myglobal
