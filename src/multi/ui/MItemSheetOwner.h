#pragma once
#include "items/SheetOwner.h"

class DownloadWindowM;

// The multi-download window as its item settings sheet sees it: the write-back
// into the selected rows and the window's cookie list.
class MItemSheetOwner : public items::SheetOwner {
public:
    explicit MItemSheetOwner(DownloadWindowM& window) : window_(window) {}

    bool Multi() const override { return true; }
    std::string Write(const items::SheetValues& values,
                      const std::function<std::string()>& check = {}) override;
    // Also refills the cookie page's list.
    void SetCookies(const std::vector<std::string>& entries) override;
    myglobal::ProxySetting ItemsProxy() const override;

    DownloadWindowM& Window() const { return window_; }

private:
    DownloadWindowM& window_;
};
