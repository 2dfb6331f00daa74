#include "common/ui/MG_EditMenu.h"

#include "common/InterfaceTexts.h"
#include "common/ui/EditCMenu.h"
#include "runtime/ui/Clipboard.h"
#include "runtime/ui/Keyboard.h"
#include "runtime/ui/TextArea.h"
#include "runtime/ui/TextField.h"

#include <QtGui/QGuiApplication>

namespace myglobal {

// The buttons of the press being handled: Qt records them when it takes the
// press from the window system, before the widget sees it.
bool IsContextualClick() {
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    if (buttons.testFlag(Qt::RightButton))
        return true;
    return buttons.testFlag(Qt::LeftButton) && rt::Keyboard::AsyncControlKey();
}

void MG_EditRows(rt::ContextualMenu& menu, const EditRowsState& state) {
    const bool selection = state.selection;
    const bool editable = !state.readOnly;
    bool editRows = false;
    if (selection && editable && !state.masked)
        menu.AddRow(S_Menu::Cut());
    if (selection && !state.masked) {
        menu.AddRow(S_Menu::Copy());
        editRows = true;
    }
    if (editable && rt::Clipboard().TextAvailable()) {
        menu.AddRow(S_Menu::Paste());
        editRows = true;
    }
    if (editable && selection) {
        menu.AddRow(S_Menu::Delete());
        editRows = true;
    }
    if (state.hasText && editRows)
        menu.AddSeparator();
    if (state.hasText)
        menu.AddRow(S_Menu::SelAll());
}

namespace {

void target(EditCMenu& menu, rt::TextField* field) {
    menu.CMEditfield = field;
    menu.CMEditArea = nullptr;
}

void target(EditCMenu& menu, rt::TextArea* area) {
    menu.CMEditfield = nullptr;
    menu.CMEditArea = area;
}

template <typename Field> void openFor(Field& field, EditCMenu& menu) {
    menu.DeleteAllRows();
    // A masked field's text never reaches the clipboard.
    MG_EditRows(menu, {field.SelLength() > 0, field.ReadOnly(), EditCMenu::Masked(field),
                       !field.Text().empty()});
    target(menu, &field);
    menu.Open();
}

template <typename Field> bool editMenu(Field& field, EditCMenu& menu) {
    if (!IsContextualClick())
        return false;
    openFor(field, menu);
    return true;
}

// The menu of a field whose window wires none: a menu of its own for the
// one click, shown modally, gone with the click.
template <typename Field> bool fieldMenu(Field& field) {
    EditCMenu menu;
    openFor(field, menu);
    return true;
}

// Installed as the program starts: every text field and area that would
// otherwise show the toolkit's own menu shows this one, so that the program
// has one field menu wherever the user clicks.
const bool kFieldMenuInstalled = [] {
    rt::TextField::FieldMenu() = [](rt::TextField& field) {
        return fieldMenu(field);
    };
    rt::TextArea::FieldMenu() = [](rt::TextArea& area) {
        return fieldMenu(area);
    };
    return true;
}();

} // namespace

bool MG_EditMenu(rt::TextField& field, EditCMenu& menu) {
    return editMenu(field, menu);
}

bool MG_EditMenu(rt::TextArea& area, EditCMenu& menu) {
    return editMenu(area, menu);
}

} // namespace myglobal
