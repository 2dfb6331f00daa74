#pragma once
#include "extract/Registration.h"

#include <memory>

namespace app {

// The download windows of one kind as the URL extractor's registration
// reaches them: the start-up window of the kind, the windows registration
// opened (myglobal::g_DownloaderS / g_DownloaderM) and the first-open flag.
// The extractor knows no download window; the application's window side
// makes these.
std::unique_ptr<TourokuWindows> SingleRegistrationWindows();
std::unique_ptr<TourokuWindows> MultiRegistrationWindows();

} // namespace app
