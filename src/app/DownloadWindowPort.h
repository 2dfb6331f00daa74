#pragma once
#include "app/WindowPort.h"
#include "runtime/FolderItem.h"

#include <string>

namespace app {

// What the application core does with a single-download window
// (DownloadWindow) or a multi-download window (DownloadWindowM): the openers
// for URLs from outside, the start-up windows and the reopening of saved
// queues.
class DownloadWindowPort : public WindowPort {
public:
    // Marks the first window of its kind in the run as the one that stores
    // its bounds when it closes (the window's p_FirstSetupCheck).
    virtual void SetFirstSetupCheck(bool on) = 0;
    // Hands URL text to the window's intake, MP_ReadDownloadList, with its
    // flags False (the single-download window's translateNow; the
    // multi-download window's noAutoStart and translateNow).
    virtual void ReadURL(const std::string& url, const std::string& referer) = 0;
    // Reads a file dropped for the window as a file dropped on it is read: a
    // checksum list into the items, any other file as a list of URLs.
    virtual void ReadDroppedFile(const rt::FolderItem& file) = 0;
    // Restores the saved queue "SDLlist_" / "MDLlist_" + number.
    virtual void MP_ListRead(const std::string& number) = 0;
};

} // namespace app
