#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

class SoceGetThread;

// What a page-source thread needs of a page-source socket of its window (the
// window's SoceGetHTTPSocket1 array). The page-source socket implements it:
//
//   ActiveCheck       its p_ActiveCheck: the socket is in use;
//   Claim             MP_Initialize, then p_ActiveCheck = True, in one step
//                     that never yields, so two threads never claim the same
//                     socket;
//   StartPageSource   p_Thread = thread, p_ContentsCheck = True, the inputs
//                     of the request, then MP_DownloadStart(URL, no folder,
//                     Proxy, ProxyPort, Referer); a failure found inside the
//                     start (a half-given proxy, a URL that is neither http
//                     nor https) is reported before it returns;
//   CookieEntries     its SetCookie entries: the cookie texts the request
//                     sent and those the responses set.
//
// The socket hands its result to the thread that started it, at most once
// per fetch, through SoceGetThread::MP_Soce(body, ORiginalURL, p_NewCookie,
// failed), failed being true when the page did not arrive whole (an HTTP
// error status, a time-out, a socket error, a start that failed) — in those
// cases before it reports the error to its window. It holds the thread until
// the next fetch on it replaces it.
class SoceGetSocket {
public:
    // The inputs of a page-source request, named as the socket's own.
    struct Request {
        std::string URL;
        std::string Proxy;
        int ProxyPort = 0;
        std::string Referer;
        // Not empty: a POST with this body.
        std::string FormSendText;
        // The cookie texts to send, in order.
        std::vector<std::string> SetCookie;
        // Milliseconds.
        double TimeOut = 0;
        int RedirectKinsi = 0;
        std::string UserAgent;
        std::string AuthorizationID;
        std::string AuthorizationPass;
        int AuthorizationOption = -1;
        // The account comes from the saved accounts (myHttpSocket's field).
        bool SavedAccounts = false;
        bool CustomHeaderCheck = false;
        std::array<bool, 8> CustomHeaderUse{};
        std::array<std::string, 8> CustomHeader{};
        bool HTTP11Check = false;
        bool HTTP11ZeroResume = false;
        // A HEAD request.
        bool HeaderCheck = false;
    };

    virtual ~SoceGetSocket() = default;

    virtual bool ActiveCheck() const = 0;
    virtual void Claim() = 0;
    virtual void StartPageSource(std::shared_ptr<SoceGetThread> thread, const Request& request) = 0;
    virtual std::vector<std::string> CookieEntries() const = 0;
};
