#pragma once
#include "net/ChallengeRealms.h"
#include "net/DownloadTarget.h"
#include "net/OriginScope.h"
#include "net/ProxyTunnel.h"
#include "net/RequestBuilder.h"
#include "net/ResponseHead.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rt {
class SSLSocket;
class Timer;
} // namespace rt

// What the socket clients (the download, probe and segment sockets and the
// two page clients) share in one HTTP exchange, on the client's own socket:
// connecting directly or through a proxy (https through a CONNECT tunnel),
// the Host line and the origin, where credentials and cookies may go, the
// head of the answer, the redirect and 401 decisions, the framing of the body
// and the time-out. Each client keeps its own fields and events and makes
// its own decisions with what this tells it.
class HttpExchange {
public:
    explicit HttpExchange(rt::SSLSocket& socket) : socket_(socket) {}
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    // Hands the socket's events to the client's handlers.
    void Route(std::function<void()> connected, std::function<void()> dataAvailable,
               std::function<void()> error);

    // --- The start of a fetch at a URL.

    // The client's fields that a start sets from its URL and proxy.
    struct Target {
        bool& secure;
        bool& proxy;
        // The host connected to (the proxy's in proxy mode).
        std::string& host;
        std::string& trueHost;
        int& truePort;
    };
    struct Credentials {
        std::string& id;
        std::string& pass;
        int& option;
        // The account comes from the saved accounts: each start takes the
        // one kept for its URL (myglobal::MG_Authorization).
        bool savedAccounts = false;
    };
    // Takes a start's URL into the client's fields: where to connect, the
    // credentials the URL carries, and drops the held ones that do not
    // belong to its origin. 0, or the error that ends the start: 10 for a
    // proxy half given, 2 for an unusable URL (a port past the last among
    // them; where `httpOnly`, also any scheme but http and https).
    // `s` receives the URL's parts (DownloadTarget::Parse, with the
    // security the target held).
    int Start(std::string_view url, std::string_view proxy, int proxyPort, Target target,
              Credentials credentials, bool httpOnly, DownloadTarget::Split& s);
    // The same into the client's fields of those names (SSLcheck, ProxyCheck,
    // Host, TrueHost, TruePort, AuthorizationID, AuthorizationPass,
    // AuthorizationOption, and SavedAccounts where the client has it).
    template <typename Client>
    int Start(Client& c, std::string_view url, std::string_view proxy, int proxyPort, bool httpOnly,
              DownloadTarget::Split& s) {
        bool saved = false;
        if constexpr (requires { c.SavedAccounts; })
            saved = c.SavedAccounts;
        return Start(
            url, proxy, proxyPort, {c.SSLcheck, c.ProxyCheck, c.Host, c.TrueHost, c.TruePort},
            {c.AuthorizationID, c.AuthorizationPass, c.AuthorizationOption, saved}, httpOnly, s);
    }

    // --- Where the request goes.

    // The port of an origin: the one written in its URL, else the scheme's.
    static int OriginPort(bool secure, int port);
    // "https://host:443" (OriginScope::Origin with OriginPort).
    static std::string Origin(bool secure, std::string_view host, int port);
    // The Host line's value: the host, and the port when it is not the
    // scheme's.
    static std::string HostLine(bool secure, std::string_view host, int port);

    // Connects the socket for a new answer: to the proxy when `proxy` (https
    // then through a CONNECT tunnel to the origin), else to `connectHost` at
    // the origin's port. `originPort` is the port written in the URL (0 for
    // none); a direct https connection without one stores 443 in it, so the
    // client's TruePort shows the port connected to. Returns the port
    // connected to.
    // `proxyLines` (RequestBuilder::ProxyLines) go on the tunnel's CONNECT.
    int Open(bool secure, bool proxy, const std::string& connectHost, int proxyPort,
             const std::string& originHost, int& originPort, const std::string& proxyLines);
    // The header set's lines of the client's fields (CustomHeaderCheck,
    // CustomHeader, CustomHeaderUse) that the proxy alone reads.
    template <typename Client> static std::string ProxyLines(const Client& c) {
        RequestBuilder b;
        b.CustomHeaderCheck = c.CustomHeaderCheck;
        b.CustomHeader = c.CustomHeader;
        b.CustomHeaderUse = c.CustomHeaderUse;
        return b.ProxyLines();
    }
    // The socket's Connected: false while the tunnel is being set up (the
    // client waits for the next Connected), true when the request may go.
    bool OnConnected();
    bool TunnelSettingUp() const { return tunnel_.SettingUp(); }
    bool TunnelAwaitingAnswer() const { return tunnel_.AwaitingAnswer(); }

    // --- The answer's head.

    enum class Read { NeedMore, Head, NotHTTP, TunnelRefused };
    // Bytes of the connection while the head is not complete: the proxy's
    // answer to CONNECT first, then the answer's head. Head: the head is
    // complete (Answer()); NotHTTP: no HTTP answer, or a head past its limit
    // (error 5); TunnelRefused: the proxy refused (TunnelStatus()).
    Read ReadHead(std::string_view bytes);
    const ResponseHead& Answer() const { return head_; }
    ResponseHead& Answer() { return head_; }
    int Status() const { return head_.Status(); }
    int TunnelStatus() const { return tunnel_.Status(); }
    // Forgets the answer (each connection carries one of its own).
    void NewAnswer() { head_.Reset(); }
    // The error that a Read of NotHTTP or TunnelRefused ends the fetch with,
    // and the status whose reason goes with it (0 for none).
    static bool Failed(Read read) { return read == Read::NotHTTP || read == Read::TunnelRefused; }
    int ReadError(Read read) const;
    int ReadErrorStatus(Read read) const;

    // The framing of the answer's body by its head.
    struct Framing {
        bool chunked = false;
        // A Content-Length was given (and no chunked coding).
        bool hasLength = false;
        double length = 0;
        // Two different lengths, or a negative one: the end of the body
        // cannot be known (error 5).
        bool invalid = false;
    };
    static Framing BodyFraming(std::string_view head);

    // --- The request.

    // A request for `target` (encoded) at `host` (a HostLine) with the lines
    // every client fills from its own fields of the same names: user agent,
    // header slots and credentials (sent as AuthorizationOption and
    // `afterChallenge` say). The slots' credential lines go only with a
    // request at the origin of the fetch's first start. The client adds its
    // referer, range and form.
    template <typename Client>
    RequestBuilder Request(const Client& c, std::string target, std::string host,
                           std::vector<std::string> cookies, bool afterChallenge) const {
        RequestBuilder b;
        b.Target = std::move(target);
        b.Host = std::move(host);
        b.UserAgent = c.UserAgent;
        b.CustomHeaderCheck = c.CustomHeaderCheck;
        b.CustomHeader = c.CustomHeader;
        b.CustomHeaderUse = c.CustomHeaderUse;
        b.CustomCredentials = scope_.AtFirstOrigin();
        b.Path = path_;
        b.Cookies = std::move(cookies);
        b.AuthorizationOption = c.AuthorizationOption;
        b.AfterChallenge = afterChallenge;
        b.AuthorizationID = c.AuthorizationID;
        b.AuthorizationPass = c.AuthorizationPass;
        return b;
    }

    // The URL without the user name and password before its host, as a
    // file's comment shows it.
    static std::string WithoutCredentials(const std::string& url);

    // --- Credentials and cookies of the fetch.

    // At every start of the fetch: takes the credentials the URL carries
    // (credentials, id, pass), else, where `savedAccounts`, the account kept
    // for `url` (which belongs to its origin), and drops the ones held that
    // do not belong to `origin`. Option 1 (always send) comes with
    // credentials from a URL.
    void ScopeCredentials(bool fromURL, const std::string& urlId, const std::string& urlPass,
                          const std::string& origin, std::string& id, std::string& pass,
                          int& option, bool savedAccounts = false, std::string_view url = {});
    // How a cookie entry is sent: whole, or, when it holds "; " (a whole
    // Set-Cookie text), up to its first ";".
    enum class CookieForm { Whole, Pair };
    // The entries that go with a request for `url` at `origin`.
    std::vector<std::string> CookiesFor(const std::vector<std::string>& entries,
                                        const std::string& origin, const std::string& url,
                                        CookieForm form) const;
    // Keeps `entry` (name=value...) in the list, replacing one of the same name
    // (letter case ignored) when `replace`, and notes the page that set it.
    void KeepCookie(std::vector<std::string>& entries, const std::string& entry,
                    const std::string& pageURL, const std::string& setCookieText, bool replace);
    OriginScope& Scope() { return scope_; }

    // --- Decisions.

    // Redirects followed in one fetch before the next one is error 16, unless
    // a client follows fewer.
    static constexpr int kRedirectLimit = 5;
    // Before a redirect is followed: 0, or the error that ends the fetch (13
    // when redirects are refused, 16 past the limit).
    static int RedirectRefusal(int redirectKinsi, int redirectCount, int limit = kRedirectLimit);
    // The target of a redirect answer resolved against `baseURL`, or the
    // error that ends the fetch instead: RedirectRefusal's, or 2 when the head
    // has no Location (or an empty one, where `emptyIsNone`) or it names a
    // scheme no redirect is followed to (RedirectResolver).
    struct Redirect {
        int error = 0;
        std::string target;
    };
    static Redirect RedirectTarget(std::string_view head, int redirectKinsi, int redirectCount,
                                   const std::string& baseURL, bool secure, bool emptyIsNone,
                                   int limit = kRedirectLimit);
    // A 401 (the answer read last): true when the fetch is asked once more
    // with credentials; false (error 14) when there is no password, or when
    // this realm of the origin under way was answered already in the fetch.
    // Counts the challenge in `authorizationCount`.
    bool AnswerChallenge(int& authorizationCount, const std::string& pass);

    // --- The time-out.

    // Milliseconds of the time-out `timeOut`: 0 or less means 10000.
    static int TimeOutPeriod(double timeOut);
    // (Re)starts the single-shot time-out; `armed` tells the timer's action
    // that it counts.
    static void ArmTimeOut(rt::Timer& timer, bool& armed, double timeOut);
    static void StopTimeOut(rt::Timer& timer, bool& armed);
    // The timer, off, ends the fetch with `fire` when it runs out armed.
    static void OnTimeOut(rt::Timer& timer, bool& armed, std::function<void()> fire);

    // Back to no fetch: answer, tunnel, scope and the challenges answered.
    void Reset();

private:
    rt::SSLSocket& socket_;
    ResponseHead head_;
    ProxyTunnel tunnel_;
    OriginScope scope_;
    ChallengeRealms realms_;
    // Where the requests of the connection go (Open).
    RequestBuilder::Via path_ = RequestBuilder::Via::Origin;
};
