#pragma once
#include <QtGui/QColor>

class QPalette;

namespace rt {

// Colours judged as a reader sees them: relative luminance and contrast as
// the web's accessibility guidelines define them (WCAG 2), 1 to 21.
double RelativeLuminance(const QColor& c);
double ContrastRatio(const QColor& a, const QColor& b);
// Whether white reads better on `c` than black does.
bool IsDark(const QColor& c);
// What text needs to read on a background: 4.5 to 1.
constexpr double kReadableContrast = 4.5;

// The colour a text asked for (a status, an error row), as drawn on
// `ground`: kept on a light ground, where the program's colours were chosen
// for; on a dark one (a dark desktop palette) a colour that would not read
// there is lightened, keeping its hue, until it does.
QColor ReadableOn(const QColor& ink, const QColor& ground);

// The stripe of the program's lists (every second row): the pale blue tint
// EDF3FE on a light list; on a dark one, where that tint would carry the
// list's light text unreadably, a tint of the list's own (the palette's
// alternate base where the text reads on it, else the base a little
// towards the text).
QColor RowStripe(const QPalette& palette);

// The colour of a caption drawn over a picture whose colours average
// `face`: the palette's button text where it reads there, else black or
// white, whichever reads better.
QColor CaptionOn(const QColor& face, const QColor& buttonText);

} // namespace rt
