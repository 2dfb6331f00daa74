#pragma once
#include <string>

// The done/total counter label of the single-download window: while the
// queue runs, the position of the item in progress, "/" and the total (2/5);
// while it is idle, the number of items alone. The items are the rows
// waiting in the queue list plus the current item, counted when the
// current-URL field begins with "http" or "ttp" (letter case ignored).
class QueueCounter {
public:
    static int ItemCount(int rows, const std::string& currentURL);

    // MP_TotalCountInfo: the label text. `total` is the window's
    // p_TotalItemCount, read and written here: while the queue runs it is
    // counted again only when `recount` is true; while idle always.
    static std::string TotalCountInfo(bool running, bool recount, int rows,
                                      const std::string& currentURL, int& total);
};
