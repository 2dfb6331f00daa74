/*
 * Puts five socket classes with differing start calls behind one signature, so that a test can run
 * the same steps over them in a loop. Building the table creates no socket; each call of an
 * entry's start makes a new one, passes it to the caller's hook and only then starts it.
 */
#pragma once
#include "net/CookieSocket.h"
#include "net/DownloadSocket.h"
#include "net/InfoDownloadSocket.h"
#include "net/SpeedDownloadSocket.h"
#include "net/myHttpSocket.h"
#include "runtime/FolderItem.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bm::test {

// One socket client, started at a URL; the clients that save write into
// `folder`. The client lives as long as the pointer it returns.
struct SocketClient {
    const char* name;
    // The void pointer keeps the deleter of the class it was made from, so dropping the last copy
    // destroys the right type.
    std::function<std::shared_ptr<void>(const std::string& url, const std::string& folder)> start;
};

// Every socket client, each handed to `prepare(socket)` before it starts.
template <typename Prepare> std::vector<SocketClient> SocketClients(Prepare prepare) {
    // Each entry holds its own const copy of prepare, so it must accept all five types, as a
    // lambda taking auto& does, and share state by reference.
    return {
        {"DownloadSocket",
         [prepare](const std::string& url, const std::string& folder) {
             auto s = std::make_shared<DownloadSocket>();
             prepare(*s);
             s->MP_DownloadStart(url, rt::FolderItem(folder), "", 0, "");
             return std::shared_ptr<void>(s);
         }},
        {"InfoDownloadSocket",
         [prepare](const std::string& url, const std::string&) {
             auto s = std::make_shared<InfoDownloadSocket>();
             prepare(*s);
             s->MP_DownloadStart(url, rt::FolderItem(), "", 0, "");
             return std::shared_ptr<void>(s);
         }},
        {"SpeedDownloadSocket",
         [prepare](const std::string& url, const std::string& folder) {
             auto s = std::make_shared<SpeedDownloadSocket>();
             prepare(*s);
             // Set after prepare, so it replaces any SegmentSize chosen there.
             s->SegmentSize = 1;
             s->MP_DownloadStart(url, rt::FolderItem(folder), "", 0, "", "segment0");
             return std::shared_ptr<void>(s);
         }},
        {"myHttpSocket",
         [prepare](const std::string& url, const std::string&) {
             auto s = std::make_shared<myHttpSocket>();
             prepare(*s);
             s->meso_HttpGet(url, 0, "");
             return std::shared_ptr<void>(s);
         }},
        {"CookieSocket",
         [prepare](const std::string& url, const std::string&) {
             auto s = std::make_shared<CookieSocket>();
             prepare(*s);
             s->MP_DownloadStart(url, "", 0, "");
             // Shares ownership with s, so the socket outlives this call.
             return std::shared_ptr<void>(s);
         }},
    };
}

} // namespace bm::test
