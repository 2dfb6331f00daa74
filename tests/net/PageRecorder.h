/*
 * Hooks the callbacks of a myHttpSocket and keeps what they report, so that a test can start the
 * socket, spin until the page or an error has come, and then compare the fields. URLkanryou and
 * DownloadError set the flag that the wait polls; Connected and Error just add to the event list.
 */
#pragma once
#include "net/myHttpSocket.h"
#include "support/Spin.h"

#include <string>
#include <vector>

namespace bm::test {

// Records what a myHttpSocket tells its owner, in order.
struct PageRecorder {
    // The callbacks hold this object's address, so a copy would stay empty while they went on
    // filling the original.
    PageRecorder(const PageRecorder&) = delete;
    PageRecorder& operator=(const PageRecorder&) = delete;
    explicit PageRecorder(myHttpSocket& s) {
        s.URLkanryou = [this, &s](const std::string& b, const std::string& u,
                                  const std::string& c) {
            events.push_back("URLkanryou");
            body = b;
            url = u;
            cookies = c;
            setCookieAtEnd = s.SetCookie;
            ended = true;
        };
        s.DownloadError = [this, &s](int c, const std::string& t) {
            events.push_back("DownloadError " + std::to_string(c));
            code = c;
            text = t;
            failedURL = s.GetURL;
            ended = true;
        };
        s.Connected = [this] {
            events.push_back("Connected");
        };
        s.Error = [this] {
            events.push_back("Error");
        };
    }

    bool waitEnd(int limitMs = 20000) {
        return spinUntil([this] { return ended; }, limitMs);
    }

    std::vector<std::string> events;
    bool ended = false;
    std::string body;
    std::string url;
    std::string cookies;
    std::vector<std::string> setCookieAtEnd;
    int code = -1;
    std::string text;
    std::string failedURL;
};

} // namespace bm::test
