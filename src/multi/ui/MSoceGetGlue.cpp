/*
 * Passes the needs of page-source fetching on to a multi-download window: sockets by slot,
 * cookies, item records, and the start of fetches and downloads. Cookies and records are handed
 * out by reference, so a caller's change takes effect in the window at once. Status changes go
 * through the window's queue.
 */
#include "multi/ui/MSoceGetGlue.h"

#include "multi/ui/DownloadWindowM.h"
#include "runtime/Text.h"

int MSoceGetGlue::PageSourceSocketCount() const {
    return w_.SoceGetHTTPSocket1Count();
}
SoceGetSocket* MSoceGetGlue::PageSourceSocket(int slot) {
    // A slot outside the sockets gives null, so callers have to test the result.
    if (slot < 0 || slot >= w_.SoceGetHTTPSocket1Count())
        return nullptr;
    return &w_.SoceGetHTTPSocket1(slot);
}
std::vector<std::string>& MSoceGetGlue::WindowCookies() {
    // Changing this vector directly does not refill the cookie list on the page.
    return w_.p_SetCookie;
}
void MSoceGetGlue::MP_CookieAppend(const std::string& entry) {
    w_.MP_CookieAppend(entry);
}
void MSoceGetGlue::MP_AddDownloadItem(const std::string& url, const std::string& referer,
                                      const std::string& saveName, const std::string& cookies) {
    w_.MP_AddDownloadItem(url, referer, saveName, cookies);
}
rt::Dictionary& MSoceGetGlue::ListInfo() {
    return w_.p_ListInfo;
}
void MSoceGetGlue::MP_SourceGetThread(const std::string& url, int splitNo,
                                      const std::string& scriptName, const std::string& originalURL,
                                      const std::string& container, bool headerCheck,
                                      const std::string& formText, const std::string& indexLabel,
                                      int slot) {
    w_.MP_SourceGetThread(url, splitNo, scriptName, originalURL, container, headerCheck, formText,
                          indexLabel, slot);
}
void MSoceGetGlue::SetItemStatus(const std::string& index, const std::string& code) {
    MQueue& queue = w_.Queue();
    // The row is looked up anew from the index, since rows shift when others are removed.
    queue.SetStatus(index, code, queue.RowOfIndex(rt::Val(index)));
}
void MSoceGetGlue::MP_ListStatus() {
    w_.MP_ListStatus();
}
void MSoceGetGlue::MP_DownloadStart(int slot, const std::string& url, double index) {
    w_.MP_DownloadStart(slot, url, index);
}
