#include "runtime/ui/ProjectPictures.h"

#include "runtime/ui/BevelButton.h"

#include <QtWidgets/QWidget>

#include <map>

namespace rt {

namespace {

// Our pictures that stand for an action with a standard freedesktop icon
// name: the user's icon theme is asked for that name first.
const std::map<std::string, const char*>& themeNames() {
    static const std::map<std::string, const char*> names = {
        {"file1", "folder-open"},           {"MainFile", "document-save"},
        {"MainDelete", "edit-delete"},      {"MainReload", "view-refresh"},
        {"Mainpref", "preferences-system"}, {"Info", "dialog-information"},
    };
    return names;
}

} // namespace

std::string ProjectPictures::Stem(const std::string& fileName) {
    std::string stem = fileName;
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos)
        stem.erase(dot);
    return stem;
}

QPixmap ProjectPictures::Get(const std::string& fileName) {
    static std::map<std::string, QPixmap> cache;
    const std::string stem = Stem(fileName);
    if (auto it = cache.find(stem); it != cache.end())
        return it->second;
    QPixmap picture;
    if (!picture.load(QStringLiteral(":/pictures/%1.png").arg(QString::fromStdString(stem))))
        return {};
    cache.emplace(stem, picture);
    return picture;
}

QIcon ProjectPictures::Icon(const std::string& fileName) {
    const QPixmap ours = Get(fileName);
    const QIcon fallback = ours.isNull() ? QIcon() : QIcon(ours);
    const auto it = themeNames().find(Stem(fileName));
    if (it == themeNames().end())
        return fallback;
    return QIcon::fromTheme(QString::fromLatin1(it->second), fallback);
}

void ProjectPictures::Dress(BevelButton& button, const std::string& fileName) {
    // Named on the button, so a check can tell a picture asked for and missing.
    button.widget()->setProperty("bmPicture", QString::fromStdString(Stem(fileName)));
    if (button.Caption().empty()) {
        button.SetBackdrop({});
        button.SetIcon(Icon(fileName));
    } else {
        button.SetIcon({});
        button.SetBackdrop(Get(fileName));
    }
}

} // namespace rt
