/*
 * Wraps a QTextEdit for callers who end lines with carriage returns and count positions in code
 * points, while Qt uses line feeds and UTF-16 units. Both are converted on the way in and out.
 * Text edits made in code raise quiet_ around the Qt call to mute the textChanged handler, then
 * raise TextChange themselves, so one edit gives one event. Formatting is muted the same way but
 * raises nothing. SelChange is not muted.
 */
#include "runtime/ui/TextArea.h"

#include "runtime/ui/CodePoints.h"
#include "runtime/ui/FocusFrame.h"
#include "runtime/ui/Fonts.h"

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>

#include <algorithm>

namespace rt {

namespace {

QString toQtBreaks(const std::string& text) {
    QString s = QString::fromStdString(text);
    // The pairs go first; otherwise each would turn into two line breaks.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

} // namespace

TextArea::TextArea(Container& parent, int left, int top, int width, int height)
    : Control(parent, new FocusFramed<QTextEdit>, left, top, width, height) {
    edit()->setAcceptRichText(false);
    edit()->setTabChangesFocus(true);
    // A QTextEdit gets its mouse events through the viewport, a child widget of its own.
    watchEvents(edit()->viewport());
    QObject::connect(edit(), &QTextEdit::textChanged, eventContext(), [this] {
        if (!quiet_)
            TextChange();
    });
    QObject::connect(edit(), &QTextEdit::cursorPositionChanged, eventContext(),
                     [this] { SelChange(); });
}

QTextEdit* TextArea::edit() const {
    return static_cast<QTextEdit*>(widget());
}

QString TextArea::plain() const {
    return edit()->toPlainText();
}

std::string TextArea::Text() const {
    QString s = plain();
    s.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return s.toStdString();
}

void TextArea::SetText(const std::string& text) {
    const QString s = toQtBreaks(text);
    // Compared after the breaks are converted, so a text that differs only in its line ends raises
    // nothing and leaves the cursor and the undo history alone.
    if (s == plain())
        return;
    ++quiet_;
    edit()->setPlainText(s);
    --quiet_;
    TextChange();
}

// Takes UTF-16 positions and text that already has Qt's breaks; from equal to to is a plain
// insertion. It edits through a cursor of its own, not the one the user sees.
void TextArea::replaceRange(int from, int to, const QString& text) {
    ++quiet_;
    QTextCursor c(edit()->document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    c.insertText(text);
    --quiet_;
    if (to > from || !text.isEmpty())
        TextChange();
}

void TextArea::AppendText(const std::string& text) {
    // The end is asked of the document, not counted over its whole text: a
    // log that grows a line at a time costs the same for every line.
    QTextCursor c(edit()->document());
    c.movePosition(QTextCursor::End);
    const int end = c.position();
    replaceRange(end, end, toQtBreaks(text));
}

int TextArea::LineCount() const {
    // Counts paragraphs, not wrapped rows; an empty document has one.
    return edit()->document()->blockCount();
}

int TextArea::SelStart() const {
    return utf16ToCodePoints(plain(), edit()->textCursor().selectionStart());
}

void TextArea::SetSelStart(int pos) {
    QTextCursor c = edit()->textCursor();
    // Moving without KeepAnchor drops the selection, so SetSelStart has to come before
    // SetSelLength.
    c.setPosition(codePointsToUtf16(plain(), std::max(0, pos)));
    edit()->setTextCursor(c);
}

int TextArea::SelLength() const {
    const QTextCursor c = edit()->textCursor();
    const QString s = plain();
    // Both ends are converted before subtracting: one selected emoji of two UTF-16 units gives 1,
    // not 2.
    return utf16ToCodePoints(s, c.selectionEnd()) - utf16ToCodePoints(s, c.selectionStart());
}

void TextArea::SetSelLength(int length) {
    const QString s = plain();
    QTextCursor c = edit()->textCursor();
    const int start = c.selectionStart();
    // The length is added in code points. In an emoji followed by "ab", start 2 is code point 1; a
    // length of 2 gives 3, which is UTF-16 position 4.
    const int end = codePointsToUtf16(s, utf16ToCodePoints(s, start) + std::max(0, length));
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    edit()->setTextCursor(c);
}

std::string TextArea::SelText() const {
    QString s = edit()->textCursor().selectedText();
    // Qt separates the paragraphs of a selected text with U+2029, not with a line feed.
    s.replace(QChar::ParagraphSeparator, QLatin1Char('\r'));
    return s.toStdString();
}

void TextArea::SetSelText(const std::string& text) {
    const QTextCursor c = edit()->textCursor();
    const QString ins = toQtBreaks(text);
    const int from = c.selectionStart();
    replaceRange(from, c.selectionEnd(), ins);
    QTextCursor after = edit()->textCursor();
    // Leaves the caret behind the new text with nothing selected; size() counts UTF-16 units, as
    // setPosition does.
    after.setPosition(from + static_cast<int>(ins.size()));
    edit()->setTextCursor(after);
}

void TextArea::SelectAll() {
    edit()->selectAll();
}

bool TextArea::ReadOnly() const {
    return edit()->isReadOnly();
}

void TextArea::SetReadOnly(bool on) {
    edit()->setReadOnly(on);
}

void TextArea::SetStyled(bool on) {
    styled_ = on;
    edit()->setAcceptRichText(on);
}

// Merges a format that holds only what apply sets, so the selection's other attributes stay. Muted
// because QTextEdit also reports formatting as textChanged, though the text is the same.
template <typename F> void TextArea::formatSelection(F apply) {
    QTextCharFormat f;
    apply(f);
    ++quiet_;
    edit()->mergeCurrentCharFormat(f);
    --quiet_;
}

void TextArea::SetSelTextColor(std::uint32_t rgb) {
    formatSelection([rgb](QTextCharFormat& f) { f.setForeground(QColor::fromRgb(rgb)); });
}

void TextArea::SetSelTextFont(const std::string& name) {
    const QFont font = uiFont(name, 0);
    formatSelection([&font](QTextCharFormat& f) { f.setFontFamilies(font.families()); });
}

void TextArea::SetSelTextSize(double size) {
    if (size <= 0)
        return;
    const int pixels = uiFont("System", size).pixelSize();
    formatSelection(
        [pixels](QTextCharFormat& f) { f.setProperty(QTextFormat::FontPixelSize, pixels); });
}

void TextArea::SetSelBold(bool bold) {
    formatSelection(
        [bold](QTextCharFormat& f) { f.setFontWeight(bold ? QFont::Bold : QFont::Normal); });
}

int TextArea::ScrollPosition() const {
    // The paragraph at the top left corner of the view, the same unit that SetScrollPosition
    // takes.
    return edit()->cursorForPosition(QPoint(0, 0)).blockNumber();
}

void TextArea::SetScrollPosition(int line) {
    const QTextBlock block = edit()->document()->findBlockByNumber(std::max(0, line));
    if (!block.isValid())
        return;
    const QRectF r = edit()->document()->documentLayout()->blockBoundingRect(block);
    // The scroll bar limits the value to its range, so a line near the end may stay below the top
    // edge.
    edit()->verticalScrollBar()->setValue(static_cast<int>(r.top()));
}

TextArea::FieldMenuHandler& TextArea::FieldMenu() {
    // One handler serves every text area.
    static FieldMenuHandler handler;
    return handler;
}

bool TextArea::showFieldMenu() {
    // Without a handler the answer is false; otherwise the handler's own result decides.
    return FieldMenu() && FieldMenu()(*this);
}

} // namespace rt
