#pragma once
#include "app/DownloadWindowPort.h"
#include "app/SecondStartMessage.h"
#include "app/WindowPort.h"
#include "runtime/Dictionary.h"
#include "runtime/Event.h"
#include "settings/AuthorizationListFile.h"

#include <deque>
#include <memory>
#include <string>

class prefa;

namespace rt {
class Timer;
}

namespace app {
class AppHooks;
class ChatLinkWindowPort;
class LogWindowPort;
class MenuPort;
class WindowFactory;
} // namespace app

// The application object: the start-up of the program, its menu commands, the
// messages of a second start and the quit. There is one while the program
// runs, reached through App::Current(); the window layer makes it (AppMain)
// and hands it the window factory, the menu bar and the hooks of the other
// subsystems, and tests make their own with fakes of those.
//
// Start-up (Event_Open), in this order: the menu texts; the local offset from
// GMT; a new Pref; the user scripts; the settings file (MP_PrefRead, which
// ends the start on a locked settings folder); the authorisation list; the
// filter presets; the start-up windows, which may use both at once; the
// clipboard watcher; on a first run the About window and the start-up timer.
// Only then does p_OpenCheck become true: messages of a second start and
// documents wait until then, and the settings file is never written before.
// A settings file that is there but cannot be read whole is reported once
// and is never written over in that run (SettingsKept).
//
// Quit (Event_CancelClose): every window is asked to close first, since the
// windows store their bounds and queues into Pref as they close; then the
// backup history file is deleted; then the settings file is written. The Quit
// menu, the quit signals and the end of the session all take this one path.
class App {
public:
    App(app::WindowFactory& factory, app::AppHooks& hooks, app::MenuPort& menus);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The one application object, or nullptr before it exists.
    static App* Current();

    app::WindowFactory& Factory() const { return factory_; }
    app::AppHooks& Hooks() const { return hooks_; }
    app::MenuPort& Menus() const { return menus_; }

    // The start-up. False when the program must end at once (a locked
    // settings folder); the error has been shown.
    bool Event_Open();
    // The quit request: true when the quit may go on (every window closed,
    // the backup history deleted, the settings written).
    bool Event_CancelClose();
    // Quits through Event_CancelClose and then Terminate(0), unless a window
    // refused to close. A call while a quit runs, or after one has finished,
    // does nothing.
    void Quit();
    // True once a quit has got through Event_CancelClose.
    bool HasQuit() const { return quitDone_; }
    // A second start without arguments: shows the front window; with none,
    // opens the windows the start-up choice names; when none of those exists
    // either, the About window, so that the program is never running unseen.
    void BringForward();
    // After start-up: brings the program forward when no window is open and
    // the first-run question is not still to come.
    void EnsureWindow();
    // Enables the items that the application answers (the menu layer has
    // disabled every item before).
    void Event_EnableMenuItems();
    // The command of the menu item `name` (ASCII case ignored); the value of
    // its handler, false for an item the application does not answer.
    bool HandleMenu(const std::string& name);
    // A document opened with the program: handed to the URL extractor after
    // start-up has finished and while no extraction runs.
    void Event_OpenDocument(const std::string& path);
    // A message of a second start (or of this start's own arguments): kept
    // until start-up has finished, then handled on the event loop in order.
    void Receive(const app::SecondStartMessage& message);

    // The download windows opened at start-up by the settings; nullptr when
    // none was, and once that window has closed.
    app::DownloadWindowPort* Downloader() const { return downloader_.get(); }
    app::DownloadWindowPort* DownloaderM() const { return downloaderM_.get(); }
    // The URL translation options, replaced as a whole by the script engine.
    rt::Dictionary p_URLTranslationOption;
    // True once start-up has finished.
    bool p_OpenCheck = false;
    // True when no settings file was read at this start.
    bool FirstRun() const { return firstRun_; }
    // True when the settings file could not be read whole at this start: it
    // is left as it is and MP_AppClose writes nothing.
    bool SettingsKept() const { return settingsKept_; }

    void MP_MenuText();
    bool MP_PrefRead();
    // Writes the settings file (nothing before start-up has finished, nothing
    // into a locked settings folder, nothing over a file that could not be
    // read).
    void MP_AppClose();
    void MP_AuthorizationListRead();
    // Errors are the caller's to handle.
    AuthorizationListFile::WriteResult MP_AuthorizationListWrite();
    void MP_BackuplogDelete();
    void MP_OpenSaveDLWindowS(bool atStart);
    void MP_OpenSaveDLWindowM(bool atStart);
    void MP_QBLKLink();
    void MP_ScriptRead();
    void MP_ScriptURLTranslationPrefRead();
    void MP_ScriptReadURLTranslation();

    bool _menu_logwindow_Action();
    bool _menu_Errorlog_Action();
    bool _menu_DropWindow_Action();
    bool _menu_Scrap_Action();
    bool _menu_WindowClose_Action();
    bool _menu_OneTouch_Action();
    bool _menu_yomikomi_Action();
    bool _menu_webtorikomi_Action();
    bool _menu_quillbeck_Action();
    bool _menu_DLfolderOpen_Action();
    bool _menu_apple_Action();
    bool _menu_pref_Action();
    bool _menu_SDLwindowOpen_Action();
    bool _menu_MDLwindowOpen_Action();
    bool _menu_quit_Action();

    // The first-run timer that asks which windows to open at start.
    static constexpr int kStartupTimerPeriod = 1000;
    rt::Timer& StartupTimer() const { return *startupTimer_; }

    // Asks the event loop to end with the exit code.
    rt::Event<void(int exitCode)> Terminate;

private:
    bool logCommand(int tab);
    void refillHistory(app::LogWindowPort& w);
    void openDropPalette(bool atStoredPlace);
    void openStartupWindows();
    bool openChosenWindows();
    void reopenSaved(const char* prefix, bool multi);
    void toggleChatLink(app::ChatLinkWindowPort& w);
    void startupTimerAction();
    void dispatchPending();
    void dispatch(const app::SecondStartMessage& m);

    app::WindowFactory& factory_;
    app::AppHooks& hooks_;
    app::MenuPort& menus_;
    std::unique_ptr<prefa> pref_;
    prefa* previousPref_ = nullptr;
    std::unique_ptr<rt::Timer> clipboardTimer_;
    std::unique_ptr<rt::Timer> startupTimer_;
    std::unique_ptr<rt::Timer> dispatchTimer_;
    // Quits once a locked settings folder has been reported after start-up.
    std::unique_ptr<rt::Timer> lockedQuitTimer_;
    app::WindowRef<app::DownloadWindowPort> downloader_;
    app::WindowRef<app::DownloadWindowPort> downloaderM_;
    std::deque<app::SecondStartMessage> pending_;
    bool firstRun_ = false;
    bool settingsKept_ = false;
    bool quitting_ = false;
    bool quitDone_ = false;
};
