/*
 * Shows plain text in a QLabel. The label itself holds the text and the wrapping, while colour and
 * alignment are kept in fields and translated into a palette entry and Qt flags.
 */
#include "runtime/ui/StaticText.h"

#include <QtWidgets/QLabel>

namespace rt {

StaticText::StaticText(Container& parent, int left, int top, int width, int height,
                       const std::string& text)
    : Control(parent, new QLabel, left, top, width, height) {
    // Left to itself, QLabel guesses the format and may render a text with tags as rich text.
    label()->setTextFormat(Qt::PlainText);
    label()->setText(QString::fromStdString(text));
    applyAlignment();
}

QLabel* StaticText::label() const {
    return static_cast<QLabel*>(widget());
}

std::string StaticText::Text() const {
    return label()->text().toStdString();
}

void StaticText::SetText(const std::string& text) {
    label()->setText(QString::fromStdString(text));
}

void StaticText::SetTextColor(std::uint32_t rgb) {
    // Drops the top byte: after 0xFF123456, TextColor() returns 0x123456.
    color_ = rgb & 0xFFFFFF;
    QPalette p = label()->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgb(color_));
    label()->setPalette(p);
}

void StaticText::SetTextAlign(int align) {
    align_ = align;
    applyAlignment();
}

bool StaticText::Multiline() const {
    return label()->wordWrap();
}

void StaticText::SetMultiline(bool on) {
    label()->setWordWrap(on);
    applyAlignment();
}

void StaticText::applyAlignment() {
    // Left also serves 0, 1 and any value other than 2 and 3.
    Qt::Alignment h = Qt::AlignLeft;
    if (align_ == 2)
        h = Qt::AlignHCenter;
    else if (align_ == 3)
        h = Qt::AlignRight;
    // The class library drew a label's text from its top edge.
    label()->setAlignment(h | Qt::AlignTop);
}

} // namespace rt
