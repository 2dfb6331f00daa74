#pragma once
#include "net/HttpExchange.h"
#include "net/LifeWatch.h"
#include "runtime/Event.h"
#include "runtime/SSLSocket.h"
#include "runtime/Timer.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

// The cookie and form client: fetches one page with GET or POST over
// HTTP/1.1 and reports the cookies the server sets, the HTML forms of the
// page and, on request, the page or the redirect target of a form
// submission. It writes no file and keeps nothing after a job. Owners: the
// multi-download window and the item settings sheet.
//
// The owner sets the inputs on a reset socket (every reset clears them) and
// calls MP_DownloadStart; the URL is split as the download socket splits it
// (credentials written before the host, proxy host and port both or
// neither). The request is RequestBuilder's form with these differences: the
// version is always HTTP/1.1 with "Connection: close" after the Host line;
// form data goes as POST, or as GET when GETCheck; Authorization and the form
// headers come before the Cookie line, which is the last header; a Range line
// is never sent. A form with nothing to send (PostCheck) is a POST with an
// empty body, as a browser sends it.
//
// A response is gathered whole and handed to a status handler once its body
// reaches Content-Length, or, without one, when the server closes. A chunked
// body is decoded before the page is read. Every request reads its own
// response afresh. Credentials and the owner's cookies go only to the first
// URL's scheme, host and port; a 301, 302 or 303 answer to a form submission
// is followed with a GET without the form. No request waits longer than
// TimeOut for a connection or for data: it ends in error 11. An https URL
// through a proxy goes through a CONNECT tunnel.
//
// Events to the owner (each raised only when handled):
//   Error            the server closed the connection and nothing was handed
//                    to a status handler on that occasion; raised after the
//                    reset;
//   Connected        the request has been written;
//   DownloadError    (code, "") after the reset: 2, 5, 6 (416), 7 (400),
//                    8 (403), 9 (404), 10, 11, 13, 14, 16, 17;
//   GetCookie        the Set-Cookie values of a 200 answer (after the reset,
//                    so ORiginalURL is all the handler reads) or of a
//                    redirect answer, each followed by CR LF;
//   HTMLform         the forms of a 200 page: each "<form" and its text up to
//                    "</form>", followed by Chr(0) Chr(1);
//   FormRedirect     with FormURLCheck only: (the whole 200 response, false),
//                    or (the redirect target, true), after which nothing is
//                    requested.
// A 200 page is given as UTF-8, read in the charset it declares (PageCharset
// names it for the handlers, so a form can be sent back in it); its form tags
// are found in any letter case only when it declares one.
class CookieSocket : public rt::SSLSocket {
public:
    CookieSocket();
    ~CookieSocket() override;

    // Request target: the path with its query, or through a plain proxy the
    // whole URL without credentials.
    std::string GETurl;
    // The host connected to: the proxy's, else the URL's without port.
    std::string Host;
    std::string CRLF = "\r\n";
    std::string Referer;
    bool ProxyCheck = false;
    std::string TrueHost;
    std::string Proxy;
    int ProxyPort = 0;
    // The URL's port (0 for none); a direct https connection without one
    // stores 443.
    int TruePort = 0;
    // Input: empty sends no User-Agent line.
    std::string UserAgent;
    // Input: cookies to send, each as the owner stored it.
    std::vector<std::string> SetCookie;
    int AuthorizationCount = 0;
    // Input: Basic credentials; an empty password sends none. Never logged or
    // shown.
    std::string AuthorizationID;
    std::string AuthorizationPass;
    // The URL given to the last start, credentials included; kept by the
    // reset.
    std::string ORiginalURL;
    // Input: above 0, a redirect is error 13.
    int RedirectKinsi = 0;
    // Input: 0 credentials only after a 401, 1 always, other values never.
    int AuthorizationOption = 0;
    // Input: the account comes from the saved accounts; every start of the
    // fetch, a redirect's among them, takes the one kept for its URL.
    bool SavedAccounts = false;
    std::string Buffer;
    double CLength = 0;
    bool HeaderCheck = false;
    bool NonLengthCheck = false;
    // Input: form data, already form-encoded.
    std::string FormSendText;
    // Input: the request posts FormSendText also when it is empty (a form
    // whose fields give no pair); GETCheck overrides it.
    bool PostCheck = false;
    // Input: report the page or the redirect target through FormRedirect.
    bool FormURLCheck = false;
    // Input: send the form with GET.
    bool GETCheck = false;
    int RedirectCount = 0;
    // Input: the eight header slots (RequestBuilder).
    std::array<std::string, 8> CustomHeader{};
    bool CustomHeaderCheck = false;
    std::array<bool, 8> CustomHeaderUse{};
    // The response has been handed to a status handler.
    bool HeaderActionCheck = false;
    bool SSLcheck = false;

    // Milliseconds a request may wait for its connection or for its next
    // data; 0 or less: Pref->TimeOut seconds (30 when that is not set). Kept
    // by the reset.
    double TimeOut = 0;
    rt::Timer TimeOutTimer;
    // The charset the 200 page was read in (its declared one, else the one
    // guessed for it); readable in the handlers of that page's events, also
    // after the reset that comes between them. Set with each 200 page.
    std::string PageCharset;
    // The href of the 200 page's first base element, as a browser reads it
    // (HtmlTags::BaseHref), "" without one: the base a form sender takes the
    // page's form actions against. Set with each 200 page, before its events.
    std::string PageBase;
    // The URL the 200 page came from: the URL of the last start, after
    // redirects the last target (credentials as written), "" before any
    // page. Set with each 200 page, before its events.
    std::string PageURL;
    // The address a form sender takes that page's forms against, as a
    // browser takes them against the page it shows: PageURL; `asked` (the
    // address the owner asked for) while no page has come.
    const std::string& PageAddress(const std::string& asked) const {
        return PageURL.empty() ? asked : PageURL;
    }

    rt::Event<void()> Error;
    rt::Event<void()> Connected;
    rt::Event<void(int code, const std::string& text)> DownloadError;
    rt::Event<void(const std::string& cookies)> GetCookie;
    rt::Event<void(const std::string& forms)> HTMLform;
    rt::Event<void(const std::string& text, bool redirected)> FormRedirect;

    // Back to idle: closes the connection silently and clears every input and
    // state except ORiginalURL, TimeOut and what the last page left for its
    // handlers (PageCharset, PageBase, PageURL).
    void MP_Initialize();
    // Reset, then DownloadError(code, "").
    void MP_Error(int code);
    // Starts (or, without a reset, restarts) a job; proxy and proxyPort both
    // or neither.
    void MP_DownloadStart(const std::string& url, const std::string& proxy, int proxyPort,
                          const std::string& referer);

    static std::string MP_RegEX_SetCookie(const std::string& text);
    static std::string MP_RegEX_contentlength(const std::string& text);
    // "<Form" and "</Form" in any letter case written "<form" and "</form".
    static std::string MP_RegEX_form(const std::string& text);
    static std::string MP_URLListup(const std::string& text);
    static std::string MP_URLListup2(const std::string& text);

    // A job follows at most this many redirects; the next is error 16.
    static constexpr int kRedirectLimit = 2;

private:
    enum class Phase { FirstRead, LaterRead, ConnectionEnd };

    void MP_DownloadStart2();
    void MP_GET(bool afterChallenge);
    void MP_Header200(const std::string& data);
    void MP_Header30X(const std::string& header);
    void MP_Header401(const std::string& data);

    void Event_Connected();
    void Event_DataAvailable();
    void Event_Error();

    void dispatch(Phase phase);
    std::string origin() const;
    void armTimer();
    void stopTimer();

    // Raised by every reset and every start.
    LifeWatch life_;
    bool running_ = false;
    // The URL of the current request without credentials.
    std::string currentURL_;
    // The connection, the tunnel, where the owner's credentials and cookies
    // may go.
    HttpExchange exchange_{*this};
};
