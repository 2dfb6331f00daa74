#pragma once
#include "net/InfoDownloadSocket.h"
#include "net/SoceGetSocket.h"
#include "runtime/Event.h"

#include <memory>
#include <string>
#include <vector>

class SoceGetThread;

// The page-source socket of a download window (its SoceGetHTTPSocket1 array):
// a probe socket in page-source mode that only page-source threads start. It
// hands the fetched page to the thread that asked for it, and on the end of a
// connection hides the single-download window's busy indicator and tells its
// owner. The probe's other events (Connected, DownloadError, DownloadInfo,
// Get, GotData) reach the owner as the probe raises them.
//
// Order when a connection ends: the owner's Error() first; then, for a page
// that ended with the server's close, the thread receives the page. A failed
// fetch reaches the thread (marked failed) before the owner's DownloadError.
// The thread receives at most one page per fetch; without a thread the page is
// dropped.
class SoceGetHTTPSocket : public InfoDownloadSocket, public SoceGetSocket {
public:
    SoceGetHTTPSocket();
    ~SoceGetHTTPSocket() override;

    // The thread the socket works for; kept until the next fetch replaces it.
    std::shared_ptr<SoceGetThread> p_Thread;

    // Raised to the owner after every end of a connection.
    rt::Event<void()> Error;

    // SoceGetSocket.
    bool ActiveCheck() const override { return p_ActiveCheck; }
    void Claim() override;
    void StartPageSource(std::shared_ptr<SoceGetThread> thread, const Request& request) override;
    std::vector<std::string> CookieEntries() const override { return SetCookie; }

private:
    void Event_Soce(const std::string& body);
    void Event_Error();
};
