#pragma once
#include <QtGui/QPixmap>

#include <string>

namespace app {

// The project's pictures (x_back, x_clock, Drop1 ... and the browser icons),
// each named by the file the windows ask for ("clock.pct", "file1.pict").
// Linux reads no PICT: the picture is the PNG of the same name
// ("clock.png") in the folder "resources" beside the program. A picture is
// read on its first successful use and kept; one that cannot be read gives a
// null pixmap and is tried again at the next use.
class ProjectPictures {
public:
    static QPixmap Get(const std::string& fileName);
};

} // namespace app
