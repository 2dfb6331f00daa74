#include "net/CookieSocket.h"

#include "base/myglobal.h"
#include "common/HeaderValue.h"
#include "common/TextCharset.h"
#include "common/URIed.h"
#include "common/myNTFCF.h"
#include "net/ChunkedDecoder.h"
#include "net/DownloadErrors.h"
#include "net/DownloadTarget.h"
#include "net/HeaderFields.h"
#include "net/RedirectResolver.h"
#include "net/RequestBuilder.h"
#include "net/URLListup.h"
#include "runtime/Text.h"
#include "runtime/TextEncoding.h"
#include "runtime/Thread.h"
#include "settings/prefa.h"

#include <QtCore/QByteArray>

#include <algorithm>

namespace {

constexpr std::string_view kBlankLine = "\r\n\r\n";
constexpr std::string_view kCRLF = "\r\n";
constexpr std::size_t kLengthWindow = 2048;
// A connection reset by the peer: it ends a page without length like a close.
constexpr int kConnectionReset = 104;
constexpr double kDefaultTimeOutMs = 30000;

int statusOf(std::string_view response) {
    return static_cast<int>(rt::Val(rt::MidB(response, 10, 3)));
}

std::string basic(const std::string& id, const std::string& pass) {
    const std::string pair = id + ":" + pass;
    const QByteArray b64 = QByteArray(pair.data(), static_cast<qsizetype>(pair.size())).toBase64();
    return std::string(b64.constData(), static_cast<std::size_t>(b64.size()));
}

} // namespace

CookieSocket::CookieSocket() {
    TimeOutTimer.SetMode(rt::Timer::ModeOff);
    TimeOutTimer.Action = [this] {
        if (running_)
            MP_Error(DownloadErrors::TimeOut);
    };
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

CookieSocket::~CookieSocket() {
    TimeOutTimer.SetMode(rt::Timer::ModeOff);
}

// --- Reset and errors -------------------------------------------------------

void CookieSocket::MP_Initialize() {
    Close();
    stopTimer();
    ProxyCheck = HeaderCheck = NonLengthCheck = FormURLCheck = GETCheck = false;
    CustomHeaderCheck = HeaderActionCheck = SSLcheck = false;
    SetSecure(false);
    VerifyHost.clear();
    for (std::string* s :
         {&Proxy, &GETurl, &Host, &Referer, &TrueHost, &UserAgent, &AuthorizationID,
          &AuthorizationPass, &Buffer, &FormSendText, &PageCharset})
        s->clear();
    SetCookie.clear();
    AuthorizationCount = TruePort = ProxyPort = RedirectKinsi = RedirectCount = 0;
    AuthorizationOption = 0;
    CLength = 0;
    CustomHeader.fill({});
    CustomHeaderUse.fill(false);
    CRLF = "\r\n";
    tunnel_.Reset();
    running_ = false;
    ++serial_;
    currentURL_.clear();
    scope_.Reset();
}

void CookieSocket::MP_Error(int code) {
    MP_Initialize();
    DownloadError(code, "");
}

// --- Start ------------------------------------------------------------------

void CookieSocket::MP_DownloadStart(const std::string& url, const std::string& proxy, int proxyPort,
                                    const std::string& referer) {
    HeaderActionCheck = false;
    Buffer.clear();
    ORiginalURL = url;
    Proxy = proxy;
    ProxyPort = proxyPort;
    Referer = referer;
    // Each request reads its own response from its first byte.
    HeaderCheck = false;
    NonLengthCheck = false;
    CLength = 0;
    running_ = true;
    ++serial_;

    const DownloadTarget::Split s = DownloadTarget::Parse(url, proxy, proxyPort, SSLcheck);
    SSLcheck = s.secure;
    if (s.error == DownloadErrors::ProxyHalfGiven) {
        MP_Error(DownloadErrors::ProxyHalfGiven);
        return;
    }
    ProxyCheck = s.proxy;
    Host = s.host;
    TrueHost = s.trueHost;
    TruePort = s.truePort;
    if (s.error == DownloadErrors::BadURL) {
        MP_Error(DownloadErrors::BadURL);
        return;
    }
    currentURL_ = s.work;

    // Credentials and the owner's cookies go only where they were given for:
    // a redirect to another scheme, host or port leaves them behind.
    if (s.credentials) {
        AuthorizationID = s.id;
        AuthorizationPass = s.pass;
        AuthorizationOption = 1;
    }
    if (!scope_.CredentialsStay(origin(), s.credentials)) {
        AuthorizationID.clear();
        AuthorizationPass.clear();
    }

    GETurl = s.target;
    MP_DownloadStart2();
}

void CookieSocket::MP_DownloadStart2() {
    if (ProxyCheck) {
        Port = ProxyPort;
    } else if (TruePort > 0) {
        Port = TruePort;
    } else if (SSLcheck) {
        TruePort = 443;
        Port = 443;
    } else {
        Port = 80;
    }
    Address = Host;
    tunnel_.Reset();
    if (SSLcheck && ProxyCheck) {
        tunnel_.Prepare(*this, TrueHost, originPort());
    } else {
        VerifyHost.clear();
        SetConnectionType(SSLcheck ? rt::SSLSocket::ConnectionTLS : 0);
    }
    armTimer();
    Connect();
}

int CookieSocket::originPort() const {
    if (TruePort > 0)
        return TruePort;
    return SSLcheck ? 443 : 80;
}

std::string CookieSocket::origin() const {
    return OriginScope::Origin(SSLcheck, TrueHost, originPort());
}

std::string CookieSocket::hostLine() const {
    const int defaultPort = SSLcheck ? 443 : 80;
    if (TruePort > 0 && TruePort != defaultPort)
        return TrueHost + ":" + std::to_string(TruePort);
    return TrueHost;
}

void CookieSocket::armTimer() {
    double ms = TimeOut;
    if (ms <= 0)
        ms = myglobal::Pref && myglobal::Pref->TimeOut > 0 ? myglobal::Pref->TimeOut * 1000.0
                                                           : kDefaultTimeOutMs;
    TimeOutTimer.SetPeriod(static_cast<int>(ms));
    TimeOutTimer.SetMode(rt::Timer::ModeSingle);
}

void CookieSocket::stopTimer() {
    TimeOutTimer.SetMode(rt::Timer::ModeOff);
}

// --- Request ----------------------------------------------------------------

void CookieSocket::Event_Connected() {
    if (tunnel_.OnConnected(*this)) {
        armTimer();
        return;
    }
    CRLF = "\r\n";
    const std::weak_ptr<int> alive = alive_;
    MP_GET(AuthorizationCount > 0);
    if (!alive.expired())
        Connected();
}

void CookieSocket::MP_GET(bool afterChallenge) {
    // The header slots, user agent and referer in the reference form; its
    // request line, HTTP/1.0 form and blank line are replaced below.
    RequestBuilder b;
    b.Target = URIed::MG_URLEncode(GETurl);
    b.Host = hostLine();
    b.UserAgent = UserAgent;
    b.CustomHeaderCheck = CustomHeaderCheck;
    b.CustomHeader = CustomHeader;
    b.CustomHeaderUse = CustomHeaderUse;
    b.Referer = Referer;
    const std::string reference = b.Build();
    const std::size_t requestLineEnd = reference.find(kCRLF) + kCRLF.size();
    const std::size_t hostLineEnd = reference.find(kCRLF, requestLineEnd) + kCRLF.size();
    const std::string hostLineText = reference.substr(requestLineEnd, hostLineEnd - requestLineEnd);
    const std::string slotLines =
        reference.substr(hostLineEnd, reference.size() - hostLineEnd - kCRLF.size());

    const bool form = !FormSendText.empty();
    const std::string method = form && !GETCheck ? "POST" : "GET";
    std::string r = method + " " + myglobal::StripHeaderBreaks(b.Target) + " HTTP/1.1";
    r += kCRLF;
    r += hostLineText;
    r += "Connection: close";
    r += kCRLF;
    r += slotLines;

    b.AuthorizationOption = AuthorizationOption;
    b.AfterChallenge = afterChallenge;
    b.AuthorizationID = AuthorizationID;
    b.AuthorizationPass = AuthorizationPass;
    if (b.SendsAuthorization()) {
        r += "Authorization: Basic " + basic(AuthorizationID, AuthorizationPass);
        r += kCRLF;
    }
    if (form) {
        r += "Content-Type: application/x-www-form-urlencoded";
        r += kCRLF;
        r += "Content-Length: " + std::to_string(FormSendText.size());
        r += kCRLF;
    }
    std::string cookies;
    const std::string here = origin();
    for (const std::string& c : SetCookie) {
        if (scope_.CookieGoes(c.substr(0, c.find('=')), here, currentURL_))
            cookies += myglobal::StripHeaderBreaks(c) + "; ";
        rt::yieldToLoop();
    }
    if (!cookies.empty()) {
        r += "Cookie: " + cookies;
        r += kCRLF;
    }
    r += kCRLF;
    r += FormSendText;
    Write(r);
}

// --- Response ---------------------------------------------------------------

double CookieSocket::announcedLength() const {
    std::string_view lead = std::string_view(Buffer).substr(0, kLengthWindow);
    lead = lead.substr(0, lead.find(kBlankLine));
    const std::string h = MP_RegEX_contentlength(std::string(lead));
    const std::size_t p = h.find("content-length: ");
    if (p == std::string::npos)
        return 0;
    return rt::Val(rt::NthFieldB(h.substr(p + 16, 20), kBlankLine, 1));
}

std::size_t CookieSocket::bodyLength() const {
    const std::size_t at = Buffer.find(kBlankLine);
    if (at == std::string::npos)
        return Buffer.size() > 3 ? Buffer.size() - 3 : 0;
    return Buffer.size() - at - kBlankLine.size();
}

void CookieSocket::Event_DataAvailable() {
    std::string data = ReadAll();
    if (data.empty())
        return;
    if (tunnel_.AwaitingAnswer()) {
        switch (tunnel_.OnData(*this, data)) {
        case ProxyTunnel::Answer::NeedMore:
        case ProxyTunnel::Answer::Open:
            return;
        case ProxyTunnel::Answer::NotHTTP:
            MP_Error(DownloadErrors::BadStatus);
            return;
        case ProxyTunnel::Answer::Refused:
            switch (tunnel_.Status()) {
            case 400:
                MP_Error(DownloadErrors::Status400);
                return;
            case 403:
                MP_Error(DownloadErrors::Status403);
                return;
            case 404:
                MP_Error(DownloadErrors::Status404);
                return;
            default:
                MP_Error(DownloadErrors::BadStatus);
                return;
            }
        }
    }
    if (!running_ || HeaderActionCheck)
        return;
    armTimer();
    Buffer += data;

    if (!HeaderCheck) {
        const std::size_t n = std::min<std::size_t>(Buffer.size(), 4);
        if (!rt::EqualsCI(std::string_view(Buffer).substr(0, n), std::string_view("HTTP", n))) {
            MP_Error(DownloadErrors::BadStatus);
            return;
        }
        // The head is read once it is whole, however the reads cut it.
        if (Buffer.find(kBlankLine) == std::string::npos && Buffer.size() < kLengthWindow)
            return;
        CLength = announcedLength();
        HeaderCheck = true;
        if (CLength <= 0) {
            NonLengthCheck = true;
            return;
        }
        if (CLength <= static_cast<double>(bodyLength()))
            dispatch(Phase::FirstRead);
        return;
    }

    if (CLength > 0)
        CLength = announcedLength();
    else
        NonLengthCheck = true;
    if (NonLengthCheck)
        CLength = static_cast<double>(bodyLength()) + 1;
    if (CLength <= static_cast<double>(bodyLength()) || (NonLengthCheck && bodyLength() == 0))
        dispatch(Phase::LaterRead);
}

void CookieSocket::dispatch(Phase phase) {
    int status = statusOf(Buffer);
    if (phase != Phase::FirstRead && status == 100) {
        // An interim answer before the real one.
        const std::size_t at = Buffer.find(kBlankLine);
        Buffer = at == std::string::npos ? std::string() : Buffer.substr(at + kBlankLine.size());
        status = statusOf(Buffer);
    }
    const std::string data = Buffer;
    if (status == 200) {
        MP_Header200(data);
    } else if (status >= 300 && status <= 303) {
        MP_Header30X(data);
    } else if (status >= 304 && status <= 309 && phase == Phase::LaterRead) {
        MP_Header30X(data);
    } else if (status == 400) {
        MP_Error(DownloadErrors::Status400);
    } else if (status == 401) {
        MP_Header401(data);
    } else if (status == 403) {
        MP_Error(DownloadErrors::Status403);
    } else if (status == 404) {
        MP_Error(DownloadErrors::Status404);
    } else if (status == 416) {
        MP_Error(DownloadErrors::SameNameOrRange);
    } else {
        MP_Error(DownloadErrors::BadStatus);
    }
}

void CookieSocket::Event_Error() {
    if (!running_)
        return;
    const int code = LastErrorCode();
    if ((code == rt::TCPSocket::ErrorLost || code == kConnectionReset) && !HeaderActionCheck &&
        NonLengthCheck && !tunnel_.SettingUp()) {
        Buffer += ReadAll();
        dispatch(Phase::ConnectionEnd);
        return;
    }
    if (code == rt::TCPSocket::ErrorLost) {
        MP_Initialize();
        Error();
        return;
    }
    MP_Error(DownloadErrors::SocketError);
}

void CookieSocket::MP_Header200(const std::string& data) {
    Close();
    stopTimer();
    if (HeaderActionCheck)
        return;
    HeaderActionCheck = true;

    const std::size_t headEnd = data.find(kBlankLine);
    const std::string head = data.substr(0, headEnd);
    std::string body =
        headEnd == std::string::npos ? std::string() : data.substr(headEnd + kBlankLine.size());
    if (HeaderFields::Chunked(head)) {
        ChunkedDecoder chunks;
        std::string decoded;
        chunks.Feed(body, decoded);
        body = std::move(decoded);
    }
    const std::string response =
        headEnd == std::string::npos ? data : head + std::string(kBlankLine) + body;

    const std::string cs = myglobal::MG_CharSet(response);
    PageCharset = cs.empty() ? rt::GuessEncoding(body) : rt::CanonicalCharset(cs);
    std::string page = myglobal::MG_textconInternet(response, cs);
    if (!cs.empty())
        page = MP_RegEX_form(page);

    // The events go on after each reset, as the owner expects all three;
    // an owner's handler that started a new job or destroyed the socket ends
    // the resets here.
    const std::weak_ptr<int> alive = alive_;
    if (FormURLCheck) {
        const unsigned before = serial_;
        FormRedirect(page, false);
        if (alive.expired())
            return;
        if (serial_ == before)
            MP_Initialize();
    }

    std::string forms;
    const std::vector<std::string> parts = rt::SplitFieldsB(page, "<form");
    for (std::size_t i = 1; i < parts.size(); ++i) {
        forms += "<form" + rt::NthFieldB(parts[i], "</form>", 1);
        forms += std::string("\0\x01", 2);
        rt::yieldToLoop();
    }
    {
        const unsigned before = serial_;
        HTMLform(forms);
        if (alive.expired())
            return;
        if (serial_ == before)
            MP_Initialize();
    }

    std::string cookies;
    for (const std::string& value : HeaderFields::SetCookieValues(head)) {
        cookies += myglobal::StripHeaderBreaks(value);
        cookies += kCRLF;
        rt::yieldToLoop();
    }
    GetCookie(cookies);
}

void CookieSocket::MP_Header30X(const std::string& header) {
    if (HeaderActionCheck)
        return;
    HeaderActionCheck = true;
    if (RedirectKinsi > 0) {
        MP_Error(DownloadErrors::RedirectRefused);
        return;
    }
    if (RedirectCount > kRedirectLimit) {
        MP_Error(DownloadErrors::TooManyRedirects);
        return;
    }
    const std::string head = rt::NthFieldB(header, kBlankLine, 1);
    const HeaderFields::Text location = HeaderFields::Location(head);
    if (!location.found) {
        MP_Error(DownloadErrors::BadURL);
        return;
    }
    const std::string target = RedirectResolver::Resolve(location.value, currentURL_, SSLcheck);

    std::string cookies;
    for (const std::string& value : HeaderFields::SetCookieValues(head)) {
        cookies += myglobal::StripHeaderBreaks(value);
        cookies += kCRLF;
    }
    const std::weak_ptr<int> alive = alive_;
    const unsigned before = serial_;
    GetCookie(cookies);
    if (alive.expired() || serial_ != before)
        return;

    ++RedirectCount;
    Close();
    stopTimer();
    if (FormURLCheck) {
        running_ = false;
        FormRedirect(target, true);
        return;
    }
    // A form answered with 301, 302 or 303 has been taken; what follows is
    // fetched with GET, without the form.
    const int status = statusOf(head);
    if (status >= 301 && status <= 303)
        FormSendText.clear();
    if (!rt::StartsWithCI(target, "http://") && !rt::StartsWithCI(target, "https://")) {
        MP_Error(DownloadErrors::BadURL);
        return;
    }
    MP_DownloadStart(target, Proxy, ProxyPort, "");
}

void CookieSocket::MP_Header401(const std::string&) {
    if (HeaderActionCheck)
        return;
    HeaderActionCheck = true;
    ++AuthorizationCount;
    if (AuthorizationPass.empty() || AuthorizationCount > 1) {
        MP_Error(DownloadErrors::AuthorizationFailed);
        return;
    }
    Close();
    MP_DownloadStart(ORiginalURL, Proxy, ProxyPort, Referer);
}

// --- Header names and URL list-up -------------------------------------------

std::string CookieSocket::MP_RegEX_SetCookie(const std::string& text) {
    return HeaderFields::Fold(text, "Set-Cookie:");
}
std::string CookieSocket::MP_RegEX_contentlength(const std::string& text) {
    return HeaderFields::Fold(text, "Content-Length:");
}
std::string CookieSocket::MP_RegEX_form(const std::string& text) {
    return HeaderFields::Fold(HeaderFields::Fold(text, "<Form"), "</Form");
}
std::string CookieSocket::MP_URLListup(const std::string& text) {
    return URLListup::First(text);
}
std::string CookieSocket::MP_URLListup2(const std::string& text) {
    return URLListup::Address(text, false);
}
