/*
 * Gives a text area its own contextual menu, from the click to the carried-out row. Qt's menu
 * request is turned into area coordinates and passed to the menu's Show with two callbacks: one
 * builds the rows, the other acts on the chosen one. The two share no record of which rows were
 * added; a choice is recognised by comparing its text with the interface texts, so both must take
 * them from the same S_Menu functions.
 */
#include "common/ui/ContextTextArea.h"

#include "common/InterfaceTexts.h"
#include "common/URIed.h"
#include "common/ui/MG_EditMenu.h"
#include "runtime/ui/Clipboard.h"

#include <QtWidgets/QAbstractScrollArea>

ContextTextArea::ContextTextArea(rt::Container& parent, int left, int top, int width, int height)
    : rt::TextArea(parent, left, top, width, height) {
    auto* area = static_cast<QAbstractScrollArea*>(widget());
    // With this policy Qt emits customContextMenuRequested instead of opening a menu of its own.
    area->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the request in its viewport's coordinates.
    QObject::connect(area, &QWidget::customContextMenuRequested, eventContext(),
                     [this, area](const QPoint& pos) {
                         const QPoint p = area->viewport()->mapTo(area, pos);
                         rt::ContextualMenu::Show(
                             area, p.x(), p.y(),
                             [this](rt::ContextualMenu& base, int x, int y) {
                                 return BuildContextualMenu(base, x, y);
                             },
                             [this](rt::MenuItem& item) { return DoContextualMenuAction(item); });
                     });
}

std::string ContextTextArea::URLencode(const std::string& s) {
    return URIed::URLencode(s);
}

std::string ContextTextArea::URLdecode(const std::string& s) {
    return URIed::MG_URLDecode2(s);
}

bool ContextTextArea::BuildContextualMenu(rt::ContextualMenu& base, int x, int y) {
    const bool selection = SelLength() > 0;
    myglobal::MG_EditRows(base, {selection, ReadOnly(), false, !Text().empty()});
    // The separator goes in only when at least one coder row follows, so the edit rows never end
    // in a stray line.
    if (selection && (URLencodeCheck || URLdecodeCheck))
        base.AddSeparator();
    if (selection && URLencodeCheck)
        base.AddRow(S_Menu::URLEncode());
    if (selection && URLdecodeCheck)
        base.AddRow(S_Menu::URLDecode());
    return ConstructContextualMenu(base, x, y);
}

bool ContextTextArea::DoContextualMenuAction(rt::MenuItem& item) {
    const std::string row = item.Text();
    rt::Clipboard c;
    if (row == S_Menu::Copy()) {
        c.SetText(SelText());
    } else if (row == S_Menu::Cut()) {
        // The text must reach the clipboard before the next line empties the selection.
        c.SetText(SelText());
        SetSelText("");
    } else if (row == S_Menu::Paste()) {
        SetSelText(c.Text());
    } else if (row == S_Menu::Delete()) {
        if (!ReadOnly())
            SetSelText("");
    } else if (row == S_Menu::SelAll()) {
        SelectAll();
    } else if (row == S_Menu::URLEncode() || row == S_Menu::URLDecode()) {
        const int start = SelStart();
        const int length = SelLength();
        const std::string selected = SelText();
        const bool encode = row == S_Menu::URLEncode();
        // The coders yield to the event loop; what they replace is the
        // selection as it stood before they ran.
        replaceSelection(start, length, encode ? URLencode(selected) : URLdecode(selected));
    } else {
        // Closed before the window's handler runs, so that the handler can open the clipboard
        // itself.
        c.Close();
        return ContextualMenuAction(item);
    }
    c.Close();
    return true;
}

// Start is set before length because the length counts from it. The new text may differ in size:
// with start 5 and length 3, "%41" is replaced by "A".
void ContextTextArea::replaceSelection(int start, int length, const std::string& text) {
    SetSelStart(start);
    SetSelLength(length);
    SetSelText(text);
}
