#pragma once
#include "app/WindowPort.h"

#include <memory>
#include <string>

namespace URLALL {
class ExtractRun;
}

namespace app {

// What the application core does with the URL extractor window (MainWindow).
class ExtractorWindowPort : public WindowPort {
public:
    // The one-touch extraction of the front browser page.
    virtual void MP_OneTouch() = 0;
    // The open-file dialog whose file is listed up.
    virtual void mesop_yomikomi() = 0;
    // Shows the web import dialog (URLwindow) as a sheet of the window.
    virtual void ShowWebImport() = 0;
    // A document opened with the program: hides the window when
    // Pref.Windowhihyouji is 1, reads the file into the text area as a drop
    // does and starts a list-up run.
    virtual void OpenDocument(const std::string& path) = 0;
    // The extraction source button BevelButton3.
    virtual void SetSourceButtonEnabled(bool enabled) = 0;
    // The crawler's first-page fetch of Pref.URLsave under run (the crawl
    // starter of myglobal::MG_Extractor).
    virtual void StartCrawl(std::shared_ptr<URLALL::ExtractRun> run) = 0;
};

} // namespace app
