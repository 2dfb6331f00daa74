#include "intake/ScrapPadRegistration.h"

#include "runtime/Thread.h"

namespace ScrapPad {

TourokuWindow& Register(const std::vector<Row>& rows, TourokuWindow* startup,
                        const std::function<TourokuWindow&()>& create, int autoDL) {
    // A start-up window takes a list only while its queue is empty; one that
    // holds items is left alone and each registration opens a new window.
    const bool useStartup = startup && startup->QueueRows() == 0;
    TourokuWindow& target = useStartup ? *startup : create();
    try {
        for (const Row& row : rows) {
            target.ReadDownloadList(row.first, row.second);
            rt::yieldToLoop();
        }
    } catch (...) {
        // A window made for this registration is not shown yet; left so,
        // the rows it already holds could never be reached.
        if (!useStartup)
            target.Show();
        throw;
    }
    target.Show();
    if (autoDL == 1 && !target.DownloadStarted())
        target.AutoStart();
    return target;
}

} // namespace ScrapPad
