/*
 * Fetches a page's source for a SoceGetThread through the probe socket it derives from.
 * StartPageSource stores the thread and settings, then starts the download; the base's events
 * return through two handlers, which give the page to that thread and report the connection's end
 * to the owner.
 */
#include "net/SoceGetHTTPSocket.h"

#include "net/SoceGetThread.h"
#include "net/SoceGetWindowS.h"

// The base's events are named in full because this class's own Error hides the inherited one.
SoceGetHTTPSocket::SoceGetHTTPSocket() {
    InfoDownloadSocket::Soce = [this](const std::string& body) {
        Event_Soce(body);
    };
    InfoDownloadSocket::Error = [this] {
        Event_Error();
    };
}

SoceGetHTTPSocket::~SoceGetHTTPSocket() = default;

void SoceGetHTTPSocket::Claim() {
    MP_Initialize();
    // Set after the reset, so the claim stands whatever the reset clears.
    p_ActiveCheck = true;
}

void SoceGetHTTPSocket::StartPageSource(std::shared_ptr<SoceGetThread> thread,
                                        const Request& request) {
    // Stored before the start, so an event raised during it already finds the thread.
    p_Thread = std::move(thread);
    p_ContentsCheck = true;
    FormSendText = request.FormSendText;
    SetCookie = request.SetCookie;
    TimeOut = request.TimeOut;
    RedirectKinsi = request.RedirectKinsi;
    UserAgent = request.UserAgent;
    AuthorizationID = request.AuthorizationID;
    AuthorizationPass = request.AuthorizationPass;
    AuthorizationOption = request.AuthorizationOption;
    SavedAccounts = request.SavedAccounts;
    CustomHeaderCheck = request.CustomHeaderCheck;
    CustomHeaderUse = request.CustomHeaderUse;
    CustomHeader = request.CustomHeader;
    HTTP11Check = request.HTTP11Check;
    HTTP11ZeroResume = request.HTTP11ZeroResume;
    HeaderCheck = request.HeaderCheck;
    // A page source is kept in memory: there is no folder.
    MP_DownloadStart(request.URL, rt::FolderItem(), request.Proxy, request.ProxyPort,
                     request.Referer);
}

// The last argument of TakePage is true while p_SoceComplete is false, which marks the page as
// failed.
void SoceGetHTTPSocket::Event_Soce(const std::string& body) {
    // The thread may be let go by its window while it reads the page.
    if (const std::shared_ptr<SoceGetThread> thread = p_Thread)
        thread->TakePage(body, ORiginalURL, p_NewCookie, !p_SoceComplete);
}

void SoceGetHTTPSocket::Event_Error() {
    if (p_Thread && p_Thread->p_DownloadWindowS)
        p_Thread->p_DownloadWindowS->SetBusyIndicator(false);
    Error();
}
