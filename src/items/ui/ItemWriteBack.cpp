#include "items/ui/ItemWriteBack.h"

#include "common/ui/SelListBox.h"
#include "common/ui/allEditfield.h"
#include "items/WriteBack.h"
#include "multi/ui/DownloadWindowM.h"
#include "runtime/Thread.h"
#include "single/ui/DownloadWindow.h"

namespace items {

namespace {

// A download window's queue list and records as the write-back sees them.
class ListTarget : public WriteBackTarget {
public:
    ListTarget(rt::Dictionary& records, rt::Listbox& list) : records_(records), list_(list) {}

    rt::Dictionary& ListInfo() override { return records_; }
    int ListCount() const override { return list_.ListCount(); }
    bool Selected(int row) const override {
        return row >= 0 && row < list_.ListCount() && list_.Selected(row);
    }
    std::string Cell(int row, int column) const override {
        return row >= 0 && row < list_.ListCount() ? list_.Cell(row, column) : std::string();
    }
    void SetCell(int row, int column, const std::string& text) override {
        if (row >= 0 && row < list_.ListCount())
            list_.SetCell(row, column, text);
    }
    void BetweenItems() override { rt::yieldToLoop(); }

private:
    rt::Dictionary& records_;
    rt::Listbox& list_;
};

// The single-download window adds its current item: the one its URL field
// shows, keyed by p_StageIndex.
class SingleTarget : public ListTarget {
public:
    explicit SingleTarget(DownloadWindow& w) : ListTarget(*w.p_ListInfo, w.ListBox1()), w_(w) {}

    std::string CurrentKey() const override {
        return w_.EditField1().Text().empty() ? std::string() : w_.p_StageIndex;
    }
    void SetCurrentURL(const std::string& url) override { w_.EditField1().SetText(url); }

private:
    DownloadWindow& w_;
};

} // namespace

std::string MP_MwindowSet(DownloadWindowM& window, const SheetValues& values,
                          const std::function<std::string()>& check) {
    ListTarget target(window.p_ListInfo, window.ListBox1());
    return WriteBack::Run(target, WriteBack::Mode::MultiRows, values, {}, check);
}

std::string MP_SwindowSet(DownloadWindow& window, const SheetValues& values, bool currentItem,
                          const std::string& stageIndexAtOpen,
                          const std::function<std::string()>& check) {
    if (!window.p_ListInfo)
        return {};
    SingleTarget target(window);
    return currentItem ? WriteBack::Run(target, WriteBack::Mode::CurrentItem, values,
                                        stageIndexAtOpen, check)
                       : WriteBack::Run(target, WriteBack::Mode::SingleRows, values, {}, check);
}

} // namespace items
