/*
 * Hooks the callbacks of an InfoDownloadSocket and keeps their arguments, so that a test can start
 * a probe, wait for its end and compare what was reported. Request texts go to a list of their
 * own, while the other callbacks add to the event list in the order they fire.
 */
#pragma once
#include "net/InfoDownloadSocket.h"
#include "support/Spin.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace bm::test {

// Records what an InfoDownloadSocket tells its owner, in order.
struct ProbeRecorder {
    // The callbacks hold this object's address, so a copy would not receive anything.
    ProbeRecorder(const ProbeRecorder&) = delete;
    ProbeRecorder& operator=(const ProbeRecorder&) = delete;
    explicit ProbeRecorder(InfoDownloadSocket& s) {
        s.Connected = [this] {
            events.push_back("Connected");
        };
        s.Get = [this](const std::string& request) {
            gets.push_back(request);
        };
        s.DownloadInfo = [this, &s](double size, const std::string& name, int minor,
                                    const std::string& url, const std::string& header,
                                    const std::optional<QDateTime>& modified) {
            events.push_back("DownloadInfo");
            // A report alone does not end the wait; Error has to come as well.
            info = true;
            infoSize = size;
            infoName = name;
            infoMinor = minor;
            infoUrl = url;
            infoHeader = header;
            infoModified = modified;
            // Taken from the socket at the moment of the report, so later changes to its field do
            // not show here.
            newCookie = s.p_NewCookie;
        };
        s.Soce = [this, &s](const std::string& text) {
            events.push_back("Soce");
            soce = text;
            soceComplete = s.p_SoceComplete;
        };
        s.DownloadError = [this](int c, const std::string& file, const std::string& url,
                                 const std::string& header, const std::string& why) {
            events.push_back("DownloadError " + std::to_string(c));
            code = c;
            errorFile = file;
            errorUrl = url;
            errorHeader = header;
            reason = why;
            ended = true;
        };
        s.Error = [this] {
            events.push_back("Error");
        };
    }

    // The fetch has ended: an error, or Error after the report or page.
    bool waitEnd(int limitMs = 20000) {
        return spinUntil(
            [this] {
                // Error by itself is not enough, nor is Error with an empty Soce text. The whole
                // list is searched, so it does not matter whether Error came before or after the
                // report.
                return ended || (std::find(events.begin(), events.end(), "Error") != events.end() &&
                                 (info || !soce.empty()));
            },
            limitMs);
    }

    std::vector<std::string> events;
    std::vector<std::string> gets;
    bool info = false;
    double infoSize = 0;
    std::string infoName;
    // Stays -1 until a report comes, as does code until an error comes.
    int infoMinor = -1;
    std::string infoUrl;
    std::string infoHeader;
    std::optional<QDateTime> infoModified;
    std::string newCookie;
    std::string soce;
    bool soceComplete = false;
    bool ended = false;
    int code = -1;
    std::string errorFile;
    std::string errorUrl;
    std::string errorHeader;
    std::string reason;
};

} // namespace bm::test
