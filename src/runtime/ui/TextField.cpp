#include "runtime/ui/TextField.h"

#include "runtime/ui/CodePoints.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QLineEdit>

#include <algorithm>

namespace rt {

// Qt's line edit hands the text it shows to the window system's primary
// selection as the user selects, with the mouse or the shift keys; a field
// that stands for other text than it shows puts what a copy of the same
// selection gives there instead, once Qt has handed its own.
class TextField::Line : public QLineEdit {
public:
    explicit Line(const TextField& field) : field_(field) {}

protected:
    bool event(QEvent* e) override {
        const bool handled = QLineEdit::event(e);
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::InputMethod:
            handPrimary();
            break;
        default:
            break;
        }
        return handled;
    }

private:
    void handPrimary() {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard->supportsSelection() || !hasSelectedText() || !clipboard->ownsSelection())
            return;
        const QString shown = selectedText();
        // Only what Qt has just handed: a selection the field put there
        // already, or someone else's, stays.
        if (clipboard->text(QClipboard::Selection) != shown)
            return;
        const QString copied = QString::fromStdString(field_.CopiedText());
        if (copied != shown)
            clipboard->setText(copied, QClipboard::Selection);
    }

    const TextField& field_;
};

TextField::TextField(Container& parent, int left, int top, int width, int height)
    : Control(parent, new Line(*this), left, top, width, height) {
    QObject::connect(edit(), &QLineEdit::textChanged, eventContext(),
                     [this](const QString&) { TextChange(); });
}

QLineEdit* TextField::edit() const {
    return static_cast<QLineEdit*>(widget());
}

std::string TextField::Text() const {
    return edit()->text().toStdString();
}

void TextField::SetText(const std::string& text) {
    edit()->setText(QString::fromStdString(text));
}

int TextField::SelStart() const {
    const int start =
        edit()->hasSelectedText() ? edit()->selectionStart() : edit()->cursorPosition();
    return utf16ToCodePoints(edit()->text(), start);
}

void TextField::SetSelStart(int pos) {
    edit()->setCursorPosition(codePointsToUtf16(edit()->text(), std::max(0, pos)));
}

int TextField::SelLength() const {
    const QString text = edit()->text();
    if (!edit()->hasSelectedText())
        return 0;
    return utf16ToCodePoints(text, edit()->selectionEnd()) -
           utf16ToCodePoints(text, edit()->selectionStart());
}

void TextField::SetSelLength(int length) {
    const QString text = edit()->text();
    const int start = SelStart();
    const int from = codePointsToUtf16(text, start);
    const int to = codePointsToUtf16(text, start + std::max(0, length));
    edit()->setSelection(from, to - from);
}

std::string TextField::SelText() const {
    return edit()->selectedText().toStdString();
}

std::string TextField::CopiedText() const {
    return SelText();
}

void TextField::SetSelText(const std::string& text) {
    // QLineEdit::insert() does nothing on a read-only field; the class
    // library's SelText replaced the selection there too.
    QString all = edit()->text();
    const int from =
        edit()->hasSelectedText() ? edit()->selectionStart() : edit()->cursorPosition();
    const int len = edit()->hasSelectedText() ? edit()->selectionLength() : 0;
    const QString ins = QString::fromStdString(text);
    all.replace(from, len, ins);
    edit()->setText(all);
    edit()->setCursorPosition(from + static_cast<int>(ins.size()));
}

void TextField::SelectAll() {
    edit()->selectAll();
}

bool TextField::ReadOnly() const {
    return edit()->isReadOnly();
}

void TextField::SetReadOnly(bool on) {
    edit()->setReadOnly(on);
}

bool TextField::Password() const {
    return edit()->echoMode() == QLineEdit::Password;
}

void TextField::SetPassword(bool on) {
    edit()->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
}

void TextField::SetLimitText(int chars) {
    limit_ = std::max(0, chars);
    edit()->setMaxLength(limit_ > 0 ? limit_ : 32767);
}

void TextField::SetAlignment(int alignment) {
    alignment_ = alignment;
    Qt::Alignment a = Qt::AlignLeft;
    if (alignment == 2)
        a = Qt::AlignHCenter;
    else if (alignment == 3)
        a = Qt::AlignRight;
    edit()->setAlignment(a | Qt::AlignVCenter);
}

TextField::FieldMenuHandler& TextField::FieldMenu() {
    static FieldMenuHandler handler;
    return handler;
}

bool TextField::showFieldMenu() {
    return FieldMenu() && FieldMenu()(*this);
}

} // namespace rt
