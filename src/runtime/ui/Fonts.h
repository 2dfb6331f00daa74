#pragma once
#include <QtGui/QFont>

#include <string>

namespace rt {

// The Japanese sans-serif family that stands in for the class library's
// interface fonts: Noto Sans CJK JP where installed, else the first family
// that the font database lists for Japanese writing.
QString japaneseFontFamily();

// The font a control or window draws with. "Osaka", "System", "SmallSystem"
// and an empty name mean the Japanese interface family; another name is used
// when installed and falls back to that family otherwise. `size` is in the
// class library's points, which were pixels of its 72 dpi screens, and is
// given to Qt as a pixel size so that text fits the layouts' pixel geometry;
// 0 takes the platform's default size ("SmallSystem" a little smaller).
QFont uiFont(const std::string& name, double size, bool bold = false);

} // namespace rt
