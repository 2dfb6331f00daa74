#pragma once
#include "common/URIed.h"
#include "net/HttpExchange.h"
#include "net/LifeWatch.h"
#include "net/myHTTPTimeOutTimer.h"
#include "runtime/Event.h"
#include "runtime/SSLSocket.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class myHTTPRetryTimer;

// The whole-page client: fetches one web page whole into memory over HTTP or
// HTTPS, directly or through a proxy, follows redirects and meta refreshes on
// its own, and hands the page to its owner in one event. It never writes a
// file. Owners: the URL extractor's five clients and the single-download
// window's link import.
//
// A fetch is one meso_HttpGet with the requests that redirects, meta
// refreshes and the one repeat after a 401 start inside it; it ends with
// URLkanryou or DownloadError, after which the client resets itself
// (MP_Initialize). An owner sets UserAgent, Referer (MP_RefererSet),
// AuthorizationID/Pass/Option, RedirectKinsi, the header slots and optionally
// SetCookie entries on an idle client, then calls meso_HttpGet.
//
// The request is HTTP/1.0 GET (RequestBuilder's form, Referer only while
// Pref->RefererCheck is 0). A response is gathered whole in Buffer and is
// complete when its body reaches Content-Length, when the server closes a
// response without one, or when Buffer passes 307,200 bytes: the response is
// then cut at exactly that many bytes, however its reads fall, so a page
// gives the same text every time, and PageCut says so. Each request reads its own response: nothing of the previous
// response's reading carries over to a redirect's or refresh's target.
//
// Credentials (also those written before the host, "user:pass@host", which
// never reach the Host or request line) go only to the scheme, host and port
// they were given for, and the owner's cookies only to the first page's site;
// cookies received along the fetch go where their attributes say
// (myglobal::MG_Cookie). An https page through a proxy goes through a CONNECT
// tunnel. A 401 is answered once with the credentials; a second one, or one
// without a password, is error 14.
//
// Events to the owner (each raised only when handled):
//   URLkanryou(body, url, cookies) a 200 page: the body after the header
//       block, GetURL, and the final response's cookies, each as its text up
//       to the first "; " followed by "; ";
//   DownloadError(code, text)      the fetch failed (2 "RedirectError",
//       5 "Unknown Error" or the status's reason text, 10 "ProxyError" for a
//       proxy of which only the host or only the port is given, 11 "TimeOut",
//       13 "RedirectError", 14 "401 Unauthorized", 16 "Redirect over count",
//       17 "Unknown Error"); raised before the reset, so the handler still
//       reads GetURL, SetCookie and the other values of the failed request;
//   Connected                      a connection for the fetch stands;
//   Error                          the connection ended (a close by the
//       server, a failure, or the Disconnect of a reset), raised first thing.
// A handler may reset the client, start it again or destroy it.
class myHttpSocket : public rt::SSLSocket {
public:
    myHttpSocket();
    ~myHttpSocket() override;

    // --- The fetch.
    // Proxy port of the fetch; 0 with no proxy name means a direct
    // connection.
    int GetProxyPort = 0;
    std::string GetProxyName;
    // The URL of the current request, as given (a redirect replaces it).
    std::string GetURL;
    // The head of the current response has been read.
    bool HeaderCheck = false;
    bool ProxyCheck = false;
    int TotalFileSize = 0;
    std::string CRLF = "\r\n";
    // The announced body length; without one, the body received + 1.
    double CLength = 0;
    // Every byte of the current response, unconverted.
    std::string Buffer;
    // The response announced no length; its end is the server's close.
    bool NonLengthCheck = false;
    // The page delivered was cut at kMaxResponseBytes: read it in
    // URLkanryou's handler.
    bool PageCut = false;

    // --- Inputs; the reset clears them unless noted.
    // Empty: no User-Agent line.
    std::string UserAgent;
    // A redirect sets it to the redirected address; the retry timer restores
    // the failed fetch's.
    std::string Referer;
    // Basic credentials; never logged or shown.
    std::string AuthorizationID;
    std::string AuthorizationPass;
    std::string Cookie;
    // A 401 was met in this fetch.
    bool AuthorizationCheck = false;
    // Above 0: a redirect is error 13. Kept by the reset.
    int RedirectKinsi = 0;
    // 0: credentials only in the repeat after a 401; 1: with every request;
    // other values: never.
    int AuthorizationOption = 0;
    // Input: the account comes from the saved accounts; every start of the
    // fetch, a redirect's among them, takes the one kept for its URL.
    bool SavedAccounts = false;
    // 401 answers met; kept by the reset.
    int AuthorizationCount = 0;
    // Direct: the URL's host without port; proxy: the proxy's name.
    std::string p_HostName;
    // The request target before encoding: the path, or through a plain proxy
    // the whole URL without credentials.
    std::string p_Address;
    // Ticks (see Ticks) of the last sign of life of the fetch; 0 when idle.
    double TimeOutTicks = 0;
    int RedirectCount = 0;
    std::array<std::string, 8> CustomHeader{};
    std::array<bool, 8> CustomHeaderUse{};
    bool CustomHeaderCheck = false;
    // Taken: a crawler thread takes only a client where it is false. Set when
    // a connection opens; cleared by the reset.
    bool p_ShiyouCheck = false;
    // The client's index in its owner's array; not used here.
    int p_myIndexNo = 0;
    // The current URL is https.
    bool SSLcheck = false;
    // The retry the owner attached after a failure; let go of once it has
    // fired and the next connection opens.
    std::unique_ptr<myHTTPRetryTimer> p_RetryTimer;
    // Cookies to send: the owner's name=value pairs, then every Set-Cookie
    // value received along the fetch, whole, with its attributes. An entry
    // holding "; " is sent as its text up to the first ";".
    std::vector<std::string> SetCookie;
    // Every Set-Cookie of the fetch's responses (redirects included), whole
    // with its attributes, as a cookie entry: the URL that answered, Chr(1),
    // the text. An owner's jar keeps these, so a cookie's path and domain
    // reach its matcher. Emptied by the reset.
    std::vector<std::string> ReceivedCookies;

    // This client's own time-out watch, running while a fetch is under way.
    myHTTPTimeOutTimer TimeOutTimer;

    // --- Events.
    rt::Event<void(const std::string& body, const std::string& url, const std::string& cookies)>
        URLkanryou;
    rt::Event<void(int code, const std::string& text)> DownloadError;
    rt::Event<void()> Connected;
    rt::Event<void()> Error;

    // --- Methods.
    // Starts a fetch of url (proxyPort 0: direct; else through
    // proxyName:proxyPort).
    void meso_HttpGet(const std::string& url, int proxyPort, const std::string& proxyName);
    // Ends any connection (an Error event follows) and resets the fetch.
    void MP_Initialize();
    // Ends the fetch: DownloadError(code, text), then the reset.
    void MP_Error(int code, const std::string& text);
    // The referer for a page fetched without one (RefererRule on the URL
    // without its scheme); "" while Pref->RefererCheck is not 0.
    std::string MP_RefererSet(const std::string& url);
    // The parts of url (its host, "[...]" for IPv6, and port: the views
    // point into url) and its request target (path and query, never the
    // fragment), for http and https URLs; nothing for another scheme. Both
    // set SSLcheck from the scheme.
    URIed::URLParts meso_HttpHost(const std::string& url);
    std::string meso_address(const std::string& url);

    // A fetch is under way (from meso_HttpGet to the reset).
    bool Busy() const { return running_; }

    // The tick count the client and its time-out read: sixtieths of a second
    // from a steady clock. Tests install their own; nullptr puts the steady
    // clock back.
    static std::int64_t Ticks();
    static void SetTicksSource(std::function<std::int64_t()> source);

    // The header names of the client, folded to lower case (HeaderFields).
    static std::string MP_RegEX_contentlength(const std::string& text);
    static std::string MP_RegEX_contenttype(const std::string& text);
    static std::string MP_RegEX_SetCookie(const std::string& text);
    static std::string MP_RegEX_META(const std::string& text);
    static std::string MP_RegEX_Refresh(const std::string& text);
    static std::string MP_RegEX_http(const std::string& text);
    // The address the refresh of a page leads to (MetaRefresh), relative
    // ones taken against the current request's URL; "" for a page without
    // one. The base form of an address (URLListup).
    std::string MP_URLListupMeta(const std::string& page) const;
    static std::string MP_URLListup2(const std::string& text);

    // A fetch follows at most this many meta refreshes; the next is error 16.
    static constexpr int kRefreshLimit = 5;
    // A response is complete, cut if need be, once it passes this size.
    static constexpr std::size_t kMaxResponseBytes = 307200;

private:
    void meso_http(const std::string& url);
    void meso_Proxy(const std::string& url);
    void MP_Get(bool withCredentials);
    void MP_Header200(const std::string& response);
    void MP_Header30X(const std::string& header);
    void MP_Header401(const std::string& headers);

    void Event_Connected();
    void Event_DataAvailable();
    void Event_Error();

    void takeCredentials(const std::string& url);
    void dispatch(int lastRedirect);
    void keepCookie(const std::string& value, bool replaceSameName);
    bool setOrigin(const std::string& url);
    std::string origin() const;
    void armTimeOut();

    // Raised by every reset and every start: an event's caller checks it.
    using Watch = LifeWatch::Token;
    Watch watch() const { return life_.watch(); }
    bool gone(const Watch& w) const { return life_.gone(w); }
    LifeWatch life_;
    bool running_ = false;
    int refreshCount_ = 0;
    // The host and port of the URL of the current request.
    std::string originHost_;
    int originPort_ = 0;
    // The URL of the current request without credentials.
    std::string currentURL_;
    // The connection, the tunnel, where credentials and cookies may go.
    HttpExchange exchange_{*this};
};
