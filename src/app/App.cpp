/*
 * Carries the program from start-up through its menu commands to the quit. Event_Open creates the
 * settings, publishes them through myglobal::Pref, reads them and opens the windows they ask for;
 * until it sets p_OpenCheck, messages from second starts only collect in pending_. Windows are
 * reached through factory_, script and filter work through hooks_, menu texts and states through
 * menus_. Timers put off the first-run choice, the message dispatch and a forced quit until the
 * event loop turns. Quit closes the windows first and writes the settings last.
 */
#include "app/App.h"

#include "runtime/SaveFile.h"

#include "app/AppHooks.h"
#include "app/AppMenuTable.h"
#include "app/ChatLinkWindowPort.h"
#include "app/DownloadWindowOpener.h"
#include "app/ExtractorWindowPort.h"
#include "app/LogWindowPort.h"
#include "app/MenuPort.h"
#include "app/WindowFactory.h"
#include "base/myglobal.h"
#include "common/CustomHeader.h"
#include "common/InterfaceTexts.h"
#include "common/LogModule.h"
#include "common/MessageBox.h"
#include "multi/MultiListFile.h"
#include "runtime/SaveFile.h"
#include "runtime/StandardFolders.h"
#include "runtime/Text.h"
#include "runtime/Timer.h"
#include "settings/PrefFile.h"
#include "settings/SettingsFolder.h"
#include "settings/prefa.h"

#include <QtCore/QDateTime>
#include <QtCore/QtDebug>

#include <set>

using app::AppMenuTable;
using app::WindowFactory;

namespace {

// Not owned. The constructor sets it and the destructor clears it, but only while it still points
// at the App being destroyed.
App* g_app = nullptr;

// The fixed place openDropPalette uses when it is told not to take the stored one.
constexpr int kPaletteFirstRunLeft = 414;
constexpr int kPaletteFirstRunTop = 326;

// The decimal text of a whole number from 0 up, as the saved-queue files are
// numbered ("7", never "07" or "+7").
bool isDecimalNumber(const std::string& s) {
    // The limit of 18 digits keeps std::stoll in reopenSaved from overflowing: the largest long
    // long has 19 digits, so any number of 18 fits. A lone "0" passes.
    if (s.empty() || s.size() > 18 || (s.size() > 1 && s[0] == '0'))
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

App::App(app::WindowFactory& factory, app::AppHooks& hooks, app::MenuPort& menus)
    : factory_(factory), hooks_(hooks), menus_(menus), startupTimer_(std::make_unique<rt::Timer>()),
      dispatchTimer_(std::make_unique<rt::Timer>()) {
    g_app = this;
    startupTimer_->SetPeriod(kStartupTimerPeriod);
    startupTimer_->Action = [this] {
        startupTimerAction();
    };
    // With a period of 0 the messages are handled from the event loop, not inside the call to
    // Receive that queued them.
    dispatchTimer_->SetPeriod(0);
    dispatchTimer_->Action = [this] {
        dispatchPending();
    };
    // Lower code (a script's debug switch) opens the log window through this.
    LogModule::SetLogWindowOpener([this] { factory_.LogWindow(); });
    // Lower code's message boxes (a header-set file that cannot be read).
    myglobal::SetMessageBox([this](const std::string& text) { factory_.ShowMessage(text); });
    lockedQuitTimer_ = std::make_unique<rt::Timer>();
    lockedQuitTimer_->SetPeriod(0);
    lockedQuitTimer_->Action = [this] {
        Quit();
    };
}

// The handlers given to LogModule and myglobal capture this object, so they are taken back before
// it goes.
App::~App() {
    LogModule::SetLogWindowOpener(nullptr);
    myglobal::SetMessageBox(nullptr);
    myglobal::SetSettingsLockedHandler(nullptr);
    // The timer dies with this object, so the shared pointer to it must not outlive it; a pointer
    // to some other timer is left alone.
    if (myglobal::g_ClipboardTimer == clipboardTimer_.get())
        myglobal::g_ClipboardTimer = nullptr;
    // Puts back the settings that were current before Event_Open. If Event_Open never ran, pref_
    // is null and nothing changes.
    if (pref_ && myglobal::Pref == pref_.get())
        myglobal::Pref = previousPref_;
    if (g_app == this)
        g_app = nullptr;
}

// Null when no App exists.
App* App::Current() {
    return g_app;
}

// ---------------------------------------------------------------- start-up

bool App::Event_Open() {
    MP_MenuText();
    // Linux is never older than the oldest system the program ran on, so the
    // version check of the old start-up has nothing to refuse.
    myglobal::g_GMTseconds = QDateTime::currentDateTime().offsetFromUtc();
    // The settings object has to be in myglobal::Pref before anything below runs, because the
    // reads fill it through that pointer. The earlier pointer is kept for the destructor.
    pref_ = std::make_unique<prefa>();
    previousPref_ = myglobal::Pref;
    myglobal::Pref = pref_.get();
    MP_ScriptRead();
    // Stopping here leaves p_OpenCheck false, so no start-up window opens and queued messages are
    // not dispatched.
    if (!MP_PrefRead())
        return false;
    MP_AuthorizationListRead();
    hooks_.FilterSet();
    // A start-up window may look up an account or a filter as it opens.
    openStartupWindows();
    // The hook may supply no timer; g_ClipboardTimer is then null. Otherwise the timer ticks once
    // a second, and only if ClipboardURL is 1.
    clipboardTimer_ = hooks_.NewClipboardTimer();
    if (clipboardTimer_) {
        clipboardTimer_->SetPeriod(1000);
        clipboardTimer_->SetMode(myglobal::Pref->ClipboardURL == 1 ? rt::Timer::ModeMultiple
                                                                   : rt::Timer::ModeOff);
    }
    myglobal::g_ClipboardTimer = clipboardTimer_.get();
    if (firstRun_) {
        if (app::WindowPort* about = factory_.AboutWindow())
            about->Show();
        // Fires once, after the start-up has returned to the event loop, and then offers the
        // choice of windows.
        startupTimer_->SetMode(rt::Timer::ModeSingle);
    }
    // A settings folder found locked from here on (the preferences or the
    // header editor reading the header sets) is reported as at start-up, and
    // the program quits once the code that found it has returned: the quit
    // closes every window, the one opening among them.
    myglobal::SetSettingsLockedHandler([this] {
        // A locked folder may be found several times in a row. Once the quit is scheduled, under
        // way or done, further finds are passed over without another message.
        if (lockedQuitTimer_->Mode() != rt::Timer::ModeOff || quitting_ || quitDone_)
            return;
        factory_.ShowMessage(S_ErrorText::Error_Startup());
        lockedQuitTimer_->SetMode(rt::Timer::ModeSingle);
    });
    // From here on Receive starts the dispatch itself. Messages that came earlier only lie in the
    // queue, so the timer is started for them below.
    p_OpenCheck = true;
    if (!pending_.empty())
        dispatchTimer_->SetMode(rt::Timer::ModeSingle);
    return true;
}

void App::MP_MenuText() {
    const std::pair<const char*, std::string (*)()> texts[] = {
        {"EditCut", S_Menu::Cut},
        {"EditCopy", S_Menu::Copy},
        {"EditPaste", S_Menu::Paste},
        {"EditClear", S_Menu::Delete},
        {"EditUndo", S_Menu::Undo},
        {"menu_All", S_Menu::SelAll},
        {AppMenuTable::kWindowClose, S_Menu::CloseWindow},
        {"menu_urlcopy", S_Menu::CopyURL},
        {"menu_ItemInfo", S_Menu::SelectItemInfo},
        {"menu_SelDel", S_Menu::SelectionItemDelete},
        {"menu_del", S_Menu::DeleteAll},
        {AppMenuTable::kDLfolderOpen, S_Menu::OpenDownloadFolder},
        {AppMenuTable::kDropWindow, S_Menu::DropWindow},
        {AppMenuTable::kScrap, S_Menu::ScrapWindow},
        {AppMenuTable::kHP, S_Menu::SiteHomepage},
        {AppMenuTable::kAbout, S_Menu::AboutBrackenmoore},
    };
    for (const auto& [name, text] : texts)
        menus_.SetText(name, text());
}

// Returns false only for a locked settings folder, which ends the start-up. A file that cannot be
// read is reported, and the program goes on.
bool App::MP_PrefRead() {
    std::string problem;
    const PrefFile::ReadResult read = PrefFile::Read(*myglobal::Pref, &problem);
    // MG_CustomHeaderSet answers false only for a locked settings folder,
    // which the read has already found then.
    if (read == PrefFile::ReadResult::Locked || !myglobal::MG_CustomHeaderSet()) {
        factory_.ShowMessage(S_ErrorText::Error_Startup());
        return false;
    }
    firstRun_ = read == PrefFile::ReadResult::FirstRun;
    // Remembered for MP_AppClose, which then leaves the unreadable file as it is instead of
    // writing this run's settings over it.
    settingsKept_ = read == PrefFile::ReadResult::Unreadable;
    if (settingsKept_) {
        const std::string path =
            SettingsFolder::Resolve().Folder.Child(PrefFile::kFileName).Path().string();
        LogModule::MG_ErrorLogPrint("Settings file not read (" + problem + "): " + path);
        factory_.ShowMessage(S_ErrorText::Error_SettingsUnreadable() + "\n" + path);
    }
    myglobal::Pref->BunkatsuMaeCheck = 1;
    // A copy killed while it rewrote a list or a setting left the rewrite's
    // temporary file beside it.
    const SettingsFolder::Resolution folder = SettingsFolder::Resolve();
    // In a locked folder nothing is removed.
    if (!folder.Locked)
        rt::RemoveLeftTemporaries(folder.Folder);
    return true;
}

// Opens what the settings ask for at start. Kidou_MainWindow means yes at 0, the other switches at
// 1. Unlike openChosenWindows, this puts the palette at its stored place, keeps references to the
// download windows and reopens the saved queues.
void App::openStartupWindows() {
    const prefa& p = *myglobal::Pref;
    if (p.Kidou_MainWindow == 0)
        if (app::ExtractorWindowPort* e = factory_.ExtractorWindow())
            e->Show();
    if (p.Kidou_SpeedDownloadWindow == 1)
        if (app::DownloadWindowPort* w = app::DownloadWindowOpener::NewSingle(factory_)) {
            w->Show();
            downloader_ = app::WindowRef<app::DownloadWindowPort>(w);
        }
    if (p.Kidou_DownloadWindow == 1)
        if (app::DownloadWindowPort* w = app::DownloadWindowOpener::NewMulti(factory_)) {
            w->Show();
            downloaderM_ = app::WindowRef<app::DownloadWindowPort>(w);
        }
    if (p.kidou_DropWindow == 1)
        openDropPalette(true);
    if (p.SDLwindowListSave == 1)
        MP_OpenSaveDLWindowS(true);
    if (p.MDLwindowListSave == 1)
        MP_OpenSaveDLWindowM(true);
    if (p.KidouLink == 1)
        MP_QBLKLink();
}

// When the factory shows no choice, the callback will not come, so the windows are opened directly
// with the settings as they are.
void App::startupTimerAction() {
    if (!factory_.ShowStartupChoice([this] { openChosenWindows(); }))
        openChosenWindows();
}

// Tells whether a window was opened, so that BringForward can fall back to the about window when
// none was.
bool App::openChosenWindows() {
    const prefa& p = *myglobal::Pref;
    bool opened = false;
    // A null window, one the factory does not provide, is skipped and does not count as opened.
    auto show = [&opened](app::WindowPort* w) {
        if (w) {
            w->Show();
            opened = true;
        }
    };
    if (p.Kidou_MainWindow == 0)
        show(factory_.ExtractorWindow());
    if (p.Kidou_SpeedDownloadWindow == 1)
        show(app::DownloadWindowOpener::NewSingle(factory_));
    if (p.Kidou_DownloadWindow == 1)
        show(app::DownloadWindowOpener::NewMulti(factory_));
    if (p.kidou_DropWindow == 1) {
        openDropPalette(false);
        // openDropPalette reports nothing back, so the answer rests on whether the factory has a
        // palette at all.
        opened = opened || factory_.Provides(WindowFactory::Kind::DropPalette);
    }
    return opened;
}

void App::MP_AuthorizationListRead() {
    SettingsFolder::TightenFile(
        SettingsFolder::Resolve().Folder.Child(AuthorizationListFile::kFileName));
    AuthorizationListFile::Read(*myglobal::Pref);
}

AuthorizationListFile::WriteResult App::MP_AuthorizationListWrite() {
    return AuthorizationListFile::Write(*myglobal::Pref);
}

// Writes nothing when the settings were never created or when their file could not be read at
// start-up.
void App::MP_AppClose() {
    if (myglobal::Pref && !settingsKept_)
        PrefFile::Write(*myglobal::Pref, p_OpenCheck);
}

void App::MP_ScriptRead() {
    hooks_.ScriptRead(*this);
}
void App::MP_ScriptURLTranslationPrefRead() {
    hooks_.ScriptURLTranslationPrefRead(*this);
}
void App::MP_ScriptReadURLTranslation() {
    hooks_.ScriptReadURLTranslation(*this);
}

// ------------------------------------------------------ saved queue windows

void App::MP_OpenSaveDLWindowS(bool) {
    reopenSaved("SDLlist_", false);
}

void App::MP_OpenSaveDLWindowM(bool) {
    reopenSaved("MDLlist_", true);
}

void App::reopenSaved(const char* prefix, bool multi) {
    // A window for each number n from 0 up whose file prefix + n exists, in
    // number order. Walking every number up to the largest one a name shows
    // would hang the start on a stray "SDLlist_999999999", so the numbers are
    // taken from the names of such files. The prefix is matched exactly, as
    // the file prefix + n is looked for: on a file system that tells letter
    // case apart, "sdllist_2" is not "SDLlist_2".
    const rt::FolderItem folder = SettingsFolder::Resolve().Folder;
    const std::string pre(prefix);
    // The set puts the numbers in numeric order whatever order the folder lists the names in: 2
    // comes before 10, though "10" sorts before "2" as text.
    std::set<long long> numbers;
    // Folder items are counted from 1.
    for (int i = 1, n = folder.Count(); i <= n; ++i) {
        const std::string name = folder.Item(i).Name();
        // A name shorter than the prefix fails the comparison, so the substr after it stays in
        // range. For "MDLlist_" the name "MDLlist_12" leaves "12" and gives 12, while
        // "MDLlist_12.bak" is refused for its dot.
        if (name.compare(0, pre.size(), pre) == 0 && isDecimalNumber(name.substr(pre.size())))
            numbers.insert(std::stoll(name.substr(pre.size())));
    }
    for (long long n : numbers) {
        // A multi list that an open window already holds is passed over, so two windows do not
        // work on one list.
        if (multi && MultiListFile::HeldByOpenWindow(std::to_string(n)))
            continue;
        app::DownloadWindowPort* w =
            multi ? factory_.NewMultiDownloadWindow() : factory_.NewSingleDownloadWindow();
        // The remaining numbers would ask the factory for the same kind of window, so the loop
        // ends here.
        if (!w)
            return;
        // Hidden while the list is read, so that the window appears already filled.
        w->Hide();
        w->MP_ListRead(std::to_string(n));
        w->Show();
    }
}

// ------------------------------------------------------------------- quit

bool App::Event_CancelClose() {
    // One window that refuses to close stops the quit before anything is deleted or written. The
    // settings are written after the windows have closed, so whatever a window stores in them
    // while closing is saved too.
    if (!factory_.CloseAllWindows())
        return false;
    MP_BackuplogDelete();
    MP_AppClose();
    return true;
}

void App::Quit() {
    // A quit signal may come while a window asks whether it may close.
    if (quitting_ || quitDone_)
        return;
    // Marks the time in which windows are being asked. A refusal clears it again, so a later Quit
    // can try anew; after a success quitDone_ stays set and Terminate is not called a second time.
    quitting_ = true;
    quitDone_ = Event_CancelClose();
    quitting_ = false;
    if (quitDone_)
        Terminate(0);
}

// Brings up the first thing available: an open window, then the windows chosen in the settings,
// then the about window. It does nothing before start-up is finished or once a quit has begun.
void App::BringForward() {
    if (!p_OpenCheck || quitting_ || quitDone_)
        return;
    if (factory_.WindowCount() > 0) {
        factory_.ShowWindow(0);
        return;
    }
    if (openChosenWindows())
        return;
    if (app::WindowPort* about = factory_.AboutWindow())
        about->Show();
}

void App::EnsureWindow() {
    // While the first-run timer is still set, its action is about to open windows, so none is
    // forced here.
    if (p_OpenCheck && factory_.WindowCount() == 0 && startupTimer_->Mode() == rt::Timer::ModeOff)
        BringForward();
}

// Deletes logs/backuplog.txt below DownloadRirekiFolder, or below the default folder in Documents
// when that setting gives no valid folder. A missing folder on the way ends the work quietly, and
// a directory bearing the file's name is left alone.
void App::MP_BackuplogDelete() {
    if (!myglobal::Pref)
        return;
    rt::FolderItem base(myglobal::Pref->DownloadRirekiFolder);
    if (!base.IsValid())
        base = rt::SpecialFolder::Documents().Child("Brackenmoore");
    if (!base.Directory())
        return;
    const rt::FolderItem logs = base.Child("logs");
    if (!logs.Directory())
        return;
    rt::FolderItem file = logs.Child("backuplog.txt");
    if (file.Exists() && !file.Directory())
        file.Delete();
}

// ------------------------------------------------------------------ menus

void App::Event_EnableMenuItems() {
    using Kind = WindowFactory::Kind;
    auto set = [this](const char* name, bool on) {
        menus_.SetEnabled(name, on);
    };
    set(AppMenuTable::kWindowClose, factory_.WindowCount() > 0);
    set(AppMenuTable::kDLfolderOpen, true);
    set(AppMenuTable::kDropWindow, factory_.Provides(Kind::DropPalette));
    set(AppMenuTable::kScrap, factory_.Provides(Kind::ScrapPad));
    set(AppMenuTable::kAbout, true);
    set(AppMenuTable::kLogWindow, factory_.Provides(Kind::LogWindow));
    set(AppMenuTable::kErrorLog, factory_.Provides(Kind::LogWindow));
    // The extraction commands need an extractor window and are disabled while g_stop is set.
    const bool extract = factory_.Provides(Kind::Extractor) && !myglobal::g_stop;
    set(AppMenuTable::kOneTouch, extract);
    set(AppMenuTable::kYomikomi, extract);
    set(AppMenuTable::kWebTorikomi, extract);
    // Only an open extractor is touched: its accessor would create it.
    if (myglobal::g_MainWindowCheck)
        if (app::ExtractorWindowPort* e = factory_.ExtractorWindow())
            e->SetSourceButtonEnabled(!myglobal::g_stop);
    set(AppMenuTable::kQuillbeck, factory_.Provides(Kind::ChatLink));
    set(AppMenuTable::kPreferences, factory_.Provides(Kind::Preferences));
    set(AppMenuTable::kReopenSingle, factory_.Provides(Kind::SingleDownload));
    set(AppMenuTable::kReopenMulti, factory_.Provides(Kind::MultiDownload));
    set(AppMenuTable::kQuit, true);
}

// Runs the command whose name matches, ignoring letter case, and returns the handler's answer.
// False does not prove that nothing happened: the palette, scrap and one-touch handlers act and
// still return false. An unknown name gives false as well.
bool App::HandleMenu(const std::string& name) {
    // Every command works on the settings, which exist once start-up has
    // created them.
    if (!myglobal::Pref)
        return false;
    using Handler = bool (App::*)();
    static const std::pair<const char*, Handler> handlers[] = {
        {AppMenuTable::kLogWindow, &App::_menu_logwindow_Action},
        {AppMenuTable::kErrorLog, &App::_menu_Errorlog_Action},
        {AppMenuTable::kDropWindow, &App::_menu_DropWindow_Action},
        {AppMenuTable::kScrap, &App::_menu_Scrap_Action},
        {AppMenuTable::kWindowClose, &App::_menu_WindowClose_Action},
        {AppMenuTable::kOneTouch, &App::_menu_OneTouch_Action},
        {AppMenuTable::kYomikomi, &App::_menu_yomikomi_Action},
        {AppMenuTable::kWebTorikomi, &App::_menu_webtorikomi_Action},
        {AppMenuTable::kQuillbeck, &App::_menu_quillbeck_Action},
        {AppMenuTable::kDLfolderOpen, &App::_menu_DLfolderOpen_Action},
        {AppMenuTable::kAbout, &App::_menu_apple_Action},
        {AppMenuTable::kPreferences, &App::_menu_pref_Action},
        {AppMenuTable::kReopenSingle, &App::_menu_SDLwindowOpen_Action},
        {AppMenuTable::kReopenMulti, &App::_menu_MDLwindowOpen_Action},
        {AppMenuTable::kQuit, &App::_menu_quit_Action},
    };
    for (const auto& [item, handler] : handlers)
        if (rt::EqualsCI(name, item))
            return (this->*handler)();
    return false;
}

bool App::_menu_logwindow_Action() {
    return logCommand(0);
}

bool App::_menu_Errorlog_Action() {
    return logCommand(1);
}

// Works as a switch for both log commands. With the window closed it opens on the given tab; open
// on the other tab, it changes over; open on the same tab, it closes. So choosing the error log
// (1) while the history (0) shows changes the tab, and choosing it again closes the window.
bool App::logCommand(int tab) {
    const prefa& p = *myglobal::Pref;
    // The flag is asked before the accessor, which is also what opens the window further down.
    if (myglobal::g_LogwindowCheck) {
        app::LogWindowPort* w = factory_.LogWindow();
        if (!w)
            return true;
        if (w->Tab() == tab) {
            w->Close();
            return true;
        }
        w->SetErrorText("");
        w->SetErrorText(myglobal::g_ErrorLog);
        // The rows must go before refillHistory, or entries already listed would appear twice.
        w->DeleteAllRows();
        w->SetTab(tab);
        refillHistory(*w);
        return true;
    }
    app::LogWindowPort* w = factory_.LogWindow();
    if (!w)
        return true;
    // A stored width of 0 means no place has been saved, and the window keeps its own bounds.
    if (p.LogwindowWidth > 0)
        w->SetBounds(p.LogwindowLeft, p.LogwindowTop, p.LogwindowWidth, p.LogwindowHeight);
    w->SetErrorText("");
    w->SetErrorText(myglobal::g_ErrorLog);
    w->DeleteAllRows();
    w->SetTab(tab);
    // The history command shows the window before the list fills, the
    // error-log command after.
    if (tab == 0)
        w->Show();
    refillHistory(*w);
    if (tab != 0)
        w->Show();
    return true;
}

// Log_hozon wins when both switches are 1. With neither set the list stays empty, as the callers
// have just cleared it.
void App::refillHistory(app::LogWindowPort& w) {
    if (myglobal::Pref->Log_hozon == 1)
        w.MP_LogRead();
    else if (myglobal::Pref->Log_kiroku == 1)
        w.MP_LogRead2();
}

bool App::_menu_DropWindow_Action() {
    // Goes by the palette that is actually open, not by DropWindowForm, which may have been
    // changed since it opened. Only when neither form is open does the command open one.
    if (myglobal::g_DropWindowCheck[0]) {
        if (app::WindowPort* w = factory_.DropPalette(0))
            w->Close();
    } else if (myglobal::g_DropWindowCheck[1]) {
        if (app::WindowPort* w = factory_.DropPalette(1))
            w->Close();
    } else {
        openDropPalette(true);
    }
    return false;
}

void App::openDropPalette(bool atStoredPlace) {
    const prefa& p = *myglobal::Pref;
    // Any DropWindowForm other than 0 selects form 1.
    app::WindowPort* w = factory_.DropPalette(p.DropWindowForm == 0 ? 0 : 1);
    if (!w)
        return;
    // Kept out of sight while it is placed, so that it does not jump across the screen.
    w->SetVisible(false);
    // The stored place counts only if a width above 0 was saved with it; without one the palette
    // stays where the factory put it.
    if (!atStoredPlace) {
        w->SetLeft(kPaletteFirstRunLeft);
        w->SetTop(kPaletteFirstRunTop);
    } else if (p.DropWindowWidth > 0) {
        // The palette opens folded whatever size it closed at.
        w->SetBounds(p.DropWindowLeft, p.DropWindowTop, 0, 0);
    }
    w->SetVisible(true);
    w->Show();
}

bool App::_menu_Scrap_Action() {
    const prefa& p = *myglobal::Pref;
    app::WindowPort* w = factory_.NewScrapWindow();
    // A height above 0 shows that bounds were saved earlier.
    if (w && p.ScrapWindowHeight > 0)
        w->SetBounds(p.ScrapWindowLeft, p.ScrapWindowTop, p.ScrapWindowWidth, p.ScrapWindowHeight);
    return false;
}

bool App::_menu_WindowClose_Action() {
    if (factory_.WindowCount() == 0)
        return true;
    factory_.CloseFrontWindow();
    return true;
}

bool App::_menu_OneTouch_Action() {
    if (app::ExtractorWindowPort* e = factory_.ExtractorWindow()) {
        e->Show();
        e->MP_OneTouch();
    }
    return false;
}

bool App::_menu_yomikomi_Action() {
    if (app::ExtractorWindowPort* e = factory_.ExtractorWindow()) {
        e->Show();
        e->mesop_yomikomi();
    }
    return true;
}

bool App::_menu_webtorikomi_Action() {
    if (app::ExtractorWindowPort* e = factory_.ExtractorWindow()) {
        e->Show();
        e->ShowWebImport();
    }
    return true;
}

bool App::_menu_quillbeck_Action() {
    MP_QBLKLink();
    return true;
}

// Serves both the start-up and the menu command. With the window already open it switches the link
// on or off; otherwise it opens the window, at its stored bounds if there are any.
void App::MP_QBLKLink() {
    const prefa& p = *myglobal::Pref;
    if (myglobal::g_QBLKwindowCheck) {
        if (app::ChatLinkWindowPort* w = factory_.ChatLinkWindow())
            toggleChatLink(*w);
        return;
    }
    app::ChatLinkWindowPort* w = factory_.ChatLinkWindow();
    if (!w)
        return;
    // A width below 1 means no bounds were stored, so the window is shown where it is.
    if (p.QBLKwindowWidth < 1) {
        w->Show();
        return;
    }
    w->SetVisible(false);
    w->SetBounds(p.QBLKwindowLeft, p.QBLKwindowTop, p.QBLKwindowWidth, p.QBLKwindowHeight);
    w->Show();
    w->SetVisible(true);
}

// Starts the link when there is no connection. Otherwise it resets the link and puts the menu item
// back to its linking text, so the menu again offers to connect.
void App::toggleChatLink(app::ChatLinkWindowPort& w) {
    if (!w.Connectioncheck()) {
        w.MP_QBLKLinkStart();
        return;
    }
    w.LinkInitialize();
    menus_.SetText(AppMenuTable::kQuillbeck, AppMenuTable::kQuillbeckLink);
}

bool App::_menu_DLfolderOpen_Action() {
    // A download window in front answers this command itself with its own
    // folder; reaching the application, it opens the default download folder.
    factory_.OpenFolder(myglobal::Pref->DLFolder);
    return true;
}

bool App::_menu_apple_Action() {
    if (app::WindowPort* about = factory_.AboutWindow())
        about->Show();
    return true;
}

bool App::_menu_pref_Action() {
    if (app::WindowPort* w = factory_.PreferencesWindow())
        w->Show();
    return true;
}

bool App::_menu_SDLwindowOpen_Action() {
    MP_OpenSaveDLWindowS(false);
    return true;
}

bool App::_menu_MDLwindowOpen_Action() {
    // reopenSaved skips the lists that open windows hold, so repeating the command does not open
    // those a second time.
    MP_OpenSaveDLWindowM(false);
    return true;
}

bool App::_menu_quit_Action() {
    Quit();
    return true;
}

// ------------------------------------------- documents and second starts

void App::Event_OpenDocument(const std::string& path) {
    // Nothing is queued here: a path that comes before start-up is finished, or while g_stop is
    // set, is not opened. Paths sent by a second start wait in pending_ until start-up is done.
    if (!p_OpenCheck || myglobal::g_stop)
        return;
    if (!factory_.Provides(WindowFactory::Kind::Extractor)) {
        qWarning("Event_OpenDocument: no URL extractor window exists in the program yet; "
                 "not opened: %s",
                 path.c_str());
        return;
    }
    if (app::ExtractorWindowPort* e = factory_.ExtractorWindow())
        e->OpenDocument(path);
}

void App::Receive(const app::SecondStartMessage& message) {
    pending_.push_back(message);
    // Before start-up is finished the message only waits; Event_Open starts the timer for it at
    // its end.
    if (p_OpenCheck)
        dispatchTimer_->SetMode(rt::Timer::ModeSingle);
}

void App::dispatchPending() {
    // One message at a time: a handler may open windows whose Open runs
    // further code, and a message that arrives meanwhile joins the end.
    while (!pending_.empty()) {
        // Taken out of the queue before it is handled. If a handler turns the event loop and this
        // function is entered again, the same message is not dispatched twice, and no reference
        // into the changing queue is held.
        const app::SecondStartMessage m = std::move(pending_.front());
        pending_.pop_front();
        dispatch(m);
    }
}

// Chooses the action by the message's verb; an unknown verb is ignored.
void App::dispatch(const app::SecondStartMessage& m) {
    if (m.verb == "uasw") {
        myglobal::MG_OpenSingleDownloadWindow(m.argument, "");
    } else if (m.verb == "uamw") {
        myglobal::MG_OpenMultiDownloadWindow(m.argument, "");
    } else if (m.verb == "extu") {
        // An empty argument is dropped without a warning. The warning comes only when the hook
        // answers false, and the argument goes through HideSecrets before it reaches the log.
        if (!m.argument.empty() && !hooks_.MG_Extractor(m.argument))
            qWarning("MG_Extractor: no web extraction exists in the program yet; not started: %s",
                     LogModule::HideSecrets(m.argument).c_str());
    } else if (m.verb == "odoc") {
        Event_OpenDocument(m.argument);
    }
}
