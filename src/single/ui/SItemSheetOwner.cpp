/*
 * Carries the values of an item settings sheet into the single-download window. Write wraps the
 * window in a SingleTarget and leaves the work to items::WriteBack, whose mode says whether the
 * current item or the rows are meant. Cookies go straight to the window, and the proxy is worked
 * out from the global settings.
 */
#include "single/ui/SItemSheetOwner.h"

#include "base/myglobal.h"
#include "common/ui/SelListBox.h"
#include "common/ui/allEditfield.h"
#include "items/ListTarget.h"
#include "items/WriteBack.h"
#include "single/DownloadWindowItem.h"
#include "single/ui/DownloadWindow.h"

namespace {

// The single-download window adds its current item: the one its URL field
// shows, keyed by p_StageIndex.
class SingleTarget : public items::ListTarget<SelListBox> {
public:
    explicit SingleTarget(DownloadWindow& w) : ListTarget(*w.p_ListInfo, w.ListBox1()), w_(w) {}

    // An empty URL field means there is no current item, whatever p_StageIndex still holds.
    std::string CurrentKey() const override {
        return w_.EditField1().URL().empty() ? std::string() : w_.p_StageIndex;
    }
    void SetCurrentURL(const std::string& url) override { w_.EditField1().SetURL(url); }

private:
    DownloadWindow& w_;
};

} // namespace

std::string SItemSheetOwner::Write(const items::SheetValues& values,
                                   const std::function<std::string()>& check) {
    // Must come before SingleTarget, whose constructor dereferences p_ListInfo.
    if (!window_.p_ListInfo)
        return {};
    SingleTarget target(window_);
    using Mode = items::WriteBack::Mode;
    // Only the current-item mode passes the key noted at opening; the rows need none.
    return currentItem_
               ? items::WriteBack::Run(target, Mode::CurrentItem, values, stageIndexAtOpen_, check)
               : items::WriteBack::Run(target, Mode::SingleRows, values, {}, check);
}

void SItemSheetOwner::SetCookies(const std::vector<std::string>& entries) {
    window_.p_Cookie = entries;
}

myglobal::ProxySetting SItemSheetOwner::ItemsProxy() const {
    return myglobal::Pref ? DownloadWindowItem::WindowProxy(*myglobal::Pref)
                          : myglobal::ProxySetting{};
}
