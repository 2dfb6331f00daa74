/*
 * Forwards each call to the window class that does the work, so callers need none of the headers
 * included here. Calls through Instance() work on the single window of their class, while the two
 * custom header calls go through Existing() and do nothing when it gives null.
 */
#include "app/ui/WindowOpeners.h"

#include "extract/ui/MainWindow.h"
#include "extract/ui/URLwindow.h"
#include "forms/ui/FormWindow.h"
#include "intake/ui/ScrapWindow.h"
#include "prefs/ui/Kankyou.h"
#include "runtime/ui/TabPanel.h"

#include <utility>

namespace app::windows {

void ShowPreferences(int tab) {
    Kankyou& prefs = Kankyou::Instance();
    prefs.Show();
    // Page 0 is a valid choice, so only a negative tab, such as the default -1, leaves the current
    // page alone.
    if (tab >= 0)
        prefs.TabPanel1().SetValue(tab);
}

void CustomHeadersChanged() {
    if (Kankyou* prefs = Kankyou::Existing())
        prefs->MP_CustomHeaderSetup();
}

void CustomHeadersRenumbered(const std::function<int(int)>& renumber) {
    if (Kankyou* prefs = Kankyou::Existing())
        prefs->MP_CustomHeaderFollow(renumber);
}

void MakeExtractor() {
    MainWindow::Instance();
}

void ShowExtractor() {
    MainWindow::Instance().Show();
}

void ExtractorDrop(rt::DragItem& item) {
    MainWindow::Instance().MP_DropObject(item);
}

void ExtractorTakeURLList(const rt::URLDictionary& links) {
    MainWindow::Instance().MP_URLListUketori(links);
}

void ShowWebImportAlone(const std::string& url) {
    URLwindow::ShowAlone(url, false);
}

void NewScrapWindow(const rt::URLDictionary& links) {
    ScrapWindow::New()->MP_URLListUketori(links);
}

void OpenFormWindow(QWidget* ownerWidget, const std::string& pageAddress,
                    const std::string& formsText, forms::FormOwner owner) {
    // The owner was taken by value, so it can be moved on.
    forms::ui::OpenFormWindow(ownerWidget, pageAddress, formsText, std::move(owner));
}

} // namespace app::windows
