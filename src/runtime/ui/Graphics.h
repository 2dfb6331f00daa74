#pragma once
#include <QtCore/QRect>
#include <QtGui/QFont>

#include <cstdint>
#include <string>

class QPainter;

namespace rt {

// The class library's Graphics as a paint event hands it over: a drawing
// area (a list cell) whose origin is its top-left corner, Width x Height
// pixels, clipped to it. Colours are 0xRRGGBB.
//
// ForeColor is the colour of FillRect, DrawRect, DrawLine and DrawString.
// TextFont / TextSize / Bold / Italic start as the owner's font ("" and 0
// mean that font's family and size) and set the font of DrawString; an owner
// that draws its default text after the event (a list cell whose
// CellTextPaint returned false) draws it with the colour and font left here.
class Graphics {
public:
    // Draws into `painter` within `area` (in the painter's coordinates),
    // starting with `font` and the colour `foreColor`. The painter's state is
    // restored when the Graphics goes.
    Graphics(QPainter& painter, const QRect& area, const QFont& font, std::uint32_t foreColor = 0);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    int Width() const { return area_.width(); }
    int Height() const { return area_.height(); }

    std::uint32_t ForeColor() const { return foreColor_; }
    void SetForeColor(std::uint32_t rgb) { foreColor_ = rgb & 0xFFFFFF; }

    const std::string& TextFont() const { return textFont_; }
    void SetTextFont(const std::string& name);
    double TextSize() const { return textSize_; }
    void SetTextSize(double size);
    bool Bold() const { return bold_; }
    void SetBold(bool bold);
    bool Italic() const { return italic_; }
    void SetItalic(bool italic);

    void FillRect(int x, int y, int width, int height);
    void DrawRect(int x, int y, int width, int height);
    void DrawLine(int x1, int y1, int x2, int y2);
    // Draws `text` with its baseline at y. A wrapWidth above 0 cuts the text
    // short with an ellipsis where it would pass that width.
    void DrawString(const std::string& text, int x, int y, int wrapWidth = 0);
    int StringWidth(const std::string& text) const;
    int TextAscent() const;
    int TextHeight() const;

    // The Qt boundary: the painter (translated to the area's origin) and the
    // current font and colour.
    QPainter& painter() { return painter_; }
    QFont font() const { return font_; }
    QColor foreColor() const;
    // Whether the handler changed the font since the Graphics was made.
    bool fontChanged() const { return fontChanged_; }

private:
    void updateFont();

    QPainter& painter_;
    QRect area_;
    QFont baseFont_;
    QFont font_;
    std::uint32_t foreColor_;
    std::string textFont_;
    double textSize_ = 0;
    bool bold_ = false;
    bool italic_ = false;
    bool fontChanged_ = false;
};

} // namespace rt
