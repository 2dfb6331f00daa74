#pragma once
#include "net/SoceGetWindowM.h"

class DownloadWindowM;

// The multi-download window as its page-source threads see it: the pool of
// page-source sockets, the window's cookies and items, and the start of an
// item once its URL is translated.
class MSoceGetGlue : public SoceGetWindowM {
public:
    explicit MSoceGetGlue(DownloadWindowM& window) : w_(window) {}

    int PageSourceSocketCount() const override;
    SoceGetSocket* PageSourceSocket(int slot) override;
    std::vector<std::string>& WindowCookies() override;
    void MP_CookieAppend(const std::string& entry) override;
    void MP_AddDownloadItem(const std::string& url, const std::string& referer,
                            const std::string& saveName, const std::string& cookies) override;
    rt::Dictionary& ListInfo() override;
    void MP_SourceGetThread(const std::string& url, int splitNo, const std::string& scriptName,
                            const std::string& originalURL, const std::string& container,
                            bool headerCheck, const std::string& formText,
                            const std::string& indexLabel, int slot) override;
    void SetItemStatus(const std::string& index, const std::string& code) override;
    void MP_ListStatus() override;
    void MP_DownloadStart(int slot, const std::string& url, double index) override;

private:
    DownloadWindowM& w_;
};
