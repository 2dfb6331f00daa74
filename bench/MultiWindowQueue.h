#pragma once
#include "multi/ui/DownloadWindowM.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/PushButton.h"

#include "BenchSupport.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QAbstractButton>

#include <filesystem>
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

// How a queue's run ended: whether the window's queue came to its end, the
// seconds to its last item's completion (the slot's wait after it and the
// queue's end watch are no part of the transfers), and the files the folder
// holds then.
struct QueueRun {
    bool done = false;
    double seconds = -1;
    int files = 0;
};

// Starts the window with its button and runs the event loop until its queue
// of `count` items has ended.
inline QueueRun RunQueue(DownloadWindowM& w, const std::string& folder, int count) {
    QueueRun run;
    QElapsedTimer t;
    t.start();
    static_cast<QAbstractButton*>(w.PushButton1().widget())->click();
    run.done = spin(
        [&] {
            if (run.seconds < 0 && w.p_DownloadCompleteCount >= count)
                run.seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
            return !w.p_DownloadStartCheck;
        },
        60 * 60 * 1000);
    for (const auto& e : std::filesystem::directory_iterator(folder))
        run.files += e.is_regular_file();
    return run;
}

} // namespace bench
