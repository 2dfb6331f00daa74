// The list leaves the scrap pad: registration into a multi-download or
// single-download window ("URL登録"), and the exchange of URL lists with the
// URL extractor window.

#include "intake/ui/ScrapWindow.h"

#include "base/myglobal.h"
#include "extract/ui/MainWindow.h"
#include "intake/ScrapPadExchange.h"
#include "intake/ScrapPadRegistration.h"
#include "multi/ui/DownloadWindowM.h"
#include "runtime/ui/Dialogs.h"
#include "settings/prefa.h"
#include "single/ui/DownloadWindow.h"

#include <exception>

namespace {

// A download window as registration reaches it.
class SingleTarget : public TourokuWindow {
public:
    explicit SingleTarget(DownloadWindow& w) : w_(w) {}
    int QueueRows() const override { return w_.ListBox1().ListCount(); }
    double Label() const override { return w_.p_Label; }
    void ReadDownloadList(const std::string& text, const std::string& referer) override {
        w_.MP_ReadDownloadList(text, referer, false);
    }
    void Show() override { w_.Show(); }
    bool DownloadStarted() const override { return w_.p_DownloadStartCheck; }
    void AutoStart() override { w_.MP_StartPush(); }

private:
    DownloadWindow& w_;
};

class MultiTarget : public TourokuWindow {
public:
    explicit MultiTarget(DownloadWindowM& w) : w_(w) {}
    int QueueRows() const override { return w_.ListBox1().ListCount(); }
    double Label() const override { return w_.p_Label; }
    void ReadDownloadList(const std::string& text, const std::string& referer) override {
        w_.MP_ReadDownloadList(text, referer, true, false);
    }
    void Show() override { w_.Show(); }
    bool DownloadStarted() const override { return w_.p_DownloadStartCheck; }
    void AutoStart() override { w_.AutoStartTimer().SetMode(rt::Timer::ModeSingle); }

private:
    DownloadWindowM& w_;
};

// The start-up window of the kind while it is open, wrapped; else nullptr.
template <typename W, typename T>
std::unique_ptr<TourokuWindow> startupTarget(const std::function<W*()>& startup) {
    W* w = startup ? startup() : nullptr;
    if (!w || w->IsClosed())
        return nullptr;
    return std::make_unique<T>(*w);
}

} // namespace

void ScrapWindow::BevelButton9_Action() {
    if (ListBox1().ListCount() == 0)
        return;
    switch (PopupMenu1().ListIndex()) {
    case 0:
        MP_DLURLTouroku(true);
        break;
    case 1:
        MP_DLURLTouroku(false);
        break;
    case 2:
        MainWindow::Instance().Show();
        MP_URLlistExSend();
        break;
    default:
        break;
    }
}

void ScrapWindow::MP_DLURLTouroku(bool multi) {
    // The rows and their referers are taken before any is handed over, so
    // that an edit of the list while the hand-over runs cannot cut it short.
    std::vector<ScrapPad::Row> rows;
    for (const std::string& url : Rows())
        rows.emplace_back(url, ScrapPad::Referer(p_URLDic, url));
    const int autoDL = myglobal::Pref ? myglobal::Pref->AutoDL : 0;
    try {
        std::unique_ptr<TourokuWindow> made;
        if (multi) {
            const auto startup = startupTarget<DownloadWindowM, MultiTarget>(StartupMulti);
            ScrapPad::Register(
                rows, startup.get(),
                [&made]() -> TourokuWindow& {
                    auto* w = new DownloadWindowM();
                    w->OwnSelf();
                    w->EnsureOpen();
                    made = std::make_unique<MultiTarget>(*w);
                    return *made;
                },
                autoDL);
        } else {
            const auto startup = startupTarget<DownloadWindow, SingleTarget>(StartupSingle);
            ScrapPad::Register(
                rows, startup.get(),
                [&made]() -> TourokuWindow& {
                    made = std::make_unique<SingleTarget>(*DownloadWindow::New());
                    return *made;
                },
                autoDL);
        }
    } catch (const std::exception&) {
        rt::Dialogs::MsgBox("登録エラー", content());
    }
}

void ScrapWindow::MP_URLListUketori(const rt::URLDictionary& dict) {
    for (const std::string& url : ScrapPad::Receive(p_URLDic, dict))
        ListBox1().AddRow(url);
    // The count label follows every other change of the rows; a received
    // list changes them too.
    MP_ListCountPrint();
}

void ScrapWindow::MP_URLlistExSend() {
    ScrapPad::KeepListed(p_URLDic, Rows());
    MainWindow::Instance().MP_URLListUketori(p_URLDic);
}
