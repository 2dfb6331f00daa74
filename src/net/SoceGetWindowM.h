#pragma once
#include "net/SoceGetOwner.h"

#include <string>

// What a page-source thread needs of the multi-download window
// (DownloadWindowM) besides SoceGetOwner.
class SoceGetWindowM : public SoceGetOwner {
public:
    // Starts the next stage's page-source thread for url, for the item
    // indexLabel in download slot `slot`.
    virtual void MP_SourceGetThread(const std::string& url, int splitNo,
                                    const std::string& scriptName, const std::string& originalURL,
                                    const std::string& container, bool headerCheck,
                                    const std::string& formText, const std::string& indexLabel,
                                    int slot) = 0;
    // Writes the item's status code (field #4); the window writes it
    // through the one owner of its rows' states.
    virtual void SetItemStatus(const std::string& index, const std::string& code) {
        ListInfo()[index + "#4"] = code;
    }
    // Rewrites the status column of every queue row from its field #4.
    virtual void MP_ListStatus() = 0;
    // Sets up and starts the downloader of `slot` for url, the item `index`.
    virtual void MP_DownloadStart(int slot, const std::string& url, double index) = 0;
};
