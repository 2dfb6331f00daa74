#include "runtime/ui/Fonts.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>

#include <algorithm>

namespace rt {

namespace {

bool isInterfaceName(const std::string& name) {
    return name.empty() || name == "Osaka" || name == "System" || name == "SmallSystem";
}

} // namespace

QString japaneseFontFamily() {
    static const QString family = [] {
        const QStringList preferred = {
            QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
            QStringLiteral("IPAexGothic"),      QStringLiteral("IPAGothic"),
            QStringLiteral("VL Gothic"),        QStringLiteral("TakaoGothic")};
        const QStringList installed = QFontDatabase::families();
        for (const QString& f : preferred)
            if (installed.contains(f))
                return f;
        const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
        return japanese.isEmpty() ? QGuiApplication::font().family() : japanese.first();
    }();
    return family;
}

QFont uiFont(const std::string& name, double size, bool bold) {
    QFont f = QGuiApplication::font();
    const QString requested = QString::fromStdString(name);
    if (isInterfaceName(name) || !QFontDatabase::families().contains(requested))
        f.setFamily(japaneseFontFamily());
    else
        f.setFamily(requested);
    // Japanese text in a Latin-named family still falls back to the Japanese
    // family glyph by glyph.
    f.setFamilies({f.family(), japaneseFontFamily()});
    if (size > 0) {
        // The class library's points were those of a 72 dpi screen, one to a
        // pixel, and the layouts' pixel sizes were made to fit them: a size
        // counted in points here (4/3 larger at 96 dpi) overflows its control.
        f.setPixelSize(std::max(1, static_cast<int>(size + 0.5)));
    } else if (name == "SmallSystem") {
        f.setPointSizeF(std::max(1.0, f.pointSizeF() - 1));
    }
    f.setBold(bold);
    return f;
}

} // namespace rt
