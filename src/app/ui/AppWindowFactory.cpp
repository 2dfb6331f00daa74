#include "app/ui/AppWindowFactory.h"

#include "app/App.h"
#include "app/ProgramHooks.h"
#include "extract/ui/MainWindow.h"
#include "forms/ui/FormWindow.h"
#include "forms/ui/HeaderWindow.h"
#include "intake/ui/ClipboardTimer.h"
#include "intake/ui/DropWindow.h"
#include "intake/ui/DropWindow2.h"
#include "intake/ui/QBLKwindow.h"
#include "intake/ui/ScrapWindow.h"
#include "items/ui/MItemInfoWindow.h"
#include "multi/ui/DownloadWindowM.h"
#include "prefs/PrefsServices.h"
#include "prefs/ui/Kankyou.h"
#include "runtime/FolderItem.h"
#include "runtime/ui/DesktopServices.h"
#include "runtime/ui/Dialogs.h"
#include "runtime/ui/Window.h"

#include "scripts/ui/ScriptWindow.h"
#include "single/ui/DownloadWindow.h"
#include <QtGui/QScreen>
#include <QtWidgets/QMainWindow>

namespace app {

AppWindowFactory::AppWindowFactory() {
    // The floating script windows of the download windows, and the reloads
    // of the application they ask for after each option change.
    ScriptWindow::Defaults().ReloadOptions = [] {
        if (App* app = App::Current())
            app->MP_ScriptURLTranslationPrefRead();
    };
    ScriptWindow::Defaults().ReloadScripts = [] {
        if (App* app = App::Current())
            app->MP_ScriptReadURLTranslation();
    };
    const auto newScriptWindow = []() -> std::unique_ptr<rt::Window> {
        return std::make_unique<ScriptWindow>();
    };
    DownloadWindow::NewScriptWindow = newScriptWindow;
    DownloadWindowM::NewScriptWindow = newScriptWindow;
    // The item settings sheet's "HTMLソース解析": a form's result page into
    // the URL extractor's text area.
    MItemInfoWindow::ToExtractor = [](const std::string& text) {
        MainWindow& extractor = MainWindow::Instance();
        extractor.Show();
        extractor.EditField1().SetText(text);
    };
    // The item settings sheet's forms go to a form sender, which sends
    // through the tool that found them, or writes them into the sheet for
    // the download; a sheet closed meanwhile drops them.
    MItemInfoWindow::NewFormWindow = [](const items::FormSenderLink& link,
                                        const std::string& address, const std::string& forms) {
        forms::ui::FormOwner owner;
        owner.PageCharset = link.PageCharset();
        owner.PageBase = link.PageBase();
        owner.Send = [link](const std::string& url, const std::string& body, bool isGet) {
            link.SendNow(url, body, isGet);
        };
        owner.WriteForDownload = [link](const std::string& url, const std::string& body) {
            link.SendAtDownload(url, body);
        };
        forms::ui::OpenFormWindow(link.Widget(), address, forms, std::move(owner));
    };
    MItemInfoWindow::ToScrapWindow = [](const std::string& text) {
        ScrapWindow::OpenWithText(text);
    };
    // The start-up download windows, which the scrap pad's registration
    // fills while their queues are empty.
    ScrapWindow::StartupSingle = [] {
        App* a = App::Current();
        return a ? dynamic_cast<DownloadWindow*>(a->Downloader()) : nullptr;
    };
    ScrapWindow::StartupMulti = [] {
        App* a = App::Current();
        return a ? dynamic_cast<DownloadWindowM*>(a->DownloaderM()) : nullptr;
    };
    ProgramHooks::NewClipboardWatcher = [] {
        return std::make_unique<ClipboardTimer>();
    };
    // The preferences window's "編集" opens the custom header editor.
    prefs::PrefsServices::HeaderEditor() = [] {
        forms::ui::HeaderWindow::Instance();
    };
}
AppWindowFactory::~AppWindowFactory() {
    ScrapWindow::StartupSingle = nullptr;
    ScrapWindow::StartupMulti = nullptr;
}

bool AppWindowFactory::Provides(Kind kind) const {
    return kind == Kind::LogWindow || kind == Kind::SingleDownload || kind == Kind::MultiDownload ||
           kind == Kind::Preferences || kind == Kind::Extractor || kind == Kind::ScrapPad ||
           kind == Kind::DropPalette || kind == Kind::ChatLink;
}

WindowPort* AppWindowFactory::NewScrapWindow() {
    // The window owns itself and is released after it has closed; the
    // application places it from the stored bounds.
    return ScrapWindow::New();
}

DownloadWindowPort* AppWindowFactory::NewSingleDownloadWindow() {
    // The window owns itself and is released after it has closed.
    return DownloadWindow::New();
}

DownloadWindowPort* AppWindowFactory::NewMultiDownloadWindow() {
    auto* w = new DownloadWindowM();
    w->OwnSelf();
    w->EnsureOpen();
    return w;
}

WindowPort* AppWindowFactory::PreferencesWindow() {
    return &Kankyou::Instance();
}

WindowPort* AppWindowFactory::DropPalette(int form) {
    if (form == 0)
        return &DropWindow::Instance();
    return &DropWindow2::Instance();
}

ChatLinkWindowPort* AppWindowFactory::ChatLinkWindow() {
    return &QBLKwindow::Instance();
}

ExtractorWindowPort* AppWindowFactory::ExtractorWindow() {
    return &extractor_;
}

LogWindowPort* AppWindowFactory::LogWindow() {
    return &log_;
}

WindowPort* AppWindowFactory::AboutWindow() {
    // A closed window is hidden for good; the next showing needs a new one.
    if (!about_ || about_->IsClosed())
        about_ = std::make_unique<app::AboutWindow>();
    return about_.get();
}

bool AppWindowFactory::ShowStartupChoice(std::function<void()> chosen) {
    if (!startup_ || startup_->IsClosed())
        startup_ = std::make_unique<StartupWindow>();
    // On the first run the About box is up: the question opens below it (or
    // above, where the screen has no room below), not over it, and its OK
    // ends the first-run greeting with it.
    const bool greeting = about_ && !about_->IsClosed() && about_->Visible();
    if (greeting && !startup_->Visible()) {
        constexpr int kGap = 12;
        const QRect a = about_->qtWindow()->frameGeometry();
        const QScreen* screen = about_->qtWindow()->screen();
        const QRect area = screen ? screen->availableGeometry() : QRect();
        const int height = startup_->Height() + (a.height() - about_->Height());
        int top = a.bottom() + 1 + kGap;
        if (!area.isEmpty() && top + height - 1 > area.bottom())
            top = a.top() - kGap - height;
        startup_->SetLeft(a.center().x() - startup_->Width() / 2);
        startup_->SetTop(top + (a.height() - about_->Height()));
    }
    startup_->Chosen = [this, greeting, chosen = std::move(chosen)] {
        if (greeting && about_ && !about_->IsClosed())
            about_->Close();
        if (chosen)
            chosen();
    };
    startup_->Show();
    return true;
}

int AppWindowFactory::WindowCount() const {
    return rt::WindowCount();
}

bool AppWindowFactory::CloseFrontWindow() {
    rt::Window* w = rt::FrontWindow();
    return w && w->Close();
}

void AppWindowFactory::ShowWindow(int index) {
    if (index >= 0 && index < rt::WindowCount())
        rt::WindowAt(index)->Show();
}

bool AppWindowFactory::CloseAllWindows() {
    // A window that closes leaves the order; one that refuses ends the quit.
    // The bound only guards against a window that reports closing and stays.
    for (int guard = 0; rt::WindowCount() > 0 && guard < 100000; ++guard)
        if (!rt::WindowAt(0)->Close(true))
            return false;
    return true;
}

void AppWindowFactory::ShowMessage(const std::string& text) {
    rt::Dialogs::MsgBox(text);
}

bool AppWindowFactory::OpenFolder(const std::string& path) {
    return rt::DesktopServices::OpenFolder(rt::FolderItem(path));
}

} // namespace app
