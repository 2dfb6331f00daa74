/*
 * Carries the item sheet's results into a multi-download window: values go to the rows of its
 * list, cookies to its own store and display.
 */
#include "multi/ui/MItemSheetOwner.h"

#include "common/MultiCookies.h"
#include "common/ui/SelListBox.h"
#include "common/ui/allEditfield.h"
#include "items/ListTarget.h"
#include "items/WriteBack.h"
#include "multi/MItemRequest.h"
#include "multi/ui/DownloadWindowM.h"

std::string MItemSheetOwner::Write(const items::SheetValues& values,
                                   const std::function<std::string()>& check) {
    // Pairs the item records with the list that shows them, for this one write.
    items::ListTarget<SelListBox> target(window_.p_ListInfo, window_.ListBox1());
    return items::WriteBack::Run(target, items::WriteBack::Mode::MultiRows, values, {}, check);
}

void MItemSheetOwner::SetCookies(const std::vector<std::string>& entries) {
    // Entries are kept whole, while the list shows two parts of each in the same order.
    window_.p_SetCookie = entries;
    rt::Listbox& shown = window_.ListBox2();
    shown.DeleteAllRows();
    for (const std::string& entry : entries)
        shown.AddRow({MultiCookies::Origin(entry), MultiCookies::Text(entry)});
}

myglobal::ProxySetting MItemSheetOwner::ItemsProxy() const {
    return MItemRequest::WindowProxySetting(window_);
}
