#include "net/myHttpSocket.h"

#include "base/myglobal.h"
#include "common/HeaderValue.h"
#include "common/URIed.h"
#include "common/myNTFCF.h"
#include "net/DownloadErrors.h"
#include "net/DownloadTarget.h"
#include "net/HeaderFields.h"
#include "net/RedirectResolver.h"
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
constexpr int kRedirectLimit = 5;
// The length is looked for in this much of the response, as the head of a
// page ends long before it.
constexpr std::size_t kLengthWindow = 2048;
// A connection reset by the peer: it ends a page without length like a close.
constexpr int kConnectionReset = 104;

std::function<std::int64_t()>& ticksSource() {
    static std::function<std::int64_t()> source;
    return source;
}

// The host part of a URL without credentials: the text after "://" up to the
// first "/".
std::string hostPart(const std::string& work) {
    const std::string rest = rt::NthFieldB(work, "://", 2);
    return rest.substr(0, rest.find('/'));
}

} // namespace

myHttpSocket::myHttpSocket() {
    TimeOutTimer.p_myHttpSocket = this;
    rt::TCPSocket::Connected = [this] {
        Event_Connected();
    };
    rt::TCPSocket::DataAvailable = [this] {
        Event_DataAvailable();
    };
    rt::TCPSocket::Error = [this] {
        Event_Error();
    };
}

myHttpSocket::~myHttpSocket() {
    TimeOutTimer.SetMode(rt::Timer::ModeOff);
}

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
    Buffer.clear();
    // Every request reads its own response from its first byte: a redirect's
    // or refresh's target is never measured by the length of the answer
    // before it.
    HeaderCheck = false;
    NonLengthCheck = false;
    CLength = 0;
    running_ = true;
    ++serial_;
    currentURL_ = DownloadTarget::Parse(url, "", 0, SSLcheck).work;
    TimeOutTicks = static_cast<double>(Ticks());
    armTimeOut();
    if (proxyPort == 0)
        meso_http(GetURL);
    else
        meso_Proxy(GetURL);
}

std::string myHttpSocket::meso_HttpHost(const std::string& url) {
    const DownloadTarget::Split s = DownloadTarget::Parse(url, "", 0, SSLcheck);
    if (!s.schemeKnown)
        return {};
    SSLcheck = s.secure;
    return hostPart(s.work);
}

std::string myHttpSocket::meso_address(const std::string& url) {
    const DownloadTarget::Split s = DownloadTarget::Parse(url, "", 0, SSLcheck);
    if (!s.schemeKnown)
        return {};
    SSLcheck = s.secure;
    const std::string rest = rt::NthFieldB(s.work, "://", 2);
    const std::size_t slash = rest.find('/');
    return slash == std::string::npos ? std::string("/") : rest.substr(slash);
}

void myHttpSocket::takeCredentials(const std::string& url) {
    // Credentials written before the host are those of the origin they name;
    // any others stay with the origin they were given for, so a redirect or
    // refresh to another scheme, host or port leaves them behind.
    const DownloadTarget::Split s = DownloadTarget::Parse(url, "", 0, SSLcheck);
    if (s.credentials) {
        AuthorizationID = s.id;
        AuthorizationPass = s.pass;
        AuthorizationOption = 1;
    }
    if (!scope_.CredentialsStay(origin(), s.credentials)) {
        AuthorizationID.clear();
        AuthorizationPass.clear();
    }
}

void myHttpSocket::meso_http(const std::string& url) {
    CRLF = "\r\n";
    const std::string hostport = meso_HttpHost(url);
    const int port = static_cast<int>(rt::Val(myNTFCF::MG_nthField(hostport, ":", 2)));
    p_HostName = myNTFCF::MG_nthField(hostport, ":", 1);
    p_Address = meso_address(url);
    originHost_ = p_HostName;
    originPort_ = port > 0 ? port : (SSLcheck ? 443 : 80);
    takeCredentials(url);
    tunnel_.Reset();
    VerifyHost.clear();
    SetConnectionType(SSLcheck ? rt::SSLSocket::ConnectionTLS : 0);
    Port = originPort_;
    Address = p_HostName;
    Connect();
}

void myHttpSocket::meso_Proxy(const std::string& url) {
    ProxyCheck = true;
    CRLF = "\r\n";
    const std::string hostport = meso_HttpHost(url);
    const int port = static_cast<int>(rt::Val(myNTFCF::MG_nthField(hostport, ":", 2)));
    originHost_ = myNTFCF::MG_nthField(hostport, ":", 1);
    originPort_ = port > 0 ? port : (SSLcheck ? 443 : 80);
    takeCredentials(url);
    p_HostName = GetProxyName;
    tunnel_.Reset();
    if (SSLcheck) {
        // An https page goes through a tunnel and is asked for by its path,
        // so nothing of the request crosses the proxy in the clear.
        tunnel_.Prepare(*this, originHost_, originPort_);
        p_Address = meso_address(url);
    } else {
        VerifyHost.clear();
        SetSecure(false);
        p_Address = DownloadTarget::Parse(url, "", 0, SSLcheck).work;
    }
    Port = GetProxyPort;
    Address = GetProxyName;
    Connect();
}

std::string myHttpSocket::origin() const {
    return OriginScope::Origin(SSLcheck, originHost_, originPort_);
}

std::string myHttpSocket::hostLine() const {
    const int defaultPort = SSLcheck ? 443 : 80;
    if (originPort_ > 0 && originPort_ != defaultPort)
        return originHost_ + ":" + std::to_string(originPort_);
    return originHost_;
}

void myHttpSocket::armTimeOut() {
    TimeOutTimer.p_myHttpSocket = this;
    if (TimeOutTimer.Mode() != rt::Timer::ModeMultiple)
        TimeOutTimer.SetMode(rt::Timer::ModeMultiple);
}

// --- Request ----------------------------------------------------------------

void myHttpSocket::Event_Connected() {
    if (tunnel_.OnConnected(*this))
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
    RequestBuilder b;
    b.Target = URIed::MG_URLEncode(p_Address);
    b.Host = hostLine();
    b.UserAgent = UserAgent;
    b.CustomHeaderCheck = CustomHeaderCheck;
    b.CustomHeader = CustomHeader;
    b.CustomHeaderUse = CustomHeaderUse;
    if (!myglobal::Pref || myglobal::Pref->RefererCheck == 0)
        b.Referer = Referer;
    b.Cookies = cookiesToSend();
    b.AuthorizationOption = AuthorizationOption;
    b.AfterChallenge = withCredentials;
    b.AuthorizationID = AuthorizationID;
    b.AuthorizationPass = AuthorizationPass;
    Write(b.Build());
}

std::vector<std::string> myHttpSocket::cookiesToSend() const {
    std::vector<std::string> out;
    const std::string here = origin();
    for (const std::string& entry : SetCookie) {
        if (!scope_.CookieGoes(entry.substr(0, entry.find('=')), here, currentURL_))
            continue;
        out.push_back(entry.find("; ") != std::string::npos ? entry.substr(0, entry.find(';'))
                                                            : entry);
        rt::yieldToLoop();
    }
    return out;
}

// --- Response ---------------------------------------------------------------

double myHttpSocket::announcedLength() const {
    // Only the head counts: a body that spells the header name is never read
    // as one.
    std::string_view lead = std::string_view(Buffer).substr(0, kLengthWindow);
    lead = lead.substr(0, lead.find(kBlankLine));
    const std::string h = MP_RegEX_contentlength(std::string(lead));
    const std::size_t p = h.find("content-length: ");
    if (p == std::string::npos)
        return 0;
    return rt::Val(rt::NthFieldB(h.substr(p + 16, 20), kBlankLine, 1));
}

std::size_t myHttpSocket::bodyLength() const {
    const std::size_t at = Buffer.find(kBlankLine);
    if (at == std::string::npos)
        return Buffer.size() > 3 ? Buffer.size() - 3 : 0;
    return Buffer.size() - at - kBlankLine.size();
}

void myHttpSocket::Event_DataAvailable() {
    std::string data = ReadAll();
    if (data.empty())
        return;
    if (tunnel_.AwaitingAnswer()) {
        switch (tunnel_.OnData(*this, data)) {
        case ProxyTunnel::Answer::NeedMore:
        case ProxyTunnel::Answer::Open:
            return;
        case ProxyTunnel::Answer::NotHTTP:
            MP_Error(DownloadErrors::BadStatus, "Unknown Error");
            return;
        case ProxyTunnel::Answer::Refused:
            MP_Error(DownloadErrors::BadStatus, DownloadErrors::StatusReason(tunnel_.Status()));
            return;
        }
    }
    if (!running_)
        return;
    Buffer += data;
    TimeOutTicks = static_cast<double>(Ticks());
    bool over = Buffer.size() > kMaxResponseBytes;

    if (!HeaderCheck) {
        const std::size_t n = std::min<std::size_t>(Buffer.size(), 4);
        if (!rt::EqualsCI(std::string_view(Buffer).substr(0, n), std::string_view("HTTP", n))) {
            MP_Error(DownloadErrors::BadStatus, "Unknown Error");
            return;
        }
        // The head is read once it is whole, however the reads cut it.
        if (Buffer.find(kBlankLine) == std::string::npos && Buffer.size() < kLengthWindow && !over)
            return;
        CLength = announcedLength();
        HeaderCheck = true;
        if (CLength <= 0) {
            NonLengthCheck = true;
            return;
        }
        if (CLength <= static_cast<double>(bodyLength()))
            dispatch(303);
        return;
    }

    if (CLength > 0)
        CLength = announcedLength();
    else
        NonLengthCheck = true;
    if (NonLengthCheck) {
        if (bodyLength() == 0)
            over = true;
        CLength = static_cast<double>(bodyLength()) + 1;
    }
    if (CLength <= static_cast<double>(bodyLength()) || over)
        dispatch(309);
}

void myHttpSocket::dispatch(int lastRedirect) {
    // The handlers start new requests, which empty Buffer.
    const std::string response = Buffer;
    const int status = static_cast<int>(rt::Val(rt::MidB(response, 10, 3)));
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
    const int code = LastErrorCode();
    if ((code == rt::TCPSocket::ErrorLost || code == kConnectionReset) && NonLengthCheck &&
        !tunnel_.SettingUp()) {
        Buffer += ReadAll();
        dispatch(303);
        return;
    }
    // Any other end, a close before the announced length among them, leaves
    // the page incomplete: the fetch has failed.
    MP_Error(DownloadErrors::SocketError, "Unknown Error");
}

void myHttpSocket::keepCookie(const std::string& value, bool replaceSameName) {
    const std::string clean = myglobal::StripHeaderBreaks(value);
    const std::string name = clean.substr(0, clean.find('='));
    scope_.NoteSetBy(name, currentURL_, clean);
    if (replaceSameName) {
        const auto same =
            std::find_if(SetCookie.begin(), SetCookie.end(), [&](const std::string& e) {
                return rt::EqualsCI(e.substr(0, e.find('=')), name);
            });
        if (same != SetCookie.end()) {
            *same = clean;
            return;
        }
    }
    SetCookie.push_back(clean);
}

void myHttpSocket::MP_Header200(const std::string& response) {
    const std::string head = rt::NthFieldB(response, kBlankLine, 1);
    std::string cookies;
    for (const std::string& value : HeaderFields::SetCookieValues(head)) {
        keepCookie(value, false);
        cookies += rt::NthFieldB(value, "; ", 1) + "; ";
        rt::yieldToLoop();
    }

    if (rt::InStrB(MP_RegEX_META(response), "<meta ") > 0 &&
        rt::InStrB(MP_RegEX_Refresh(response), "refresh") > 0) {
        // A page whose refresh names no absolute address is delivered.
        const std::string target = MP_URLListupMeta(response);
        if (!target.empty() && !rt::EqualsCI(target, GetURL)) {
            if (++refreshCount_ > kRefreshLimit) {
                MP_Error(DownloadErrors::TooManyRedirects, "Redirect over count");
                return;
            }
            Close();
            meso_HttpGet(target, GetProxyPort, GetProxyName);
            return;
        }
    }

    const std::size_t at = response.find(kBlankLine);
    const std::string body = at == std::string::npos
                                 ? (response.size() > 3 ? response.substr(3) : std::string())
                                 : response.substr(at + kBlankLine.size());
    const Watch w = watch();
    URLkanryou(body, GetURL, cookies);
    if (!gone(w))
        MP_Initialize();
}

void myHttpSocket::MP_Header30X(const std::string& header) {
    if (RedirectKinsi > 0) {
        MP_Error(DownloadErrors::RedirectRefused, "RedirectError");
        return;
    }
    if (RedirectCount > kRedirectLimit) {
        MP_Error(DownloadErrors::TooManyRedirects, "Redirect over count");
        return;
    }
    const std::string head = rt::NthFieldB(header, kBlankLine, 1);
    for (const std::string& value : HeaderFields::SetCookieValues(head)) {
        keepCookie(value, true);
        rt::yieldToLoop();
    }
    const HeaderFields::Text location = HeaderFields::Location(head);
    if (!location.found) {
        MP_Error(DownloadErrors::BadURL, "RedirectError");
        return;
    }
    const std::string target = RedirectResolver::Resolve(location.value, currentURL_, SSLcheck);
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
    ++AuthorizationCount;
    if (AuthorizationPass.empty() || AuthorizationCount > 1) {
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
    p_ShiyouCheck = ProxyCheck = HeaderCheck = NonLengthCheck = false;
    AuthorizationCheck = CustomHeaderCheck = SSLcheck = false;
    TotalFileSize = GetProxyPort = AuthorizationOption = RedirectCount = 0;
    // The one repeat after a 401 belongs to one fetch.
    AuthorizationCount = 0;
    TimeOutTicks = 0;
    CLength = 0;
    for (std::string* s : {&GetProxyName, &GetURL, &Buffer, &UserAgent, &Referer, &AuthorizationID,
                           &AuthorizationPass, &Cookie, &p_HostName, &p_Address})
        s->clear();
    SetCookie.clear();
    CRLF = "\r\n";
    CustomHeader.fill({});
    CustomHeaderUse.fill(false);
    SetSecure(false);
    VerifyHost.clear();
    tunnel_.Reset();

    running_ = false;
    ++serial_;
    refreshCount_ = 0;
    originHost_.clear();
    originPort_ = 0;
    currentURL_.clear();
    scope_.Reset();
}

// --- Referer, header names and URL list-up ----------------------------------

std::string myHttpSocket::MP_RefererSet(const std::string& url) {
    if (myglobal::Pref && myglobal::Pref->RefererCheck != 0)
        return {};
    return RefererRule::Apply(myNTFCF::MG_nthField(url, "://", 2));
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
std::string myHttpSocket::MP_URLListupMeta(const std::string& page) {
    return URLListup::MetaTarget(page);
}
std::string myHttpSocket::MP_URLListup2(const std::string& text) {
    return URLListup::Address(text, false);
}
