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

namespace {

void target(EditCMenu& menu, rt::TextField& field) {
    menu.CMEditfield = &field;
    menu.CMEditArea = nullptr;
}

void target(EditCMenu& menu, rt::TextArea& area) {
    menu.CMEditfield = nullptr;
    menu.CMEditArea = &area;
}

template <typename Field> bool editMenu(Field& field, EditCMenu& menu) {
    if (!IsContextualClick())
        return false;
    menu.DeleteAllRows();
    const bool selection = field.SelLength() > 0;
    const bool editable = !field.ReadOnly();
    // A masked field's text never reaches the clipboard.
    const bool secret = EditCMenu::Masked(field);
    bool editRows = false;
    if (selection && editable && !secret)
        menu.AddRow(S_Menu::Cut());
    if (selection && !secret) {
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
    const bool hasText = !field.Text().empty();
    if (hasText && editRows)
        menu.AddSeparator();
    if (hasText)
        menu.AddRow(S_Menu::SelAll());
    target(menu, field);
    menu.Open();
    return true;
}

} // namespace

bool MG_EditMenu(rt::TextField& field, EditCMenu& menu) {
    return editMenu(field, menu);
}

bool MG_EditMenu(rt::TextArea& area, EditCMenu& menu) {
    return editMenu(area, menu);
}

} // namespace myglobal
