/*
 * Lets a paint handler draw inside one rectangle of a QPainter that belongs to the caller. The
 * constructor saves the painter, moves its origin to the area and narrows the clip to it, and the
 * destructor restores it, so the painter must outlive the object. The font setters all end in
 * updateFont, which also gives the measuring methods their font. Shapes and text take the fore
 * colour as it stands at each call.
 */
#include "runtime/ui/Graphics.h"

#include "runtime/ui/Fonts.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QPen>

#include <algorithm>

namespace rt {

Graphics::Graphics(QPainter& painter, const QRect& area, const QFont& font, std::uint32_t foreColor)
    : painter_(painter), area_(area), baseFont_(font), font_(font),
      foreColor_(foreColor & 0xFFFFFF), bold_(font.bold()), italic_(font.italic()) {
    painter_.save();
    painter_.translate(area_.topLeft());
    painter_.setClipRect(QRect(0, 0, area_.width(), area_.height()), Qt::IntersectClip);
    painter_.setFont(font_);
}

Graphics::~Graphics() {
    painter_.restore();
}

QColor Graphics::foreColor() const {
    return QColor::fromRgb(foreColor_);
}

void Graphics::SetTextFont(const std::string& name) {
    textFont_ = name;
    updateFont();
}

void Graphics::SetTextSize(double size) {
    textSize_ = size < 0 ? 0 : size;
    updateFont();
}

void Graphics::SetBold(bool bold) {
    bold_ = bold;
    updateFont();
}

void Graphics::SetItalic(bool italic) {
    italic_ = italic;
    updateFont();
}

// Starts from the owner's font each time, so the setters can come in any order, and an empty name
// or a size of 0 brings the owner's family or size back.
void Graphics::updateFont() {
    QFont f = baseFont_;
    if (!textFont_.empty()) {
        // Only the family comes from the name; the size stays the owner's
        // unless TextSize says otherwise.
        const QFont named = uiFont(textFont_, 0);
        f.setFamilies(named.families());
        f.setFamily(named.family());
    }
    // Rounds to whole pixels and stays at 1 or more: 12.5 gives 13, and 0.3 gives 1.
    if (textSize_ > 0)
        f.setPixelSize(std::max(1, static_cast<int>(textSize_ + 0.5)));
    f.setBold(bold_);
    f.setItalic(italic_);
    font_ = f;
    fontChanged_ = true;
    painter_.setFont(font_);
}

void Graphics::FillRect(int x, int y, int width, int height) {
    painter_.fillRect(QRect(x, y, width, height), foreColor());
}

void Graphics::DrawRect(int x, int y, int width, int height) {
    // An empty rectangle has to stop here, since a width of 0 would become -1 below.
    if (width <= 0 || height <= 0)
        return;
    painter_.save();
    painter_.setPen(QPen(foreColor(), 1));
    painter_.setBrush(Qt::NoBrush);
    // The class library's frame lies inside the rectangle, Qt's outline one
    // pixel past its right and bottom edges.
    painter_.drawRect(QRect(x, y, width - 1, height - 1));
    painter_.restore();
}

void Graphics::DrawLine(int x1, int y1, int x2, int y2) {
    painter_.save();
    painter_.setPen(QPen(foreColor(), 1));
    painter_.drawLine(x1, y1, x2, y2);
    painter_.restore();
}

void Graphics::DrawString(const std::string& text, int x, int y, int wrapWidth) {
    QString s = QString::fromStdString(text);
    if (wrapWidth > 0)
        s = QFontMetrics(font_).elidedText(s, Qt::ElideRight, wrapWidth);
    painter_.save();
    painter_.setPen(foreColor());
    painter_.setFont(font_);
    painter_.drawText(QPoint(x, y), s);
    painter_.restore();
}

int Graphics::StringWidth(const std::string& text) const {
    return QFontMetrics(font_).horizontalAdvance(QString::fromStdString(text));
}

int Graphics::TextAscent() const {
    return QFontMetrics(font_).ascent();
}

int Graphics::TextHeight() const {
    return QFontMetrics(font_).height();
}

} // namespace rt
