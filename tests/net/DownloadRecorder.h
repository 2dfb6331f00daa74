/*
 * Turns the callbacks of a download socket into a list of event names and the values that came
 * with them, for a test to check afterwards. A test starts the socket and then blocks in waitEnd
 * until DownloadError or Error sets ended. Between two transfers reset has to run, or the old flag
 * would end the next wait at once.
 */
#pragma once
#include "net/DownloadSocket.h"
#include "support/Spin.h"

#include <string>
#include <vector>

namespace bm::test {

// Records what a DownloadSocket tells its owner, in order, as a test window
// would see it.
struct DownloadRecorder {
    DownloadRecorder(const DownloadRecorder&) = delete;
    DownloadRecorder& operator=(const DownloadRecorder&) = delete;
    explicit DownloadRecorder(DownloadSocket& s) {
        // The handlers keep this object's address: it is never copied.
        s.Connected = [this] {
            events.push_back("Connected");
        };
        s.I_DownloadStart = [this](double total, double resumedFrom, const std::string& name) {
            events.push_back("I_DownloadStart");
            startTotal = total;
            startResumedFrom = resumedFrom;
            startName = name;
        };
        // Progress is only counted, not listed among the events, because the number of reports
        // depends on how the data arrives and would make the list differ from run to run.
        s.I_FileSize = [this](double total, double saved) {
            ++progress;
            progressTotal = total;
            progressSaved = saved;
        };
        // Does not set ended: a completed transfer is followed by Error once the socket is idle,
        // and the wait lasts until then.
        s.DownloadComplete = [this](double savedBytes, bool checked) {
            events.push_back("DownloadComplete");
            complete = true;
            saved = savedBytes;
            hashChecked = checked;
        };
        s.DownloadError = [this](int c, const std::string& file, const std::string& url,
                                 const std::string& why) {
            events.push_back("DownloadError " + std::to_string(c));
            code = c;
            errorFile = file;
            errorUrl = url;
            reason = why;
            ended = true;
        };
        s.Error = [this] {
            events.push_back("Error");
            ended = true;
        };
    }

    // Forgets what was recorded, for the next transfer on the same socket.
    void reset() {
        events.clear();
        ended = complete = hashChecked = false;
        saved = -1;
        // -1 means that no numbered failure came.
        code = -1;
        errorFile.clear();
        errorUrl.clear();
        reason.clear();
        startTotal = 0;
        startResumedFrom = -1;
        startName.clear();
        progress = 0;
        progressTotal = progressSaved = 0;
    }

    bool waitEnd(int limitMs = 20000) {
        return spinUntil([this] { return ended; }, limitMs);
    }

    std::vector<std::string> events;
    bool ended = false;
    bool complete = false;
    double saved = -1;
    bool hashChecked = false;
    int code = -1;
    std::string errorFile;
    std::string errorUrl;
    std::string reason;
    double startTotal = 0;
    double startResumedFrom = -1;
    std::string startName;
    int progress = 0;
    double progressTotal = 0;
    double progressSaved = 0;
};

} // namespace bm::test
