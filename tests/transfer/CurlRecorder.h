/*
 * Lets a test run a curl engine and look afterwards at what it reported. record() puts handlers on
 * the engine that copy each event into a CurlEvents, and waitForEnd() spins until one of the two
 * closing events has come. Attach before the engine starts, or early events are missed.
 */
#pragma once
#include "support/ChildProcesses.h"
#include "support/Spin.h"
#include "transfer/curlShell.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace bm::test {

// Everything a curl engine told its owner.
struct CurlEvents {
    bool started = false;
    std::string startName;
    rt::FolderItem startFolder;
    // percents, sizes and received grow together, so the same index in each belongs to the same
    // report.
    std::vector<int> percents;
    std::vector<std::string> sizes;
    std::vector<std::string> received;
    bool completed = false;
    std::string output;
    bool hashChecked = false;
    double total = 0;
    rt::FolderItem folder;
    // The engine's FileName when Completed came.
    std::string fileName;
    int error = -1;
    std::string errorName;
    std::string errorURL;
    std::string reason;
    // Counts Completed and DownloadError together, so a test can also see an engine that ended
    // twice.
    int ends = 0;

    bool ended() const { return ends > 0; }
};

// Attaches to an engine's four events and records them.
inline void record(curlShell& e, CurlEvents& ev) {
    // The handlers hold references to ev, and Completed also to e, so both must outlive the last
    // event.
    e.DownloadStart = [&ev](const std::string& name, const rt::FolderItem& folder) {
        ev.started = true;
        ev.startName = name;
        ev.startFolder = folder;
    };
    e.DownloadProcess = [&ev](int percent, const std::string& sizes, const std::string&,
                              const std::string&, const std::string& received) {
        ev.percents.push_back(percent);
        ev.sizes.push_back(sizes);
        ev.received.push_back(received);
    };
    e.Completed = [&ev, &e](const std::string& output, bool hashChecked, double total,
                            const rt::FolderItem& folder) {
        ev.completed = true;
        ev.output = output;
        ev.hashChecked = hashChecked;
        ev.total = total;
        ev.folder = folder;
        ev.fileName = e.FileName;
        ++ev.ends;
    };
    e.DownloadError = [&ev](int code, const std::string& name, const std::string& url,
                            const std::string& reason) {
        ev.error = code;
        ev.errorName = name;
        ev.errorURL = url;
        ev.reason = reason;
        ++ev.ends;
    };
}

// An error ends the wait as well as a success, so check completed or error afterwards.
inline bool waitForEnd(const CurlEvents& ev, int limitMs = 60000) {
    return spinUntil([&] { return ev.ended(); }, limitMs);
}

// The pids of the curl processes this test program has started and that
// still run.
inline std::vector<int> curlChildren() {
    return ChildrenNamed("curl", ::getpid());
}

} // namespace bm::test
