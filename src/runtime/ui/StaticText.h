#pragma once
#include "runtime/ui/Control.h"

#include <cstdint>

class QLabel;

namespace rt {

// A label. The text is shown as it is (no markup). TextAlign: 0 default
// (left), 1 left, 2 centre, 3 right. Multiline wraps the text at the width.
class StaticText : public Control {
public:
    StaticText(Container& parent, int left, int top, int width, int height,
               const std::string& text = "");

    std::string Text() const;
    void SetText(const std::string& text);
    // 0xRRGGBB.
    std::uint32_t TextColor() const { return color_; }
    void SetTextColor(std::uint32_t rgb);
    int TextAlign() const { return align_; }
    void SetTextAlign(int align);
    bool Multiline() const;
    void SetMultiline(bool on);

private:
    QLabel* label() const;
    void applyAlignment();
    std::uint32_t color_ = 0;
    int align_ = 0;
};

// The class library's newer name for the label.
using Label = StaticText;

} // namespace rt
