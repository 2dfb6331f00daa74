#pragma once
#include "net/BodyReader.h"
#include "net/HttpExchange.h"
#include "net/LifeWatch.h"
#include "runtime/Event.h"
#include "runtime/FolderItem.h"
#include "runtime/SSLSocket.h"
#include "runtime/Timer.h"

#include <QtCore/QDateTime>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The probe: fetches one URL over HTTP or HTTPS and saves nothing. As a probe
// it reads the answer's head and reports size, file name, HTTP minor version,
// final URL, header text and modification date (DownloadInfo), then ends the
// connection. In page-source mode (p_ContentsCheck) it keeps the whole answer
// in memory and hands it over in Soce. Redirects and one retry after a 401
// start the fetch again on the same socket.
//
// The owner resets it (MP_Initialize), sets the inputs, calls MP_DownloadStart
// and then only reacts to the events; MP_Initialize also stops a fetch, after
// which no event of that fetch follows.
//
// Events (each dropped when the owner attached no handler):
//   Error         a connection of the fetch has ended: after every normal end
//                 (a probe's DownloadInfo, a page's Soce), and when the server
//                 closed before answering. Never a failure by itself.
//   Connected     the connection stands; the request is written next.
//   DownloadError a failure: code (DownloadErrors 0 to 17), file name, URL and
//                 header text of the fetch, and the cause
//                 (DownloadErrors::FailureReason: "404 Not Found", "429") or
//                 "". Raised after the reset, so the handler may start the
//                 socket again.
//   DownloadInfo  the head of a 200 or 206 answer has been read (or a redirect
//                 leads to an ftp:// address, reported with size -1).
//   Soce          page-source mode: the text collected; at most once per
//                 fetch, and before any DownloadError (p_SoceComplete tells
//                 the whole answer from a fetch that failed or was cut short).
//   Get           the request about to be written, credentials masked.
//   GotData       every block of bytes read, unchanged.
//
// Beyond a bare probe of the old program: every connection is timed
// (TimeOut, error 11); an answer's head is gathered over any number of reads
// and only the head is read for header fields; credentials and cookies go
// only where OriginScope lets them; https through a proxy goes through a
// CONNECT tunnel; the Host line carries a non-default port; and a page source
// cut short before its announced end (or before the last chunk) is error 17,
// never a complete page.
class InfoDownloadSocket : public rt::SSLSocket {
public:
    InfoDownloadSocket();
    ~InfoDownloadSocket() override;

    // --- Properties. "Input" marks what owners set after MP_Initialize and
    // before MP_DownloadStart; MP_Initialize clears everything but TimeOut
    // and ORiginalURL.

    // Input: ask only for the bytes after ResumeFileSize.
    bool ResumeCheck = false;
    // Request target before encoding: the path (direct), or the whole URL
    // without credentials (http through a proxy).
    std::string GETurl;
    // The host connected to: the proxy's, else the URL's.
    std::string Host;
    // The file name of the answer; always one name, never a path.
    std::string FileName;
    std::string CRLF = "\r\n";
    // Input.
    double ResumeFileSize = 0;
    // Input: the validator of an earlier answer for the same file (ETag, or
    // a strong Last-Modified); sent as If-Range with a resume request, so a
    // file changed since is answered whole instead of in part.
    std::string IfRange;
    // Content-Length of the answer; -1 for a chunked one.
    double TotalFileSize = 0;
    // Passed on by the restarts; the probe never writes a file.
    rt::FolderItem DownloadFolder;
    std::string Referer;
    bool ProxyCheck = false;
    std::string TrueHost;
    std::string Proxy;
    int ProxyPort = 0;
    // Input: the time-out in milliseconds (10000 after construction, kept by
    // the reset): no connection, or no data, for that long is error 11;
    // 0 or less counts as 10000.
    double TimeOut = 10000;
    bool TimeOutCheck = false;
    rt::Timer TimeOutTimer;
    // Input; not read by the probe.
    bool DirectorySaveCheck = false;
    // Input: above 0, an answer whose stated length is not above it, and a
    // chunked answer, is error 12.
    double DownloadRestriction = 0;
    // The URL's port; 443 is stored for an https URL without one.
    int TruePort = 0;
    // Input.
    std::string UserAgent;
    // Input: cookies sent with the request (name=value, or a Set-Cookie text
    // of which the part before "; " is sent). Redirect answers replace or add
    // entries by name.
    std::vector<std::string> SetCookie;
    int AuthorizationCount = 0;
    // Input: Basic credentials; also taken from the URL ("user:pass@host").
    std::string AuthorizationID;
    std::string AuthorizationPass;
    // The URL of the request in flight, as passed to MP_DownloadStart.
    std::string ORiginalURL;
    // Input: above 0 a redirect is error 13.
    int RedirectKinsi = 0;
    // Input: credentials 0 after a 401 only, 1 with every request, other
    // values never.
    int AuthorizationOption = 0;
    // Input: the account comes from the saved accounts; every start of the
    // fetch, a redirect's among them, takes the one kept for its URL.
    bool SavedAccounts = false;
    int RedirectCount = 0;
    // The read that began the current answer: its head and the body bytes
    // that came with it.
    std::string HeaderSoce;
    // Input: the custom header set (RequestBuilder).
    std::array<std::string, 8> CustomHeader{};
    bool CustomHeaderCheck = false;
    std::array<bool, 8> CustomHeaderUse{};
    // Input.
    bool HTTP11Check = false;
    bool HTTP11ZeroResume = false;
    // Input: a form body, posted (or sent along) once.
    std::string FormSendText;
    // Page-source mode: the text collected so far.
    std::string p_Buffer;
    bool p_SoceEventCheck = false;
    // Set just before Soce: true when the text is the page as it ended
    // normally (its announced length, its last chunk, the server's close of an
    // answer without length, or the size cut), false when Soce comes ahead of
    // a DownloadError.
    bool p_SoceComplete = false;
    // Input: page-source mode.
    bool p_ContentsCheck = false;
    // Input: the socket is in use (also set when the connection opens).
    bool p_ActiveCheck = false;
    // The extension found for the answer, with its ".".
    std::string kakuchoshi;
    // Input: the save-as name.
    std::string SaveFileName;
    // Input: give the file name the extension found.
    bool KakuchoshiCheck = false;
    std::optional<QDateTime> ModifiedDate;
    // Input: ask with HEAD.
    bool HeaderCheck = false;
    // The texts of the redirect answers of this fetch, joined.
    std::string p_RedirectSoce;
    // The name=value pair of the last cookie set in this fetch.
    std::string p_NewCookie;
    bool SSLcheck = false;
    // Input: keep an extension the name already has.
    bool KakuchoshiHogo = false;
    bool ChunkCheck = false;
    bool ChunkFirstCheck = false;
    // -1 while chunks are decoded, 0 once the last chunk is in.
    double ChunkSize = 0;

    // --- Events.
    rt::Event<void()> Error;
    rt::Event<void()> Connected;
    rt::Event<void(int code, const std::string& fileName, const std::string& url,
                   const std::string& header, const std::string& reason)>
        DownloadError;
    rt::Event<void(double size, const std::string& fileName, int minorVersion,
                   const std::string& url, const std::string& header,
                   const std::optional<QDateTime>& modified)>
        DownloadInfo;
    rt::Event<void(const std::string& text)> Soce;
    rt::Event<void(const std::string& request)> Get;
    rt::Event<void(const std::string& raw)> GotData;

    // --- Methods.

    // Back to idle: closes the connection, stops the timer, clears all but
    // TimeOut and ORiginalURL. No event.
    void MP_Initialize();
    // The failure exit: Soce (when not yet raised), reset, DownloadError with
    // the reason of `status` (0: none).
    void MP_Error(int code, int status);
    // Starts (or, from a redirect or a retry, starts again) the fetch of
    // `url`, through the proxy when both proxy and proxyPort are given. The
    // folder is only passed on.
    void MP_DownloadStart(const std::string& url, const rt::FolderItem& folder,
                          const std::string& proxy, int proxyPort, const std::string& referer);
    // The connect step (the folder plays no part).
    void MP_DownloadStart2(const rt::FolderItem& folder);
    // The file name a URL's last part gives: cleaned of "=", ":", "<", ">",
    // "/", "¥", "*", "?" and '"' when Pref.GuessFileName is 1.
    virtual std::string MP_FileNameGuess(const std::string& name);

    static std::string MP_URLListup2(const std::string& text);

protected:
    // The request of this connection; `sendAuthorization` after a 401.
    void MP_GET(bool sendAuthorization);
    void MP_Header200(const std::string& block, int minorVersion, int status);
    void MP_Header30X(const std::string& block);
    void MP_Header401(const std::string& block);
    void MP_GMT(const std::string& head);
    // Page-source mode: takes one read (collects it, or decodes it once a
    // chunked body has begun).
    void MP_SoceSave(const std::string& block);

private:
    void Event_Connected();
    void Event_DataAvailable();
    void Event_Error();

    void headComplete();
    void pageProgress();
    void finishPage();
    bool pageCutShort() const;
    void decodeChunks(std::string_view bytes);
    bool headFailed(HttpExchange::Read read);
    void armTimer();
    void stopTimer();
    std::string origin() const;

    using Watch = LifeWatch::Token;
    Watch watch() const { return life_.watch(); }
    bool gone(const Watch& w) const { return life_.gone(w); }
    LifeWatch life_;

    // The connection, the head, where credentials and cookies may go.
    HttpExchange exchange_{*this};
    int status_ = 0;
    // A chunked page source.
    BodyReader chunks_;
    // Page source: the body of the final answer is complete at bodyExpected_
    // bytes when lengthKnown_; bodyBytes_ counted so far.
    bool lengthKnown_ = false;
    double bodyExpected_ = 0;
    double bodyBytes_ = 0;
};
