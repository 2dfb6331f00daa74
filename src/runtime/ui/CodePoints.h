#pragma once
#include <QtCore/QString>

namespace rt {

// Text positions of the class library count characters (code points); Qt's
// count UTF-16 units. These convert between the two for selections; a
// position past the end is clamped to the end.
int utf16ToCodePoints(const QString& text, int utf16Pos);
int codePointsToUtf16(const QString& text, int codePointPos);

} // namespace rt
