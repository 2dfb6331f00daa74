#pragma once
#include <string>

class EditCMenu;

namespace rt {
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

// Whether the mouse press being handled is a contextual click: the secondary
// button, or the primary one with the Control key.
bool IsContextualClick();

} // namespace myglobal
