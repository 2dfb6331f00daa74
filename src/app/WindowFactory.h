#pragma once
#include <functional>
#include <string>

namespace app {

class ChatLinkWindowPort;
class DownloadWindowPort;
class ExtractorWindowPort;
class LogWindowPort;
class WindowPort;

// How the application core reaches windows and the window layer. The core
// opens windows only through here, so it runs and is tested before the
// windows of later subsystems exist: this base class provides none of them
// (every opener answers nullptr and Provides answers false), the program's
// factory in the window layer overrides what exists, and a test overrides
// what it watches.
//
// Windows answered here own themselves: a new window stays until it closes
// and is released after that; a single-instance window is created (its Open
// runs) by the first call of its accessor, and a later call creates a new one
// once the previous one has closed.
class WindowFactory {
public:
    enum class Kind {
        SingleDownload,
        MultiDownload,
        Extractor,
        DropPalette,
        ScrapPad,
        ChatLink,
        Preferences,
        LogWindow,
    };

    WindowFactory() = default;
    virtual ~WindowFactory() = default;
    WindowFactory(const WindowFactory&) = delete;
    WindowFactory& operator=(const WindowFactory&) = delete;

    // Whether windows of the kind exist in this program; the menu commands of
    // a kind that does not stay disabled.
    virtual bool Provides(Kind kind) const;

    // New windows, already opened.
    virtual DownloadWindowPort* NewSingleDownloadWindow();
    virtual DownloadWindowPort* NewMultiDownloadWindow();
    virtual WindowPort* NewScrapWindow();

    // Single-instance windows by accessor. DropPalette: form 0 the horizontal
    // DropWindow, any other the vertical DropWindow2.
    virtual ExtractorWindowPort* ExtractorWindow();
    virtual WindowPort* DropPalette(int form);
    virtual ChatLinkWindowPort* ChatLinkWindow();
    virtual WindowPort* PreferencesWindow();
    virtual LogWindowPort* LogWindow();
    virtual WindowPort* AboutWindow();
    // Shows the first-run start-up choice; when the user confirms, the window
    // has stored the choice in Pref (Kidou_MainWindow, Kidou_SpeedDownloadWindow,
    // Kidou_DownloadWindow, kidou_DropWindow) and calls `chosen`. False when
    // no such window exists.
    virtual bool ShowStartupChoice(std::function<void()> chosen);

    // The window layer: the program's open windows, front first.
    virtual int WindowCount() const;
    // Asks the window the user works in (rt::FrontWindow: a drop palette
    // floating in front of it aside) to close; true when it closed.
    virtual bool CloseFrontWindow();
    // Shows window `index` of that order and brings it to the front.
    virtual void ShowWindow(int index);
    // Asks every window to close for the quit, front first; false when one
    // refused (the quit is then called off).
    virtual bool CloseAllWindows();
    // A modal message box of the application.
    virtual void ShowMessage(const std::string& text);
    // Opens a local folder in the desktop's file manager.
    virtual bool OpenFolder(const std::string& path);
};

} // namespace app
