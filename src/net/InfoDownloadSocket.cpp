#include "net/InfoDownloadSocket.h"

#include "base/myglobal.h"
#include "common/HeaderValue.h"
#include "common/HttpDate.h"
#include "common/MimeTypes.h"
#include "common/URIed.h"
#include "common/myNTFCF.h"
#include "net/ContentDisposition.h"
#include "net/DownloadErrors.h"
#include "net/DownloadTarget.h"
#include "net/EngineHooks.h"
#include "net/FileNameGuess.h"
#include "net/HeaderFields.h"
#include "net/NameSafety.h"
#include "net/RedirectResolver.h"
#include "net/RequestBuilder.h"
#include "net/RequestLine.h"
#include "net/URLListup.h"
#include "runtime/Text.h"
#include "settings/prefa.h"

namespace {

// Milliseconds, when no time-out above 0 is set.
constexpr int kDefaultTimeOut = 10000;
constexpr std::string_view kBlankLine = "\r\n\r\n";
// Redirects followed in one fetch before the next one is error 16.
constexpr int kRedirectLimit = 5;
// A page source without a length is taken up to the read that passes this.
constexpr std::size_t kPageLimit = 102400;
constexpr std::string_view kMaskedCredentials = "********";

// The request as the Get event shows it: the Basic credentials masked.
std::string masked(const std::string& request) {
    static constexpr std::string_view kAuth = "\r\nAuthorization: Basic ";
    std::string out = request;
    const std::size_t at = out.find(kAuth);
    if (at == std::string::npos)
        return out;
    const std::size_t from = at + kAuth.size();
    const std::size_t end = out.find("\r\n", from);
    out.replace(from, end == std::string::npos ? std::string::npos : end - from,
                kMaskedCredentials);
    return out;
}

// The part of a cookie entry that a request sends: an entry holding "; " is a
// Set-Cookie text, sent up to its first ";"; any other entry whole.
std::string cookieToSend(const std::string& entry) {
    if (entry.find("; ") == std::string::npos)
        return entry;
    return entry.substr(0, entry.find(';'));
}

std::string cookieName(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// The download error of a proxy that refuses the tunnel.
} // namespace

InfoDownloadSocket::InfoDownloadSocket() {
    TimeOutTimer.SetMode(rt::Timer::ModeOff);
    TimeOutTimer.Action = [this] {
        if (TimeOutCheck) {
            TimeOutCheck = false;
            MP_Error(DownloadErrors::TimeOut, 0);
        }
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

InfoDownloadSocket::~InfoDownloadSocket() {
    TimeOutTimer.SetMode(rt::Timer::ModeOff);
}

// --- Reset and errors -------------------------------------------------------

void InfoDownloadSocket::MP_Initialize() {
    Close();
    stopTimer();
    DownloadFolder = {};
    ModifiedDate.reset();
    SetCookie.clear();

    ResumeCheck = ProxyCheck = DirectorySaveCheck = CustomHeaderCheck = false;
    HTTP11Check = HTTP11ZeroResume = p_SoceEventCheck = p_SoceComplete = false;
    p_ContentsCheck = p_ActiveCheck = KakuchoshiCheck = HeaderCheck = SSLcheck = false;
    KakuchoshiHogo = ChunkCheck = ChunkFirstCheck = false;
    SetSecure(false);
    VerifyHost.clear();

    for (std::string* s : {&GETurl, &Host, &FileName, &Referer, &TrueHost, &Proxy, &UserAgent,
                           &AuthorizationID, &AuthorizationPass, &HeaderSoce, &FormSendText,
                           &p_Buffer, &kakuchoshi, &SaveFileName, &p_RedirectSoce, &p_NewCookie})
        s->clear();
    ResumeFileSize = TotalFileSize = DownloadRestriction = ChunkSize = 0;
    ProxyPort = TruePort = AuthorizationCount = RedirectKinsi = AuthorizationOption = 0;
    RedirectCount = 0;
    CustomHeader.fill({});
    CustomHeaderUse.fill(false);
    CRLF = "\r\n";

    ++serial_;
    head_.Reset();
    status_ = 0;
    chunks_.Reset();
    lengthKnown_ = false;
    bodyExpected_ = bodyBytes_ = 0;
    tunnel_.Reset();
    scope_.Reset();
}

void InfoDownloadSocket::MP_Error(int code, int status) {
    const Watch w = watch();
    if (!p_SoceEventCheck) {
        p_SoceEventCheck = true;
        p_SoceComplete = false;
        Soce(p_Buffer);
        if (gone(w))
            return;
    }
    const std::string file = FileName;
    const std::string url = ORiginalURL;
    const std::string header = HeaderSoce;
    MP_Initialize();
    DownloadError(code, file, url, header, DownloadErrors::StatusReason(status));
}

// --- Start ------------------------------------------------------------------

void InfoDownloadSocket::MP_DownloadStart(const std::string& url, const rt::FolderItem& folder,
                                          const std::string& proxy, int proxyPort,
                                          const std::string& referer) {
    // Restarts pass the socket's own fields, which change here.
    const std::string given = url;
    Referer = std::string(referer);
    Proxy = std::string(proxy);
    ORiginalURL = given;
    ProxyPort = proxyPort;
    if (!rt::StartsWithCI(given, "http://") && !rt::StartsWithCI(given, "https://")) {
        MP_Error(DownloadErrors::BadURL, 0);
        return;
    }
    const DownloadTarget::Split s = DownloadTarget::Parse(given, Proxy, ProxyPort, SSLcheck);
    SSLcheck = s.secure;
    if (s.credentials) {
        AuthorizationID = s.id;
        AuthorizationPass = s.pass;
        AuthorizationOption = 1;
    }
    if (s.error == DownloadErrors::ProxyHalfGiven) {
        MP_Error(DownloadErrors::ProxyHalfGiven, 0);
        return;
    }
    ProxyCheck = s.proxy;
    Host = s.host;
    TrueHost = s.trueHost;
    TruePort = s.truePort;
    if (s.error == DownloadErrors::BadURL) {
        MP_Error(DownloadErrors::BadURL, 0);
        return;
    }
    if (!scope_.CredentialsStay(origin(), s.credentials)) {
        AuthorizationID.clear();
        AuthorizationPass.clear();
    }
    GETurl = s.target;
    FileName = NameSafety::CleanName(SaveFileName.empty() ? MP_FileNameGuess(s.rawFileName)
                                                          : SaveFileName);
    if (FileName.empty() && GETurl.ends_with('/'))
        FileName = "index.html";
    MP_DownloadStart2(folder);
}

void InfoDownloadSocket::MP_DownloadStart2(const rt::FolderItem&) {
    // Each connection carries an answer of its own; only the page text and
    // the redirect texts of the fetch carry on.
    head_.Reset();
    status_ = 0;
    chunks_.Reset();
    ChunkCheck = ChunkFirstCheck = false;
    ChunkSize = 0;
    lengthKnown_ = false;
    bodyExpected_ = bodyBytes_ = 0;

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
        SetConnectionType(SSLcheck ? rt::SSLSocket::ConnectionTLS : 0);
        VerifyHost.clear();
    }
    armTimer();
    Connect();
}

void InfoDownloadSocket::Event_Connected() {
    if (tunnel_.OnConnected(*this))
        return;
    const Watch w = watch();
    armTimer();
    Connected();
    if (gone(w))
        return;
    CRLF = "\r\n";
    p_ActiveCheck = true;
    MP_GET(AuthorizationCount >= 1);
}

// --- Request ----------------------------------------------------------------

void InfoDownloadSocket::MP_GET(bool sendAuthorization) {
    const std::string target = URIed::MG_URLEncode(GETurl);
    RequestBuilder b;
    b.Target = target;
    b.Host = hostLine();
    b.UserAgent = UserAgent;
    b.CustomHeaderCheck = CustomHeaderCheck;
    b.CustomHeader = CustomHeader;
    b.CustomHeaderUse = CustomHeaderUse;
    b.Referer = Referer;
    b.Cookies = cookiesToSend();
    b.AuthorizationOption = AuthorizationOption;
    b.AfterChallenge = sendAuthorization;
    b.AuthorizationID = AuthorizationID;
    b.AuthorizationPass = AuthorizationPass;
    // The form lines and the body go with whatever method the request has.
    b.FormBody = FormSendText;
    const std::string request = RequestLine::Replace(
        b.Build(), RequestLine::Probe(target, ResumeCheck, ResumeFileSize, HeaderCheck,
                                      !FormSendText.empty(), HTTP11Check, HTTP11ZeroResume));
    FormSendText.clear();
    const Watch w = watch();
    Get(masked(request));
    if (gone(w))
        return;
    Write(request);
}

int InfoDownloadSocket::originPort() const {
    if (TruePort > 0)
        return TruePort;
    return SSLcheck ? 443 : 80;
}

std::string InfoDownloadSocket::origin() const {
    return OriginScope::Origin(SSLcheck, TrueHost, originPort());
}

std::string InfoDownloadSocket::hostLine() const {
    if (TruePort > 0 && TruePort != (SSLcheck ? 443 : 80))
        return TrueHost + ":" + std::to_string(TruePort);
    return TrueHost;
}

std::vector<std::string> InfoDownloadSocket::cookiesToSend() const {
    std::vector<std::string> out;
    const std::string here = origin();
    for (const std::string& entry : SetCookie)
        if (scope_.CookieGoes(cookieName(entry), here, ORiginalURL))
            out.push_back(cookieToSend(entry));
    return out;
}

// --- Response ---------------------------------------------------------------

void InfoDownloadSocket::Event_DataAvailable() {
    const std::string data = ReadAll();
    if (data.empty())
        return;
    const Watch w = watch();
    armTimer();
    if (tunnel_.AwaitingAnswer()) {
        tunnelAnswer(data);
        return;
    }
    if (p_ContentsCheck) {
        MP_SoceSave(data);
        if (gone(w) || p_SoceEventCheck)
            return;
    }
    GotData(data);
    if (gone(w))
        return;
    if (head_.Complete()) {
        if (!ChunkCheck)
            bodyBytes_ += static_cast<double>(data.size());
    } else {
        switch (head_.Feed(data)) {
        case ResponseHead::State::NeedMore:
            return;
        case ResponseHead::State::NotHTTP:
        case ResponseHead::State::TooLong:
            MP_Error(DownloadErrors::BadStatus, 0);
            return;
        case ResponseHead::State::Complete:
            headComplete();
            if (gone(w) || (status_ != 200 && status_ != 206))
                return;
            break;
        }
    }
    if (!p_ContentsCheck) {
        // The head has been read and reported; the rest is not wanted.
        stopTimer();
        Disconnect();
        return;
    }
    if (!ChunkCheck)
        pageProgress();
}

void InfoDownloadSocket::headComplete() {
    HeaderSoce = head_.Head() + head_.Body();
    status_ = head_.Status();
    switch (status_) {
    case 200:
    case 206:
        MP_Header200(HeaderSoce, static_cast<int>(rt::Val(rt::MidB(HeaderSoce, 8, 1))), status_);
        return;
    case 401:
        MP_Header401(HeaderSoce);
        return;
    default:
        if (status_ >= 300 && status_ <= 309)
            MP_Header30X(HeaderSoce);
        else
            MP_Error(DownloadErrors::ForStatus(status_), status_);
    }
}

void InfoDownloadSocket::tunnelAnswer(const std::string& data) {
    switch (tunnel_.OnData(*this, data)) {
    case ProxyTunnel::Answer::NeedMore:
    case ProxyTunnel::Answer::Open:
        return;
    case ProxyTunnel::Answer::NotHTTP:
        MP_Error(DownloadErrors::BadStatus, 0);
        return;
    case ProxyTunnel::Answer::Refused:
        MP_Error(DownloadErrors::ForProxyRefusal(tunnel_.Status()), tunnel_.Status());
        return;
    }
}

void InfoDownloadSocket::MP_Header200(const std::string& block, int, int status) {
    const std::string& head = head_.Head();
    for (const std::string& value : HeaderFields::SetCookieValues(head))
        p_NewCookie = myglobal::StripHeaderBreaks(rt::NthFieldB(value, "; ", 1));

    if (status == 200) {
        const ContentDisposition::Name disposition = ContentDisposition::FileName(head);
        if (disposition.found && SaveFileName.empty())
            FileName = NameSafety::CleanName(disposition.fileName);

        const std::string ext =
            EngineHooks::DetectFileType(myNTFCF::MG_nthField(block, kBlankLine, 2));
        kakuchoshi = ext.empty() ? std::string() : "." + ext;
        if (kakuchoshi.empty()) {
            const std::string mime = myglobal::MG_ContentType(HeaderFields::ContentType(head));
            if (!mime.empty()) {
                // The URL's own three-letter extension wins over the type's.
                const std::string own = myNTFCF::MG_nthField(rt::RightB(GETurl, 5), ".", 2);
                kakuchoshi = "." + (own.size() == 3 ? own : mime);
            }
        }
        if (KakuchoshiCheck && !kakuchoshi.empty()) {
            if (rt::RightB(FileName, 5).find('.') == std::string::npos)
                FileName += kakuchoshi;
            else if (!KakuchoshiHogo)
                FileName = FileName.substr(0, FileName.rfind('.')) + kakuchoshi;
            FileName = NameSafety::CleanName(FileName);
        }
    }

    MP_GMT(head);

    const HeaderFields::Number length = HeaderFields::ContentLength(head);
    if (HeaderFields::Chunked(head)) {
        ChunkCheck = true;
        ChunkFirstCheck = true;
    }
    const int minor = block.starts_with("HTTP/1.1") ? 1 : 0;
    const std::string header = p_RedirectSoce + HeaderSoce;
    const Watch w = watch();
    if (!length.found && !ChunkCheck) {
        DownloadInfo(-1, FileName, minor, ORiginalURL, header, ModifiedDate);
        return;
    }
    TotalFileSize = ChunkCheck ? -1 : length.value;
    if (DownloadRestriction > 0 && TotalFileSize <= DownloadRestriction) {
        MP_Error(DownloadErrors::SizeRestricted, 0);
        return;
    }
    if (!ChunkCheck) {
        lengthKnown_ = true;
        // A HEAD answer states the length of a body it does not send.
        bodyExpected_ = HeaderCheck && !ResumeCheck ? 0 : TotalFileSize;
        bodyBytes_ = static_cast<double>(head_.Body().size());
    }
    DownloadInfo(TotalFileSize, FileName, minor, ORiginalURL, header, ModifiedDate);
    if (gone(w) || !ChunkCheck || !p_ContentsCheck)
        return;
    // The page text is the decoded body alone: what was collected before it
    // (redirect answers, the status line and header) goes.
    p_Buffer.clear();
    ChunkFirstCheck = false;
    ChunkSize = -1;
    decodeChunks(head_.Body());
}

void InfoDownloadSocket::MP_GMT(const std::string& head) {
    if (HeaderFields::Find(head, "Last-Modified:") == 0)
        return;
    ModifiedDate = myglobal::MG_GetGMT_Date(HeaderFields::LastModified(head));
}

void InfoDownloadSocket::MP_SoceSave(const std::string& block) {
    if (ChunkCheck && !ChunkFirstCheck)
        decodeChunks(block);
    else
        p_Buffer += block;
}

void InfoDownloadSocket::decodeChunks(std::string_view bytes) {
    chunks_.Feed(bytes, p_Buffer);
    if (chunks_.Malformed()) {
        // The end of the body can no longer be known.
        MP_Error(DownloadErrors::SocketError, 0);
        return;
    }
    if (chunks_.Done()) {
        ChunkSize = 0;
        finishPage();
    } else if (p_Buffer.size() > kPageLimit) {
        // Cut like a page without chunks: a chunked source is no licence to
        // send more.
        finishPage();
    }
}

void InfoDownloadSocket::pageProgress() {
    if ((lengthKnown_ && bodyBytes_ >= bodyExpected_) || p_Buffer.size() > kPageLimit)
        finishPage();
}

void InfoDownloadSocket::finishPage() {
    const Watch w = watch();
    p_SoceEventCheck = true;
    p_SoceComplete = true;
    Soce(p_Buffer);
    if (gone(w))
        return;
    stopTimer();
    Disconnect();
}

bool InfoDownloadSocket::pageCutShort() const {
    if (!p_ContentsCheck || p_SoceEventCheck || (status_ != 200 && status_ != 206))
        return false;
    if (ChunkCheck)
        return !chunks_.Done();
    return lengthKnown_ && bodyBytes_ < bodyExpected_;
}

void InfoDownloadSocket::MP_Header30X(const std::string& block) {
    p_RedirectSoce += block;
    if (RedirectKinsi > 0) {
        MP_Error(DownloadErrors::RedirectRefused, 0);
        return;
    }
    if (RedirectCount > kRedirectLimit) {
        MP_Error(DownloadErrors::TooManyRedirects, 0);
        return;
    }
    const std::string& head = head_.Head();
    const HeaderFields::Text location = HeaderFields::Location(head);
    if (!location.found || location.value.empty()) {
        MP_Error(DownloadErrors::BadURL, 0);
        return;
    }
    const std::string target =
        RedirectResolver::Resolve(location.value, MP_URLListup2(ORiginalURL), SSLcheck);

    for (const std::string& value : HeaderFields::SetCookieValues(head)) {
        const std::string text = myglobal::StripHeaderBreaks(value);
        const std::string name = cookieName(text);
        const auto same =
            std::find_if(SetCookie.begin(), SetCookie.end(), [&](const std::string& entry) {
                return rt::EqualsCI(cookieName(entry), name);
            });
        if (same != SetCookie.end())
            *same = text;
        else
            SetCookie.push_back(text);
        scope_.NoteSetBy(name, ORiginalURL, text);
        p_NewCookie = rt::NthFieldB(text, "; ", 1);
    }

    ++RedirectCount;
    Close();
    if (rt::StartsWithCI(target, "ftp://")) {
        const Watch w = watch();
        stopTimer();
        const std::string name = NameSafety::CleanName(target.substr(target.rfind('/') + 1));
        DownloadInfo(-1, name, 0, target, HeaderSoce, ModifiedDate);
        if (!gone(w))
            MP_Initialize();
        return;
    }
    MP_DownloadStart(target, DownloadFolder, Proxy, ProxyPort, "");
}

void InfoDownloadSocket::MP_Header401(const std::string&) {
    ++AuthorizationCount;
    if (AuthorizationPass.empty() || AuthorizationCount > 1) {
        MP_Error(DownloadErrors::AuthorizationFailed, 0);
        return;
    }
    Close();
    MP_DownloadStart(ORiginalURL, DownloadFolder, Proxy, ProxyPort, Referer);
}

void InfoDownloadSocket::Event_Error() {
    const int code = LastErrorCode();
    const Watch w = watch();
    stopTimer();
    Error();
    if (gone(w))
        return;
    if (code != rt::TCPSocket::ErrorLost || pageCutShort()) {
        MP_Error(DownloadErrors::SocketError, 0);
        return;
    }
    if (!p_SoceEventCheck && !p_Buffer.empty()) {
        p_SoceEventCheck = true;
        p_SoceComplete = true;
        Soce(p_Buffer);
        if (gone(w))
            return;
    }
    MP_Initialize();
}

// --- Timer and helpers ------------------------------------------------------

void InfoDownloadSocket::armTimer() {
    // A time-out of 0 would end every connection at once.
    TimeOutTimer.SetPeriod(TimeOut > 0 ? static_cast<int>(TimeOut) : kDefaultTimeOut);
    TimeOutCheck = true;
    TimeOutTimer.SetMode(rt::Timer::ModeSingle);
}

void InfoDownloadSocket::stopTimer() {
    TimeOutCheck = false;
    TimeOutTimer.SetMode(rt::Timer::ModeOff);
}

std::string InfoDownloadSocket::MP_FileNameGuess(const std::string& name) {
    return FileNameGuess::Clean(name, myglobal::Pref ? myglobal::Pref->GuessFileName : 0);
}

std::string InfoDownloadSocket::MP_URLListup2(const std::string& text) {
    return URLListup::Address(text, true);
}
