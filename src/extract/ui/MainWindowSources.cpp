// Where the extractor's input comes from: the source button's menu (the web
// import dialog, a text file, a list crawl over listed URLs, a browser's
// front page), the one-touch extraction from the chosen browser, its button's
// icon, and the quick settings drawer whose filter tabs each job start reads.

#include "extract/ui/MainWindow.h"

#include "base/myglobal.h"
#include "common/BrowserIcon.h"
#include "common/PlatformServices.h"
#include "common/TextCharset.h"
#include "extract/ExtractRun.h"
#include "extract/ExtractionSources.h"
#include "extract/ExtractionStart.h"
#include "extract/FilterModule.h"
#include "extract/LinkStore.h"
#include "extract/URLPath.h"
#include "extract/ui/QuickWindow.h"
#include "extract/ui/URLwindow.h"
#include "runtime/Text.h"
#include "runtime/ui/ProjectPictures.h"
#include "settings/prefa.h"

using myglobal::Pref;

namespace {

// The browser queries of the platform layer, each asked with one parameter,
// an empty text.
std::string platformQuery(int browser, bool source) {
    const ScriptParameters p{std::string()};
    if (source) {
        switch (browser) {
        case 0:
            return SourceSafari(p);
        case 1:
            return GetSourceIE(p);
        default:
            return {};
        }
    }
    switch (browser) {
    case 0:
        return GetUrlSafari(p);
    case 1:
        return GetUrlIE(p);
    case 2:
        return GetUrlCamino(p);
    case 3:
        return GetUrlMozilla(p);
    case 4:
        return GetUrlOmniWeb(p);
    case 5:
        return GetUrliCab(p);
    case 6:
        return GetUrlOpera(p);
    case 7:
        return GetUrlNC(p);
    case 8:
        return GetUrlFireFox2(p);
    default:
        return {};
    }
}

} // namespace

std::function<std::string(int, bool)> MainWindow::BrowserQuery = platformQuery;

void MainWindow::BevelButton3_Open() {
    rt::BevelButton& b = BevelButton3();
    b.DeleteAllRows();
    for (const std::string& row : ExtractionSources::MenuRows())
        b.AddRow(row);
}

void MainWindow::BevelButton3_Action() {
    // The drawer's quick filters as they stand apply to whatever the row
    // starts.
    MP_QuickFilters();
    MP_SourceChoice(BevelButton3().MenuValue());
}

void MainWindow::MP_SourceChoice(int row) {
    using namespace ExtractionSources;
    switch (row) {
    case RowWeb:
        ShowWebImport();
        return;
    case RowFile:
        mesop_yomikomi();
        return;
    case RowSelected:
    case RowAll: {
        SelListBox& list = ListBox1();
        if (list.ListCount() == 0)
            return;
        std::vector<std::string> rows;
        std::vector<bool> selected;
        for (int r = 0; r < list.ListCount(); ++r) {
            rows.push_back(list.List(r));
            selected.push_back(list.Selected(r));
        }
        for (std::string& url : QueueRows(rows, selected, row == RowSelected))
            p_URLListLink.push_back(std::move(url));
        MP_URLListLink();
        return;
    }
    default:
        break;
    }
    const int browser = BrowserOfRow(row);
    if (browser < 0)
        return;
    const std::optional<std::string> url = BrowserURL(browser, BrowserQuery(browser, false));
    if (url)
        ShowWebImport(*url);
}

void MainWindow::ShowWebImport() {
    URLwindow::Instance().ShowWithin(*this);
}

void MainWindow::ShowWebImport(const std::string& url) {
    URLwindow& dialog = URLwindow::Instance();
    dialog.ShowWithin(*this);
    dialog.PutURL(url, true);
}

void MainWindow::BevelButton10_Action() {
    MP_QuickFilters();
    MP_OneTouch();
}

void MainWindow::MP_OneTouch() {
    // Started while an extraction runs, the reset would pull the crawl's
    // state from under it.
    if (!Pref || myglobal::g_stop)
        return;
    const int browser = Pref->DefaultBrowser;
    MP_Initialize();
    URLALL::LinkStore& links = URLALL::Links();
    // The web flags are set only where a crawl starts: left set without one,
    // they would make the next list-up of the text list the empty link store
    // instead.
    const auto crawl = [&](const std::string* source, const std::string& url) {
        myglobal::g_webget = true;
        links.g_hajimeteget = true;
        if (!source) {
            StartCrawl(URLALL::ExtractRun::BeginExclusive());
            return;
        }
        // The page as the browser has it: the crawl begins on it and no
        // request goes out for it. Its run writes the counters, the parse
        // bar and the statuses of the link extraction on the sheet, as a
        // fetched start page's does.
        const std::shared_ptr<URLALL::ExtractRun> run = URLALL::ExtractRun::BeginExclusive();
        myglobal::g_stop = true;
        waitwindow& w = Wait();
        w.Watch(run);
        w.StaticText1().SetText("取得中");
        w.StaticText5().SetVisible(false);
        w.StaticText3().SetVisible(false);
        if (!w.Visible())
            w.ShowWithin(*this);
        links.g_Domain = URLALL::MG_Domain(Pref->URLsave);
        BeginMessageRun();
        crawler_.StartWithPage(run, *source, url);
    };
    if (browser == 0 || browser == 1) {
        const std::string source = myglobal::MG_textcon(BrowserQuery(browser, true));
        const std::string url = myglobal::MG_textcon(BrowserQuery(browser, false));
        const bool http = rt::StartsWithCI(url, "http://");
        if (browser == 0 || http)
            Pref->URLsave = url;
        if (!source.empty()) {
            crawl(&source, url);
        } else if (browser == 0 ? !url.empty() : http) {
            crawl(nullptr, url);
        } else if (browser == 0) {
            URLwindow::ShowAlone("", true);
        }
        return;
    }
    if (browser >= 2 && browser <= 8)
        myglobal::MG_Extractor(myglobal::MG_textcon(BrowserQuery(browser, false)));
}

void MainWindow::MP_Browser() {
    if (!Pref)
        return;
    const std::string picture = BrowserIcon::PictureFor(Pref->DefaultBrowser);
    if (picture.empty())
        return;
    BevelButton10().SetIcon(rt::ProjectPictures::Icon(picture));
}

// --- The quick settings drawer.

void MainWindow::MP_QuickFilters() {
    if (p_QuickWindow) {
        const FilterModule::QuickFilterDrawer panels = p_QuickWindow->Panels();
        FilterModule::MG_FilterQuickPref(&panels);
    } else {
        FilterModule::MG_FilterQuickPref(nullptr);
    }
}

void MainWindow::BevelButton12_Action() {
    if (!p_QuickWindow) {
        if (drawer_)
            rt::Window::DisposeLater(std::move(drawer_));
        drawer_ = std::make_unique<QuickWindow>();
        p_QuickWindow = drawer_.get();
        if (Height() < 420)
            SetHeight(450);
        SetMinHeight(450);
        drawer_->ShowWithin(*this, rt::Window::EdgeRight);
        return;
    }
    SetMinHeight(350);
    closeDrawer();
}

void MainWindow::closeDrawer() {
    p_QuickWindow = nullptr;
    if (!drawer_)
        return;
    std::unique_ptr<QuickWindow> drawer = std::move(drawer_);
    if (!drawer->IsClosed())
        drawer->Close();
    rt::Window::DisposeLater(std::move(drawer));
}

void MainWindow::DrawerGone(QuickWindow* drawer) {
    if (drawer == p_QuickWindow)
        closeDrawer();
}

void MainWindow::PrefsConfirmed() {
    EditField1().URL_OFF = !Pref || Pref->ClickableURL == 0;
    if (p_QuickWindow)
        p_QuickWindow->MP_Set();
    MP_Browser();
    MP_ToolButtonSet();
}
