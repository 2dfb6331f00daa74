#pragma once
#include <string>

class DownloadWindow;
class DownloadWindowM;

namespace app {

class DownloadWindowPort;
class WindowFactory;

// The program's ways of opening download windows from the application: a new
// window is created (its Open runs), hidden, placed at the bounds stored for
// its kind, and the first window of each kind in the run is marked to store
// its bounds when it closes (g_FirstOpenCheckS / g_FirstOpenCheckM).
class DownloadWindowOpener {
public:
    // Single-download: Top, Left and Width, in that order, when
    // Pref.DownloadWindowWidth > 0; the stored height is never applied.
    // Returns the hidden window, or nullptr when the factory has none.
    static DownloadWindowPort* NewSingle(WindowFactory& factory);
    // Multi-download: Top, Left, Width and Height when
    // Pref.DownloadWindowMHeight > 0.
    static DownloadWindowPort* NewMulti(WindowFactory& factory);
};

} // namespace app

namespace myglobal {

// Opens a new single-download (multi-download) window as above, shows it and
// hands it url and referer: the windows for URLs that reach the program from
// outside. Reports nothing; with no such window in the program the URL is
// named on the diagnostic output (without its user information).
void MG_OpenSingleDownloadWindow(const std::string& url, const std::string& referer);
void MG_OpenMultiDownloadWindow(const std::string& url, const std::string& referer);

// Empties every entry of g_DownloaderS (g_DownloaderM) that holds the window;
// the list keeps its length. Yields to the event loop after each entry, and
// reads the length again before each step.
void MG_DownloadWindowS_Nil(DownloadWindow* window);
void MG_DownloadWindowM_Nil(DownloadWindowM* window);

} // namespace myglobal
