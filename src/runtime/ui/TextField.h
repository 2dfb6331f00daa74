#pragma once
#include "runtime/ui/Control.h"

#include <functional>

class QLineEdit;

namespace rt {

// A one-line text field (the class library's EditField with MultiLine off).
// Selection positions count characters from 0. TextChange is raised whenever
// the text changes: by typing, and by SetText / SetSelText inside the setting
// call (once); setting the text it already has raises nothing. KeyDown sees
// each key before the field does (Return "\r", Enter Chr(3), Backspace
// Chr(8), see Control::KeyText); true swallows it.
class TextField : public Control {
public:
    TextField(Container& parent, int left, int top, int width, int height);

    std::string Text() const;
    void SetText(const std::string& text);
    int SelStart() const;
    // Moves the insertion point; the selection becomes empty.
    void SetSelStart(int pos);
    int SelLength() const;
    // Selects `length` characters from SelStart.
    void SetSelLength(int length);
    std::string SelText() const;
    // What a copy or cut of the selection hands to the clipboard, and what
    // a selection made by the user hands to the primary selection: the
    // selected text, unless the field stands for other text than it shows.
    virtual std::string CopiedText() const;
    // Replaces the selection (inserts at the insertion point).
    void SetSelText(const std::string& text);
    void SelectAll();
    bool ReadOnly() const;
    void SetReadOnly(bool on);
    bool Password() const;
    void SetPassword(bool on);
    // Maximum number of characters; 0 is no limit.
    int LimitText() const { return limit_; }
    void SetLimitText(int chars);
    // 0 default (left), 1 left, 2 centre, 3 right.
    int Alignment() const { return alignment_; }
    void SetAlignment(int alignment);
    bool MultiLine() const { return false; }

    Event<void()> TextChange;

    // The one field menu of the program for a text control whose window
    // opens none of its own on a contextual click: set once by the program
    // (the menu's rows and texts are its business), it shows the menu for
    // the control and answers true. Unset, the widget's own menu stays.
    using FieldMenuHandler = std::function<bool(TextField&)>;
    static FieldMenuHandler& FieldMenu();

protected:
    bool showFieldMenu() override;

private:
    class Line;
    QLineEdit* edit() const;
    int limit_ = 0;
    int alignment_ = 0;
};

// The class library's older name for the one-line field.
using EditField = TextField;

} // namespace rt
