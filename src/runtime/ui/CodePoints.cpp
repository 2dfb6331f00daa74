/*
 * Converts positions by walking the string from its start, so the cost grows with the position.
 */
#include "runtime/ui/CodePoints.h"

namespace rt {

int utf16ToCodePoints(const QString& text, int utf16Pos) {
    if (utf16Pos <= 0)
        return 0;
    const int end = std::min<int>(utf16Pos, text.size());
    int count = 0;
    for (int i = 0; i < end; ++i) {
        // A surrogate pair is one character, a lone surrogate also one: in "a", pair, "b", UTF-16
        // positions 2 and 3 both give 2.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

int codePointsToUtf16(const QString& text, int codePointPos) {
    int i = 0;
    for (int n = 0; n < codePointPos && i < text.size(); ++n) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++i;
    }
    return i;
}

} // namespace rt
