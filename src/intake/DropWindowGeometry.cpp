/*
 * Pure calculations for the drop palette: button rectangles, the button under a point, and the
 * destination of a drop, with no window access.
 */
#include "intake/DropWindowGeometry.h"

namespace intake {

DropWindowGeometry::Rect DropWindowGeometry::Button(int index) const {
    // From the far edge, button 0 gets offset 40 * 2 = 80 and button 2 gets 0.
    const int offset = kButtonSize * (fromFarEdge_ ? kButtons - 1 - index : index);
    return vertical_ ? Rect{0, offset, kButtonSize, kButtonSize}
                     : Rect{offset, 0, kButtonSize, kButtonSize};
}

int DropWindowGeometry::ButtonAt(int x, int y, int paletteWidth, int paletteHeight) const {
    if (x < 0 || y < 0 || x >= paletteWidth || y >= paletteHeight)
        return -1;
    for (int i = 0; i < kButtons; ++i) {
        // Right and bottom edges are exclusive, so in a horizontal palette x = 40 belongs to the
        // second square alone.
        const Rect r = Button(i);
        if (x >= r.left && x < r.left + r.width && y >= r.top && y < r.top + r.height)
            return i;
    }
    return -1;
}

int DropWindowRouting::TargetButton(const std::array<bool, 3>& enterCheck) {
    for (int i = 0; i < 3; ++i)
        if (enterCheck[static_cast<std::size_t>(i)])
            return i;
    return -1;
}

DropWindowRouting::ExtractorWay
DropWindowRouting::ForExtractor(bool textAvailable, const std::string& text, bool fileAvailable) {
    // Text wins over a file. A single trailing line break already counts as several lines, while
    // empty text goes to WebImport.
    if (textAvailable)
        return text.find_first_of("\r\n") == std::string::npos ? ExtractorWay::WebImport
                                                               : ExtractorWay::Extractor;
    return fileAvailable ? ExtractorWay::Extractor : ExtractorWay::Nothing;
}

} // namespace intake
