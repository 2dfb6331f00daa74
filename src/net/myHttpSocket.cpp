#include "net/myHttpSocket.h"

#include "base/myglobal.h"
#include "common/HeaderValue.h"
#include "common/URIed.h"
#include "common/WebURL.h"
#include "common/myNTFCF.h"
#include "net/CertificateRefusal.h"
#include "net/DownloadErrors.h"
#include "net/DownloadTarget.h"
#include "net/HeaderFields.h"
#include "net/MetaRefresh.h"
#include "net/PageAnswer.h"
#include "net/RefererRule.h"
#include "net/RequestBuilder.h"
#include "net/URLListup.h"
#include "net/myHTTPRetryTimer.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "settings/prefa.h"

#include <algorithm>

namespace {

constexpr std::string_view kBlankLine = "\r\n\r\n";

std::function<std::int64_t()>& ticksSource() {
    static std::function<std::int64_t()> source;
    return source;
}

} // namespace

myHttpSocket::myHttpSocket() {
    TimeOutTimer.p_myHttpSocket = this;
    exchange_.Route([this] { Event_Connected(); }, [this] { Event_DataAvailable(); },
                    [this] { Event_Error(); });
}

myHttpSocket::~myHttpSocket() = default;

std::int64_t myHttpSocket::Ticks() {
    const auto source = ticksSource();
    return source ? source() : rt::Ticks();
}

void myHttpSocket::SetTicksSource(std::function<std::int64_t()> source) {
    ticksSource() = std::move(source);
}

// --- Start ------------------------------------------------------------------

void myHttpSocket::meso_HttpGet(const std::string& url, int proxyPort,
                                const std::string& proxyName) {
    GetURL = url;
    GetProxyName = proxyName;
    GetProxyPort = proxyPort;
    // A proxy that cannot be used is refused, as every client refuses it.
    if (DownloadTarget::ProxyRefused(proxyName, proxyPort)) {
        MP_Error(DownloadErrors::ProxyHalfGiven, "ProxyError");
        return;
    }
    Buffer.clear();
    // Every request reads its own response from its first byte: a redirect's
    // or refresh's target is never measured by the length of the answer
    // before it.
    HeaderCheck = false;
    NonLengthCheck = false;
    PageCut = false;
    CLength = 0;
    running_ = true;
    life_.Bump();
    currentURL_ = DownloadTarget::Parse(url, "", 0, SSLcheck).work;
    TimeOutTicks = static_cast<double>(Ticks());
    armTimeOut();
    // An http or https page is asked for as a browser reads its URL; one a
    // browser refuses (no host, a port that is none) is never fetched.
    const bool web = WebURL::IsWebScheme(WebURL::SchemeOf(url));
    const std::string fetched = web ? WebURL::Read(url) : url;
    if (fetched.empty()) {
        MP_Error(DownloadErrors::BadURL, "Unknown Error");
        return;
    }
    if (proxyPort <= 0)
        meso_http(fetched);
    else
        meso_Proxy(fetched);
}

URIed::URLParts myHttpSocket::meso_HttpHost(const std::string& url) {
    const DownloadTarget::Split s = DownloadTarget::Parse(url, "", 0, SSLcheck);
    if (!s.schemeKnown)
        return {};
    SSLcheck = s.secure;
    return URIed::SplitURL(url);
}

std::string myHttpSocket::meso_address(const std::string& url) {
    const DownloadTarget::Split s = DownloadTarget::Parse(url, "", 0, SSLcheck);
    if (!s.schemeKnown)
        return {};
    SSLcheck = s.secure;
    return URIed::PathAndQuery(URIed::SplitURL(url));
}

void myHttpSocket::takeCredentials(const std::string& url) {
    // Credentials written before the host are those of the origin they name;
    // any others stay with the origin they were given for, so a redirect or
    // refresh to another scheme, host or port leaves them behind.
    const DownloadTarget::Split s = DownloadTarget::Parse(url, "", 0, SSLcheck);
    exchange_.ScopeCredentials(s.credentials, s.id, s.pass, origin(), AuthorizationID,
                               AuthorizationPass, AuthorizationOption, SavedAccounts, url);
}

bool myHttpSocket::setOrigin(const std::string& url) {
    const URIed::URLParts parts = meso_HttpHost(url);
    const int port = DownloadTarget::PortOf(parts.port);
    if (port < 0) {
        MP_Error(DownloadErrors::BadURL, "Unknown Error");
        return false;
    }
    originHost_ = std::string(parts.host);
    originPort_ = HttpExchange::OriginPort(SSLcheck, port);
    takeCredentials(url);
    return true;
}

void myHttpSocket::meso_http(const std::string& url) {
    CRLF = "\r\n";
    if (!setOrigin(url))
        return;
    p_HostName = originHost_;
    p_Address = meso_address(url);
    exchange_.Open(SSLcheck, false, p_HostName, 0, originHost_, originPort_, {});
}

void myHttpSocket::meso_Proxy(const std::string& url) {
    ProxyCheck = true;
    CRLF = "\r\n";
    if (!setOrigin(url))
        return;
    p_HostName = GetProxyName;
    // An https page goes through a tunnel and is asked for by its path, so
    // nothing of the request crosses the proxy in the clear.
    p_Address =
        SSLcheck
            ? meso_address(url)
            : std::string(URIed::WithoutFragment(DownloadTarget::Parse(url, "", 0, SSLcheck).work));
    exchange_.Open(SSLcheck, true, GetProxyName, GetProxyPort, originHost_, originPort_,
                   HttpExchange::ProxyLines(*this));
}

std::string myHttpSocket::origin() const {
    return OriginScope::Origin(SSLcheck, originHost_, originPort_);
}

void myHttpSocket::armTimeOut() {
    TimeOutTimer.p_myHttpSocket = this;
    if (TimeOutTimer.Mode() != rt::Timer::ModeMultiple)
        TimeOutTimer.SetMode(rt::Timer::ModeMultiple);
}

// --- Request ----------------------------------------------------------------

void myHttpSocket::Event_Connected() {
    if (!exchange_.OnConnected())
        return;
    const Watch w = watch();
    Connected();
    if (gone(w))
        return;
    p_ShiyouCheck = true;
    CRLF = "\r\n";
    TimeOutTicks = static_cast<double>(Ticks());
    // A retry still waiting for this client to become free stays attached.
    if (p_RetryTimer && p_RetryTimer->Mode() == rt::Timer::ModeOff)
        p_RetryTimer.reset();
    MP_Get(AuthorizationCount > 0);
}

void myHttpSocket::MP_Get(bool withCredentials) {
    CRLF = "\r\n";
    RequestBuilder b = exchange_.Request(
        *this, URIed::MG_RequestTarget(p_Address),
        HttpExchange::HostLine(SSLcheck, originHost_, originPort_),
        exchange_.CookiesFor(SetCookie, origin(), currentURL_, HttpExchange::CookieForm::Pair),
        withCredentials);
    if (!myglobal::Pref || myglobal::Pref->RefererCheck == 0)
        b.Referer = Referer;
    Write(b.Build());
}

// --- Response ---------------------------------------------------------------

void myHttpSocket::Event_DataAvailable() {
    std::string data = ReadAll();
    if (data.empty())
        return;
    if (exchange_.TunnelAwaitingAnswer()) {
        // Every failure of the tunnel is error 5, told by the proxy's reason.
        if (const HttpExchange::Read read = exchange_.ReadHead(data); HttpExchange::Failed(read))
            MP_Error(DownloadErrors::BadStatus,
                     read == HttpExchange::Read::TunnelRefused
                         ? DownloadErrors::StatusReason(exchange_.TunnelStatus())
                         : "Unknown Error");
        return;
    }
    if (!running_)
        return;
    TimeOutTicks = static_cast<double>(Ticks());
    switch (PageAnswer::Take({Buffer, HeaderCheck, NonLengthCheck, CLength, &PageCut}, data,
                             kMaxResponseBytes)) {
    case PageAnswer::State::NeedMore:
        return;
    case PageAnswer::State::Unusable:
        MP_Error(DownloadErrors::BadStatus, "Unknown Error");
        return;
    case PageAnswer::State::CompleteWithHead:
        dispatch(303);
        return;
    case PageAnswer::State::Complete:
        dispatch(309);
        return;
    }
}

void myHttpSocket::dispatch(int lastRedirect) {
    // The handlers start new requests, which empty Buffer.
    const std::string response = Buffer;
    const int status = ResponseHead::StatusOf(response);
    if (status == 200)
        MP_Header200(response);
    else if (status >= 300 && status <= lastRedirect)
        MP_Header30X(response);
    else if (status == 401)
        MP_Header401(response);
    else
        MP_Error(DownloadErrors::BadStatus, DownloadErrors::StatusReason(status));
}

void myHttpSocket::Event_Error() {
    const Watch w = watch();
    Error();
    if (gone(w) || !running_)
        return;
    if (PageAnswer::EndsAnswer(LastErrorCode(), NonLengthCheck, exchange_.TunnelSettingUp())) {
        Buffer += ReadAll();
        if (PageAnswer::CutAt(Buffer, kMaxResponseBytes))
            PageCut = true;
        dispatch(303);
        return;
    }
    // Any other end, a close before the announced length among them, leaves
    // the page incomplete: the fetch has failed.
    MP_Error(
        DownloadErrors::SocketError,
        CertificateRefusal::StatusText("Unknown Error", CertificateRefusal::Report(*this, GetURL)));
}

void myHttpSocket::keepCookie(const std::string& value, bool replaceSameName) {
    const std::string clean = myglobal::StripHeaderBreaks(value);
    exchange_.KeepCookie(SetCookie, clean, currentURL_, clean, replaceSameName);
    ReceivedCookies.push_back(currentURL_ + '\x01' + clean);
}

void myHttpSocket::MP_Header200(const std::string& response) {
    const std::string head = rt::NthFieldB(response, kBlankLine, 1);
    std::string cookies;
    for (const std::string& value : HeaderFields::SetCookieValues(head)) {
        keepCookie(value, false);
        cookies += rt::NthFieldB(value, "; ", 1) + "; ";
        rt::yieldToLoop();
    }

    const std::size_t at = response.find(kBlankLine);
    const std::string body = at == std::string::npos
                                 ? (response.size() > 3 ? response.substr(3) : std::string())
                                 : response.substr(at + kBlankLine.size());

    // Only a refresh element of the page sends the fetch on, to the address
    // it names (a relative one taken against the page); a refresh to the page
    // itself, or to a scheme no page client fetches, delivers the page.
    const std::string target = MP_URLListupMeta(body);
    if ((rt::StartsWithCI(target, "http://") || rt::StartsWithCI(target, "https://")) &&
        !rt::EqualsCI(target, GetURL) && !rt::EqualsCI(target, currentURL_)) {
        if (++refreshCount_ > kRefreshLimit) {
            MP_Error(DownloadErrors::TooManyRedirects, "Redirect over count");
            return;
        }
        Close();
        meso_HttpGet(target, GetProxyPort, GetProxyName);
        return;
    }
    const Watch w = watch();
    URLkanryou(body, GetURL, cookies);
    if (!gone(w))
        MP_Initialize();
}

void myHttpSocket::MP_Header30X(const std::string& header) {
    if (const int refusal = HttpExchange::RedirectRefusal(RedirectKinsi, RedirectCount)) {
        MP_Error(refusal, refusal == DownloadErrors::TooManyRedirects ? "Redirect over count"
                                                                      : "RedirectError");
        return;
    }
    const std::string head = rt::NthFieldB(header, kBlankLine, 1);
    for (const std::string& value : HeaderFields::SetCookieValues(head)) {
        keepCookie(value, true);
        rt::yieldToLoop();
    }
    const HttpExchange::Redirect redirect =
        HttpExchange::RedirectTarget(head, 0, 0, currentURL_, SSLcheck, false);
    if (redirect.error != 0) {
        MP_Error(DownloadErrors::BadURL, "RedirectError");
        return;
    }
    const std::string& target = redirect.target;
    ++RedirectCount;
    Close();
    if (!rt::StartsWithCI(target, "http://") && !rt::StartsWithCI(target, "https://")) {
        MP_Error(DownloadErrors::BadURL, "RedirectError");
        return;
    }
    // The redirected address, without credentials, is the next referer.
    Referer = currentURL_;
    meso_HttpGet(target, GetProxyPort, GetProxyName);
}

void myHttpSocket::MP_Header401(const std::string&) {
    AuthorizationCheck = true;
    if (!exchange_.AnswerChallenge(AuthorizationCount, AuthorizationPass)) {
        MP_Error(DownloadErrors::AuthorizationFailed, "401 Unauthorized");
        return;
    }
    // Asked once more, on a new connection, with the credentials.
    Close();
    meso_HttpGet(GetURL, GetProxyPort, GetProxyName);
}

// --- End and reset ----------------------------------------------------------

void myHttpSocket::MP_Error(int code, const std::string& text) {
    Close();
    const Watch w = watch();
    DownloadError(code, text);
    if (!gone(w))
        MP_Initialize();
}

void myHttpSocket::MP_Initialize() {
    Disconnect();
    TimeOutTimer.SetMode(rt::Timer::ModeOff);
    p_ShiyouCheck = ProxyCheck = HeaderCheck = NonLengthCheck = PageCut = false;
    AuthorizationCheck = CustomHeaderCheck = SSLcheck = false;
    TotalFileSize = GetProxyPort = AuthorizationOption = RedirectCount = 0;
    SavedAccounts = false;
    // The one repeat after a 401 belongs to one fetch.
    AuthorizationCount = 0;
    TimeOutTicks = 0;
    CLength = 0;
    for (std::string* s : {&GetProxyName, &GetURL, &Buffer, &UserAgent, &Referer, &AuthorizationID,
                           &AuthorizationPass, &Cookie, &p_HostName, &p_Address})
        s->clear();
    SetCookie.clear();
    ReceivedCookies.clear();
    CRLF = "\r\n";
    CustomHeader.fill({});
    CustomHeaderUse.fill(false);
    SetSecure(false);
    VerifyHost.clear();
    exchange_.Reset();

    running_ = false;
    life_.Bump();
    refreshCount_ = 0;
    originHost_.clear();
    originPort_ = 0;
    currentURL_.clear();
}

// --- Referer, header names and URL list-up ----------------------------------

std::string myHttpSocket::MP_RefererSet(const std::string& url) {
    if (myglobal::Pref && myglobal::Pref->RefererCheck != 0)
        return {};
    // The two folder rules give a URL; a referer script is given the address
    // without its scheme, as it always was.
    return RefererRule::Apply(url, myNTFCF::MG_nthField(url, "://", 2));
}

std::string myHttpSocket::MP_RegEX_contentlength(const std::string& text) {
    return HeaderFields::Fold(text, "Content-Length:");
}
std::string myHttpSocket::MP_RegEX_contenttype(const std::string& text) {
    return HeaderFields::Fold(text, "Content-Type:");
}
std::string myHttpSocket::MP_RegEX_SetCookie(const std::string& text) {
    return HeaderFields::Fold(text, "Set-Cookie:");
}
std::string myHttpSocket::MP_RegEX_META(const std::string& text) {
    return HeaderFields::Fold(text, "<META ");
}
std::string myHttpSocket::MP_RegEX_Refresh(const std::string& text) {
    return HeaderFields::Fold(text, "Refresh");
}
std::string myHttpSocket::MP_RegEX_http(const std::string& text) {
    return HeaderFields::Fold(text, "HTTP://");
}
std::string myHttpSocket::MP_URLListupMeta(const std::string& page) const {
    return MetaRefresh::Resolved(page, currentURL_, SSLcheck);
}
std::string myHttpSocket::MP_URLListup2(const std::string& text) {
    return URLListup::Address(text, false);
}
