#pragma once
#include "net/SoceGetWindowS.h"
#include "scripts/SplitDownloadTarget.h"

class DownloadWindow;

// The single-download window as its page-source threads of URL translation
// see it: its ten page-source sockets, its cookie store, its queue and its
// current item. It lives as long as the window, so no thread outlives it.
class DownloadWindowPageSource final : public SoceGetWindowS, public SplitDownloadTarget {
public:
    explicit DownloadWindowPageSource(DownloadWindow& window) : window_(window) {}

    int PageSourceSocketCount() const override { return 10; }
    SoceGetSocket* PageSourceSocket(int slot) override;
    std::vector<std::string>& WindowCookies() override;
    void MP_CookieAppend(const std::string& entry) override;
    void MP_AddDownloadItem(const std::string& url, const std::string& referer,
                            const std::string& saveName, const std::string& cookies) override;
    rt::Dictionary& ListInfo() override;
    void MP_SourceGetThread(const std::string& url, int splitNo, const std::string& scriptName,
                            const std::string& originalURL, const std::string& container,
                            bool headerCheck, const std::string& formText,
                            const std::string& stepID) override;
    StepTarget PageStepTarget(const std::string& stepID) override;
    void PageStepEnded(const std::string& stepID) override;
    void MP_TranslationFailed(const std::string& originalURL) override;
    void MP_DownloadSelect2(bool startNow) override;
    bool DownloadStartCheck() const override;
    std::string StageIndex() const override;
    void SetCurrentURL(const std::string& url) override;
    void SetBusyIndicator(bool visible) override;
    void SetWindowTitle(const std::string& title) override;
    SplitDownloadTarget* SplitTarget() override { return this; }

    void SetItijiBunkatsuDLStop() override;
    void TickSplitDownload() override;

private:
    DownloadWindow& window_;
};
