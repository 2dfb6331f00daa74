/*
 * Passes the application's calls on to the URL extractor window and installs the hooks through
 * which that window reaches the rest of the program. The constructor sets them and the destructor
 * clears them, so registration, the preferences and the scrap pad are reachable from the extractor
 * only while an adapter lives. Most calls go through MainWindow::Instance(), which opens a window
 * when there is none; Close, IsClosed and the preferences refresh use IfOpen() and leave a missing
 * window missing.
 */
#include "app/ui/ExtractorWindowAdapter.h"

#include "app/App.h"
#include "app/ui/DownloadWindowLinks.h"
#include "app/ui/WindowOpeners.h"
#include "extract/ExtractionStart.h"
#include "extract/ui/MainWindow.h"
#include "multi/ui/DownloadWindowM.h"
#include "prefs/PrefsServices.h"
#include "single/ui/DownloadWindow.h"

namespace app {

// The hooks capture nothing and belong to the program, not to this object: each finds its
// application or window at the time it is called.
ExtractorWindowAdapter::ExtractorWindowAdapter() {
    // The start-up download windows, which registration fills first.
    MainWindow::StartupSingle = [] {
        App* a = App::Current();
        // Without an application, or with a downloader of another class, the answer is nullptr.
        return a ? dynamic_cast<DownloadWindow*>(a->Downloader()) : nullptr;
    };
    MainWindow::StartupMulti = [] {
        App* a = App::Current();
        return a ? dynamic_cast<DownloadWindowM*>(a->DownloaderM()) : nullptr;
    };
    // Registration, the preferences and the scrap pad.
    MainWindow::RegistrationWindows = [](bool multi) {
        return multi ? MultiRegistrationWindows() : SingleRegistrationWindows();
    };
    MainWindow::ShowPreferences = [](int page) {
        windows::ShowPreferences(page);
    };
    MainWindow::NewScrapWindow = [](const rt::URLDictionary& links) {
        windows::NewScrapWindow(links);
    };
    // A web extraction started anywhere (a second start with --extu, the
    // window's own sources) runs in the extractor window.
    myglobal::SetCrawlStarter([](std::shared_ptr<URLALL::ExtractRun> run) {
        MainWindow::Instance().StartCrawl(std::move(run));
    });
    // The confirmed preferences reach an open extractor's drawer and icon.
    prefs::PrefsServices::OnExtractorRefresh = [] {
        // Confirming the preferences must not open an extractor, so a missing window is skipped.
        if (MainWindow* w = MainWindow::IfOpen())
            w->PrefsConfirmed();
    };
}

// Clears the same shared hooks the constructor set. With two adapters alive, the end of either
// would unhook both.
ExtractorWindowAdapter::~ExtractorWindowAdapter() {
    myglobal::SetCrawlStarter(nullptr);
    prefs::PrefsServices::OnExtractorRefresh = nullptr;
    MainWindow::StartupSingle = nullptr;
    MainWindow::StartupMulti = nullptr;
    MainWindow::RegistrationWindows = nullptr;
    MainWindow::ShowPreferences = nullptr;
    MainWindow::NewScrapWindow = nullptr;
}

void ExtractorWindowAdapter::Show() {
    MainWindow::Instance().Show();
}
void ExtractorWindowAdapter::Hide() {
    MainWindow::Instance().Hide();
}
// With no window open there is nothing to close, and that counts as success; otherwise the
// window's own answer is returned, false when it stays open.
bool ExtractorWindowAdapter::Close() {
    MainWindow* w = MainWindow::IfOpen();
    return !w || w->Close();
}
bool ExtractorWindowAdapter::IsClosed() const {
    return MainWindow::IfOpen() == nullptr;
}
void ExtractorWindowAdapter::SetVisible(bool visible) {
    MainWindow::Instance().SetVisible(visible);
}
void ExtractorWindowAdapter::SetLeft(int left) {
    MainWindow::Instance().SetLeft(left);
}
void ExtractorWindowAdapter::SetTop(int top) {
    MainWindow::Instance().SetTop(top);
}
void ExtractorWindowAdapter::SetWidth(int width) {
    MainWindow::Instance().SetWidth(width);
}
void ExtractorWindowAdapter::SetHeight(int height) {
    MainWindow::Instance().SetHeight(height);
}
void ExtractorWindowAdapter::SetBounds(int left, int top, int width, int height) {
    MainWindow::Instance().SetBounds(left, top, width, height);
}
void ExtractorWindowAdapter::MP_OneTouch() {
    MainWindow::Instance().MP_OneTouch();
}
void ExtractorWindowAdapter::mesop_yomikomi() {
    MainWindow::Instance().mesop_yomikomi();
}
void ExtractorWindowAdapter::ShowWebImport() {
    MainWindow::Instance().ShowWebImport();
}
void ExtractorWindowAdapter::OpenDocument(const std::string& path) {
    MainWindow::Instance().OpenDocument(path);
}
void ExtractorWindowAdapter::SetSourceButtonEnabled(bool enabled) {
    MainWindow::Instance().BevelButton3().SetEnabled(enabled);
}
void ExtractorWindowAdapter::StartCrawl(std::shared_ptr<URLALL::ExtractRun> run) {
    MainWindow::Instance().StartCrawl(std::move(run));
}

} // namespace app
