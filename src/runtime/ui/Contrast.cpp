/*
 * Picks text and stripe colours by measured contrast. Colours become relative luminances, pairs of
 * these become a ratio, and the choosers compare that ratio with kReadableContrast before keeping,
 * blending or replacing a colour.
 */
#include "runtime/ui/Contrast.h"

#include <QtGui/QPalette>

#include <cmath>

namespace rt {

namespace {

// Undoes the sRGB transfer curve for a channel in 0 to 1, because luminance weights apply to
// linear light.
double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// Blends each channel separately, with t = 0 giving `from` and t = 1 giving `to`; alpha is not
// carried over.
QColor mixed(const QColor& from, const QColor& to, double t) {
    auto mix = [t](int a, int b) {
        return static_cast<int>(std::lround(a + (b - a) * t));
    };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()),
                  mix(from.blue(), to.blue()));
}

} // namespace

double RelativeLuminance(const QColor& c) {
    const QColor rgb = c.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    // Putting the lighter colour on top makes argument order irrelevant. Black and white give 1.05
    // / 0.05 = 21, equal colours 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsDark(const QColor& c) {
    // Turns true below a luminance of about 0.179, where black and white contrast equally.
    return ContrastRatio(c, Qt::white) > ContrastRatio(c, Qt::black);
}

QColor ReadableOn(const QColor& ink, const QColor& ground) {
    if (!IsDark(ground) || ContrastRatio(ink, ground) >= kReadableContrast)
        return ink;
    // White reads on any dark ground (at least 4.58 to 1): the least step
    // towards it that reads.
    for (int step = 1; step < 20; ++step) {
        const QColor lighter = mixed(ink, Qt::white, step / 20.0);
        if (ContrastRatio(lighter, ground) >= kReadableContrast)
            return lighter;
    }
    return QColor(Qt::white);
}

QColor RowStripe(const QPalette& palette) {
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    if (!IsDark(base))
        return QColor(0xED, 0xF3, 0xFE);
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    const QColor alternate = palette.color(QPalette::Active, QPalette::AlternateBase);
    // An alternate equal to the base would show no stripe, and a light one would break the dark
    // list.
    if (alternate != base && IsDark(alternate) &&
        ContrastRatio(text, alternate) >= kReadableContrast)
        return alternate;
    // With a base channel of 30 and a text channel of 230, the tint is 46.
    const QColor tint = mixed(base, text, 0.08);
    return ContrastRatio(text, tint) >= kReadableContrast ? tint : base;
}

QColor CaptionOn(const QColor& face, const QColor& buttonText) {
    if (ContrastRatio(buttonText, face) >= kReadableContrast)
        return buttonText;
    // One of the two always reaches about 4.58 to 1, so the result reads on any face; a tie goes
    // to black.
    return ContrastRatio(Qt::black, face) >= ContrastRatio(Qt::white, face) ? QColor(Qt::black)
                                                                            : QColor(Qt::white);
}

} // namespace rt
