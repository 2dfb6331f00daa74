#pragma once
#include "items/SheetOwner.h"

#include <string>
#include <utility>

class DownloadWindow;

// The single-download window as its item settings sheet sees it: the sheet
// writes either the selected rows or the current item, which must still be
// the one it was opened for (stageIndexAtOpen, the window's p_StageIndex
// then).
class SItemSheetOwner : public items::SheetOwner {
public:
    SItemSheetOwner(DownloadWindow& window, bool currentItem, std::string stageIndexAtOpen)
        : window_(window), currentItem_(currentItem),
          stageIndexAtOpen_(std::move(stageIndexAtOpen)) {}

    bool Multi() const override { return false; }
    std::string Write(const items::SheetValues& values,
                      const std::function<std::string()>& check = {}) override;
    void SetCookies(const std::vector<std::string>& entries) override;
    myglobal::ProxySetting ItemsProxy() const override;

    DownloadWindow& Window() const { return window_; }
    bool CurrentItem() const { return currentItem_; }
    const std::string& StageIndexAtOpen() const { return stageIndexAtOpen_; }

private:
    DownloadWindow& window_;
    bool currentItem_;
    std::string stageIndexAtOpen_;
};
