#pragma once
#include <string>

// The picture of the URL tools button for the web browser chosen in the
// settings (Pref.DefaultBrowser 0 Safari to 8 Firefox).
class BrowserIcon {
public:
    // The picture's file name ("SF.pct" ... "FF.pct"), or empty for a value
    // outside 0 to 8, which leaves the button's icon as it is.
    static std::string PictureFor(int defaultBrowser);
};
