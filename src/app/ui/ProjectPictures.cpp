/*
 * Loads pictures from the application's resources folder and caches them under the name asked for.
 */
#include "app/ui/ProjectPictures.h"

#include "runtime/StandardFolders.h"

#include <map>

namespace app {

QPixmap ProjectPictures::Get(const std::string& fileName) {
    static std::map<std::string, QPixmap> cache;
    if (auto it = cache.find(fileName); it != cache.end())
        return it->second;
    // Only the last extension is swapped: "a.b.pict" becomes "a.b.png", and a name without a dot
    // just gains ".png".
    std::string png = fileName;
    const std::size_t dot = png.rfind('.');
    if (dot != std::string::npos)
        png.erase(dot);
    png += ".png";
    const rt::FolderItem file =
        rt::SpecialFolder::ApplicationFolder().Child("resources").Child(png);
    QPixmap picture;
    // A failed load is not cached, so the next call tries the file again.
    if (!file.IsValid() || !picture.load(QString::fromStdString(file.Path().string())))
        return {};
    cache.emplace(fileName, picture);
    return picture;
}

} // namespace app
