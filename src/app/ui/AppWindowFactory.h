#pragma once
#include "app/WindowFactory.h"
#include "app/ui/AboutWindow.h"
#include "app/ui/ExtractorWindowAdapter.h"
#include "app/ui/LogWindowAdapter.h"
#include "app/ui/StartupWindow.h"

#include <memory>

namespace app {

// The program's window factory: the windows that exist so far (the About
// window, the start-up choice and the log window) and the window layer over
// rt::Window, rt::Dialogs and rt::DesktopServices. Each later window kind
// is added here as it comes: its opener and its Provides answer.
class AppWindowFactory : public WindowFactory {
public:
    AppWindowFactory();
    ~AppWindowFactory() override;

    bool Provides(Kind kind) const override;
    DownloadWindowPort* NewSingleDownloadWindow() override;
    // A new multi-download window, opened and hidden; it releases itself
    // after its close.
    DownloadWindowPort* NewMultiDownloadWindow() override;
    // A new scrap pad, shown; it releases itself after its close.
    WindowPort* NewScrapWindow() override;
    LogWindowPort* LogWindow() override;
    ExtractorWindowPort* ExtractorWindow() override;
    WindowPort* AboutWindow() override;
    WindowPort* PreferencesWindow() override;
    WindowPort* DropPalette(int form) override;
    ChatLinkWindowPort* ChatLinkWindow() override;
    bool ShowStartupChoice(std::function<void()> chosen) override;

    int WindowCount() const override;
    bool CloseFrontWindow() override;
    void ShowWindow(int index) override;
    bool CloseAllWindows() override;
    void ShowMessage(const std::string& text) override;
    bool OpenFolder(const std::string& path) override;

    // The windows made so far, for tests (nullptr before the first).
    app::AboutWindow* About() const { return about_.get(); }
    StartupWindow* Startup() const { return startup_.get(); }

private:
    std::unique_ptr<app::AboutWindow> about_;
    std::unique_ptr<StartupWindow> startup_;
    LogWindowAdapter log_;
    ExtractorWindowAdapter extractor_;
};

} // namespace app
