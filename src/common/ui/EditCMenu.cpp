#include "common/ui/EditCMenu.h"

#include "common/InterfaceTexts.h"
#include "runtime/Text.h"
#include "runtime/ui/Clipboard.h"

namespace {

// Clipboard text arrives with the other program's line breaks; the program's
// own is CR.
std::string withProgramBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i] == '\n' ? '\r' : text[i];
    }
    return out;
}

// What a copy of the selection gives: a field may stand for other text than
// it shows; an area never does.
std::string copied(const rt::TextField& field) {
    return field.CopiedText();
}
std::string copied(const rt::TextArea& area) {
    return area.SelText();
}

template <typename Field> void carryOut(Field& field, const std::string& row) {
    if ((row == S_Menu::Copy() || row == S_Menu::Cut()) && EditCMenu::Masked(field))
        return;
    if (row == S_Menu::Copy()) {
        rt::Clipboard c;
        c.SetText(copied(field));
        c.Close();
    } else if (row == S_Menu::Cut()) {
        rt::Clipboard c;
        c.SetText(copied(field));
        field.SetSelText("");
        c.Close();
    } else if (row == S_Menu::Paste()) {
        rt::Clipboard c;
        field.SetSelText(withProgramBreaks(c.Text()));
        field.SetSelStart(static_cast<int>(rt::Len(field.Text())));
        c.Close();
    } else if (row == S_Menu::Delete()) {
        if (!field.ReadOnly())
            field.SetSelText("");
    } else if (row == S_Menu::SelAll()) {
        field.SelectAll();
    }
}

} // namespace

EditCMenu::EditCMenu() {
    Action = [this](const std::string& row) {
        if (CMEditfield)
            carryOut(*CMEditfield, row);
        else if (CMEditArea)
            carryOut(*CMEditArea, row);
    };
}
