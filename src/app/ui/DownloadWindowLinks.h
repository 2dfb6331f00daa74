#pragma once
#include "extract/Registration.h"

#include <memory>

class DownloadWindow;
class DownloadWindowM;

namespace app {

class DownloadWindowPort;

// The download windows of one kind as the URL extractor's registration
// reaches them: the start-up window of the kind, the windows registration
// opened (myglobal::g_DownloaderS / g_DownloaderM) and the first-open flag.
// The extractor knows no download window; the application's window side
// makes these.
std::unique_ptr<TourokuWindows> SingleRegistrationWindows();
std::unique_ptr<TourokuWindows> MultiRegistrationWindows();

// The start-up window of the kind as the URL extractor knows it
// (MainWindow::StartupSingle / StartupMulti), or nullptr.
DownloadWindow* StartupSingleDownloadWindow();
DownloadWindowM* StartupMultiDownloadWindow();

// A new single-download window, its Open run, not shown.
DownloadWindow* NewSingleDownloadWindow();
// A new multi-download window, opened and not shown; it releases itself after
// its close.
DownloadWindowM* NewMultiDownloadWindow();

// A download window as the application core reaches it: shown, placed, and
// given URL text (ReadURL).
DownloadWindowPort& Port(DownloadWindow& window);
DownloadWindowPort& Port(DownloadWindowM& window);

// A download window as a URL registration reaches it (the multi-download
// window reads the text without starting on its own); nullptr for no window
// or a closed one.
std::unique_ptr<TourokuWindow> RegistrationTarget(DownloadWindow* window);
std::unique_ptr<TourokuWindow> RegistrationTarget(DownloadWindowM* window);

} // namespace app
