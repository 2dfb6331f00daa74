#pragma once
#include "multi/ui/DownloadWindowM.h"
#include "runtime/ui/PopupMenu.h"

#include <istream>
#include <string>

namespace bench {

// Opens the multi-download window on `folder` with every URL of `urls` (one a
// line) in its queue and `slotCount` slots, as its settings page sets them;
// returns how many items were queued. The caller starts the window.
inline int QueueURLs(DownloadWindowM& w, const std::string& folder, std::istream& urls,
                     int slotCount) {
    w.EnsureOpen();
    w.p_DLFolder = folder;
    int count = 0;
    for (std::string line; std::getline(urls, line);)
        if (!line.empty()) {
            w.MP_AddDownloadItem(line, "", "", "");
            ++count;
        }
    w.PopupMenu1().SetListIndex(slotCount - 1);
    w.p_MaxDownload = slotCount - 1;
    return count;
}

} // namespace bench
