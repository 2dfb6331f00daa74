#pragma once
#include <QtGui/QIcon>
#include <QtGui/QPixmap>

#include <string>

namespace rt {

class BevelButton;

// The program's own pictures (the toolbar's, the timer's, the page buttons'
// faces, the browser badges, the drop palettes'), each named by the file the
// windows ask for ("clock.pct", "file1.pict"). They are built into the
// program (":/pictures/clock.png"), so a moved or installed program shows
// them. A name without a picture gives a null pixmap.
class ProjectPictures {
public:
    static QPixmap Get(const std::string& fileName);
    // The picture as an icon. Where the desktop's icon theme names the same
    // action (a folder to open, a list to save), the user's theme comes first
    // and our picture is the fallback.
    static QIcon Icon(const std::string& fileName);
    // Gives a bevel button its picture: a button with a caption wears it as
    // its face behind the caption ("back.pct" on a page button), a button
    // without one shows it as its icon.
    static void Dress(BevelButton& button, const std::string& fileName);
    // The picture's own name: "clock.pct" -> "clock".
    static std::string Stem(const std::string& fileName);
};

} // namespace rt
