// The list leaves the scrap pad: registration into a multi-download or
// single-download window ("URL登録"), and the exchange of URL lists with the
// URL extractor window.

#include "intake/ui/ScrapWindow.h"

#include "app/ui/DownloadWindowLinks.h"
#include "app/ui/WindowOpeners.h"
#include "base/myglobal.h"
#include "intake/ScrapPadExchange.h"
#include "intake/ScrapPadRegistration.h"
#include "runtime/ui/Dialogs.h"
#include "settings/prefa.h"

#include <exception>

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
        app::windows::ShowExtractor();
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
            const auto startup = app::RegistrationTarget(StartupMulti ? StartupMulti() : nullptr);
            ScrapPad::Register(
                rows, startup.get(),
                [&made]() -> TourokuWindow& {
                    made = app::RegistrationTarget(app::NewMultiDownloadWindow());
                    return *made;
                },
                autoDL);
        } else {
            const auto startup = app::RegistrationTarget(StartupSingle ? StartupSingle() : nullptr);
            ScrapPad::Register(
                rows, startup.get(),
                [&made]() -> TourokuWindow& {
                    made = app::RegistrationTarget(app::NewSingleDownloadWindow());
                    return *made;
                },
                autoDL);
        }
    } catch (const std::exception&) {
        rt::Dialogs::MsgBox("登録エラー", content());
    }
}

void ScrapWindow::MP_URLListUketori(const rt::URLDictionary& dict) {
    takeRows(ScrapPad::Receive(p_URLDic, dict));
    // The count label follows every other change of the rows; a received
    // list changes them too.
    MP_ListCountPrint();
}

void ScrapWindow::MP_URLlistExSend() {
    ScrapPad::KeepListed(p_URLDic, Rows());
    app::windows::ExtractorTakeURLList(p_URLDic);
}
