#pragma once
#include "runtime/Dictionary.h"

#include <memory>
#include <string>
#include <vector>

class SoceGetSocket;
class SoceGetThread;

// What a page-source thread needs of the download window that started it,
// the same for both kinds of window (SoceGetWindowS, SoceGetWindowM add what
// each kind has of its own). The window implements it; a test implements it
// in a few lines.
//
// The window also keeps its page-source threads: NewSoceGetThread makes one
// that lives until its run has ended and no page-source socket holds it any
// more, and at the latest until the window goes, which ends a thread still
// waiting for a socket. So no thread ever outlives its window.
class SoceGetOwner {
public:
    SoceGetOwner();
    virtual ~SoceGetOwner();
    SoceGetOwner(const SoceGetOwner&) = delete;
    SoceGetOwner& operator=(const SoceGetOwner&) = delete;

    // The window's page-source sockets, slots 0 to PageSourceSocketCount()-1
    // (13 in the multi-download window, 10 in the single-download window).
    virtual int PageSourceSocketCount() const = 0;
    virtual SoceGetSocket* PageSourceSocket(int slot) = 0;
    // The window's cookie entries (origin URL, Chr(1), Set-Cookie text):
    // p_Cookie of the single-download window, p_SetCookie of the other.
    virtual std::vector<std::string>& WindowCookies() = 0;
    // Merges one cookie entry into the window's list.
    virtual void MP_CookieAppend(const std::string& entry) = 0;
    // Appends a queue item; an empty url adds nothing.
    virtual void MP_AddDownloadItem(const std::string& url, const std::string& referer,
                                    const std::string& saveName, const std::string& cookies) = 0;
    // The window's item records (p_ListInfo), keyed index + "#" + field.
    virtual rt::Dictionary& ListInfo() = 0;

    // A new page-source thread kept by this window (see above). The caller
    // sets its p_DownloadWindowS or p_DownloadWindowM and its inputs, then
    // runs it.
    std::shared_ptr<SoceGetThread> NewSoceGetThread();
    // Expires when the window goes.
    std::weak_ptr<int> Life() const { return alive_; }
    // The threads kept now.
    std::size_t SoceGetThreadCount() const { return threads_.size(); }
    // Whether a kept thread runs now (starts a fetch, or reads a page).
    bool SoceGetThreadRuns() const;

private:
    void prune();

    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::vector<std::shared_ptr<SoceGetThread>> threads_;
};
