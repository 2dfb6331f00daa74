/*
 * Opens download windows for URLs that come from outside and clears closed ones from the global
 * lists. The two open functions go through openWith, which takes the factory from the current App,
 * has NewSingle or NewMulti build a hidden window, then shows it and passes on the URL. Both
 * builders dereference myglobal::Pref, so preferences must exist before either is called.
 */
#include "app/DownloadWindowOpener.h"

#include "app/App.h"
#include "app/DownloadWindowPort.h"
#include "app/WindowFactory.h"
#include "base/myglobal.h"
#include "common/LogModule.h"
#include "runtime/Thread.h"
#include "settings/prefa.h"

#include <QtCore/QtDebug>

namespace app {

namespace {

// The flag is the caller's global for one kind of window, so once it is set, later windows of that
// kind pass through unmarked.
void markFirst(DownloadWindowPort& w, bool& flag) {
    if (!flag) {
        w.SetFirstSetupCheck(true);
        flag = true;
    }
}

void notOpened(const char* opener, const std::string& url) {
    qWarning("%s: no window of this kind exists in the program yet; not opened: %s", opener,
             LogModule::HideSecrets(url).c_str());
}

template <typename Open>
void openWith(Open open, const char* opener, const std::string& url, const std::string& referer) {
    App* app = App::Current();
    // Pref is tested here on behalf of the builders. No App, no preferences and a factory without
    // such a window all end as nullptr and are reported alike.
    DownloadWindowPort* w = app && myglobal::Pref ? open(app->Factory()) : nullptr;
    if (!w) {
        notOpened(opener, url);
        return;
    }
    w->Show();
    w->ReadURL(url, referer);
}

} // namespace

DownloadWindowPort* DownloadWindowOpener::NewSingle(WindowFactory& factory) {
    DownloadWindowPort* w = factory.NewSingleDownloadWindow();
    if (!w)
        return nullptr;
    w->Hide();
    const prefa& p = *myglobal::Pref;
    // Its height is the layout's.
    if (p.DownloadWindowWidth > 0)
        w->SetBounds(p.DownloadWindowLeft, p.DownloadWindowTop, p.DownloadWindowWidth, 0);
    markFirst(*w, myglobal::g_FirstOpenCheckS);
    return w;
}

DownloadWindowPort* DownloadWindowOpener::NewMulti(WindowFactory& factory) {
    DownloadWindowPort* w = factory.NewMultiDownloadWindow();
    if (!w)
        return nullptr;
    w->Hide();
    const prefa& p = *myglobal::Pref;
    // The height decides here, where the single window goes by its width; at 0 or less no stored
    // bounds are applied.
    if (p.DownloadWindowMHeight > 0)
        w->SetBounds(p.DownloadWindowMLeft, p.DownloadWindowMTop, p.DownloadWindowMWidth,
                     p.DownloadWindowMHeight);
    markFirst(*w, myglobal::g_FirstOpenCheckM);
    return w;
}

} // namespace app

namespace myglobal {

void MG_OpenSingleDownloadWindow(const std::string& url, const std::string& referer) {
    app::openWith(app::DownloadWindowOpener::NewSingle, "MG_OpenSingleDownloadWindow", url,
                  referer);
}

void MG_OpenMultiDownloadWindow(const std::string& url, const std::string& referer) {
    app::openWith(app::DownloadWindowOpener::NewMulti, "MG_OpenMultiDownloadWindow", url, referer);
}

namespace {

// The window pointer is only compared, never dereferenced. A list {A, W, W} becomes {A, null,
// null} for W.
template <typename W> void emptyEntries(std::vector<W*>& list, W* window) {
    // An index is used because code run during the yield may resize the list, which would
    // invalidate iterators.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == window)
            list[i] = nullptr;
        rt::yieldToLoop();
    }
}

} // namespace

void MG_DownloadWindowS_Nil(DownloadWindow* window) {
    emptyEntries(g_DownloaderS, window);
}

void MG_DownloadWindowM_Nil(DownloadWindowM* window) {
    emptyEntries(g_DownloaderM, window);
}

} // namespace myglobal
