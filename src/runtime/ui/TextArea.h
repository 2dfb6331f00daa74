#pragma once
#include "runtime/ui/Control.h"

#include <cstdint>
#include <functional>

class QTextEdit;

namespace rt {

// A multi-line text area. Its text uses the program's line break, CR: Text
// gives lines joined by "\r", and SetText / AppendText / SetSelText take CR,
// LF or CRLF. Selection positions count characters from 0, a line break one.
// TextChange is raised whenever the text changes: by typing, and by SetText,
// AppendText and SetSelText inside the call (once); setting the text it
// already has raises nothing, and style changes raise nothing. SelChange
// follows every move of the insertion point or selection.
class TextArea : public Control {
public:
    TextArea(Container& parent, int left, int top, int width, int height);

    std::string Text() const;
    void SetText(const std::string& text);
    void AppendText(const std::string& text);
    int SelStart() const;
    void SetSelStart(int pos);
    int SelLength() const;
    void SetSelLength(int length);
    std::string SelText() const;
    void SetSelText(const std::string& text);
    void SelectAll();
    bool ReadOnly() const;
    void SetReadOnly(bool on);
    bool MultiLine() const { return true; }
    // Whether the text may carry styles (pasted rich text keeps its styles).
    bool Styled() const { return styled_; }
    void SetStyled(bool on);
    // Styles of the selection (or of what is typed next at the insertion
    // point). Colours are 0xRRGGBB.
    void SetSelTextColor(std::uint32_t rgb);
    void SetSelTextFont(const std::string& name);
    void SetSelTextSize(double size);
    void SetSelBold(bool bold);
    // The lines of the text: its line breaks and one.
    int LineCount() const;
    // The line (0-based) shown at the top.
    int ScrollPosition() const;
    void SetScrollPosition(int line);

    Event<void()> TextChange;
    Event<void()> SelChange;

    // The one field menu of the program for a text control whose window
    // opens none of its own on a contextual click: set once by the program
    // (the menu's rows and texts are its business), it shows the menu for
    // the control and answers true. Unset, the widget's own menu stays.
    using FieldMenuHandler = std::function<bool(TextArea&)>;
    static FieldMenuHandler& FieldMenu();

protected:
    bool showFieldMenu() override;

private:
    QTextEdit* edit() const;
    QString plain() const;
    void replaceRange(int from, int to, const QString& text);
    template <typename F> void formatSelection(F apply);
    int quiet_ = 0;
    bool styled_ = false;
};

} // namespace rt
