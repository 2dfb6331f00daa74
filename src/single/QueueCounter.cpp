/*
 * Counts the items of a queue and words the counter label, keeping the last total in the caller's
 * variable.
 */
#include "single/QueueCounter.h"

#include "runtime/Text.h"

int QueueCounter::ItemCount(int rows, const std::string& currentURL) {
    const bool current = rt::EqualsCI(rt::Left(currentURL, 4), "http") ||
                         rt::EqualsCI(rt::Left(currentURL, 3), "ttp");
    return rows + (current ? 1 : 0);
}

std::string QueueCounter::TotalCountInfo(bool running, bool recount, int rows,
                                         const std::string& currentURL, int& total) {
    if (running) {
        if (recount)
            total = ItemCount(rows, currentURL);
        // A kept total of 5 with 3 rows waiting gives "2/5"; as rows leave, the first number
        // rises.
        return std::to_string(total - rows) + "/" + std::to_string(total);
    }
    total = ItemCount(rows, currentURL);
    return std::to_string(total);
}
