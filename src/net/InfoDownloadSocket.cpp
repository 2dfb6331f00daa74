/*
 * Probes a URL over HTTP, reports its size, name and date, and collects the page source as well
 * when p_ContentsCheck is set. A fetch runs from MP_DownloadStart through Event_Connected and
 * MP_GET to Event_DataAvailable, where headComplete picks the step for the status. Redirects and
 * answerable 401s close the socket and go back to MP_DownloadStart with the fetch's state kept.
 * p_Buffer gathers the source, and p_SoceEventCheck records that it was handed out. Events can run
 * client code that ends the fetch, so a watch is taken before them and gone(w) asked after.
 */
#include "net/InfoDownloadSocket.h"

#include "base/myglobal.h"
#include "common/HeaderValue.h"
#include "common/HttpDate.h"
#include "common/MimeTypes.h"
#include "common/URIed.h"
#include "common/myNTFCF.h"
#include "net/CertificateRefusal.h"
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

#include <algorithm>

namespace {

constexpr std::string_view kBlankLine = "\r\n\r\n";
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

} // namespace

InfoDownloadSocket::InfoDownloadSocket() {
    HttpExchange::OnTimeOut(TimeOutTimer, TimeOutCheck,
                            [this] { MP_Error(DownloadErrors::TimeOut, 0); });
    exchange_.Route([this] { Event_Connected(); }, [this] { Event_DataAvailable(); },
                    [this] { Event_Error(); });
}

InfoDownloadSocket::~InfoDownloadSocket() = default;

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

    for (std::string* s :
         {&GETurl, &Host, &FileName, &Referer, &TrueHost, &Proxy, &UserAgent, &AuthorizationID,
          &AuthorizationPass, &HeaderSoce, &FormSendText, &p_Buffer, &kakuchoshi, &SaveFileName,
          &p_RedirectSoce, &p_NewCookie, &IfRange})
        s->clear();
    ResumeFileSize = TotalFileSize = DownloadRestriction = ChunkSize = 0;
    ProxyPort = TruePort = AuthorizationCount = RedirectKinsi = AuthorizationOption = 0;
    SavedAccounts = false;
    RedirectCount = 0;
    CustomHeader.fill({});
    CustomHeaderUse.fill(false);
    CRLF = "\r\n";

    // Ends the life that earlier watches were taken in, so a method further up the call stack
    // stops when an event or an error has reset the object.
    life_.Bump();
    exchange_.Reset();
    status_ = 0;
    chunks_.Start(BodyReader::Framing::Chunked);
    lengthKnown_ = false;
    bodyExpected_ = bodyBytes_ = 0;
}

void InfoDownloadSocket::MP_Error(int code, int status) {
    const Watch w = watch();
    // The source gathered so far is handed out before the error, marked incomplete by
    // p_SoceComplete, unless that was done already. The flag is set first so a nested MP_Error
    // does not repeat it.
    if (!p_SoceEventCheck) {
        p_SoceEventCheck = true;
        p_SoceComplete = false;
        Soce(p_Buffer);
        if (gone(w))
            return;
    }
    // Copied before MP_Initialize, which clears the name and header the event still needs. The
    // reset comes before DownloadError so that its handler finds an idle socket and can start
    // another fetch.
    const std::string file = FileName;
    const std::string url = ORiginalURL;
    const std::string header = HeaderSoce;
    const std::string reason = CertificateRefusal::FailureReason(*this, url, code, status);
    MP_Initialize();
    DownloadError(code, file, url, header, reason);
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
    // The scheme is looked at first: "ftp://..." with a proxy half given is
    // an unusable URL, not a proxy setting to mend.
    if (!rt::StartsWithCI(given, "http://") && !rt::StartsWithCI(given, "https://")) {
        MP_Error(DownloadErrors::BadURL, 0);
        return;
    }
    DownloadTarget::Split s;
    if (const int error = exchange_.Start(*this, given, Proxy, ProxyPort, true, s)) {
        MP_Error(error, 0);
        return;
    }
    GETurl = s.target;
    // A name set by the client beats the guess from the URL, and either one passes CleanName. When
    // nothing is left and the URL ends in '/', index.html stands in.
    FileName = NameSafety::CleanName(SaveFileName.empty() ? MP_FileNameGuess(s.rawFileName)
                                                          : SaveFileName);
    if (FileName.empty() && GETurl.ends_with('/'))
        FileName = "index.html";
    MP_DownloadStart2(folder);
}

void InfoDownloadSocket::MP_DownloadStart2(const rt::FolderItem&) {
    // Each connection carries an answer of its own; only the page text and
    // the redirect texts of the fetch carry on.
    status_ = 0;
    chunks_.Start(BodyReader::Framing::Chunked);
    ChunkCheck = ChunkFirstCheck = false;
    ChunkSize = 0;
    lengthKnown_ = false;
    bodyExpected_ = bodyBytes_ = 0;
    // The time-out covers the connecting too. It starts anew when the request may go and on every
    // non-empty read, so it limits silence, not the whole fetch.
    armTimer();
    exchange_.Open(SSLcheck, ProxyCheck, Host, ProxyPort, TrueHost, TruePort,
                   HttpExchange::ProxyLines(*this));
}

void InfoDownloadSocket::Event_Connected() {
    // With https through a proxy the first Connected belongs to the tunnel; the request waits for
    // a later one.
    if (!exchange_.OnConnected())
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
    const std::string target = URIed::MG_RequestTarget(GETurl);
    RequestBuilder b = exchange_.Request(
        *this, target, HttpExchange::HostLine(SSLcheck, TrueHost, TruePort),
        exchange_.CookiesFor(SetCookie, origin(), ORiginalURL, HttpExchange::CookieForm::Pair),
        sendAuthorization);
    b.Referer = Referer;
    // The form lines and the body go with whatever method the request has.
    b.FormBody = FormSendText;
    // Build makes a whole request, and its request line is then swapped for the probe's, which
    // depends on the resume, header-only, form and HTTP version settings.
    const std::string request =
        RequestLine::Replace(b.Build(), RequestLine::Probe(target, ResumeCheck, ResumeFileSize,
                                                           HeaderCheck, !FormSendText.empty(),
                                                           HTTP11Check, HTTP11ZeroResume, IfRange));
    // The form is spent with this request: a later connection of the same fetch, after a redirect
    // for one, sends none.
    FormSendText.clear();
    const Watch w = watch();
    // The event gets the masked copy and the socket the real text; the watch stops the write if
    // the handler ended the fetch.
    Get(masked(request));
    if (gone(w))
        return;
    Write(request);
}

std::string InfoDownloadSocket::origin() const {
    return HttpExchange::Origin(SSLcheck, TrueHost, TruePort);
}

// --- Response ---------------------------------------------------------------

void InfoDownloadSocket::Event_DataAvailable() {
    const std::string data = ReadAll();
    if (data.empty())
        return;
    const Watch w = watch();
    armTimer();
    // Until the proxy has answered CONNECT the bytes are its own and must not reach p_Buffer or
    // GotData.
    if (exchange_.TunnelAwaitingAnswer()) {
        headFailed(exchange_.ReadHead(data));
        return;
    }
    // The raw bytes are saved before the head is read, since the source also holds the status line
    // and header. Once the chunk decoder is running, this call can itself finish the page or fail,
    // hence the checks.
    if (p_ContentsCheck) {
        MP_SoceSave(data);
        if (gone(w) || p_SoceEventCheck)
            return;
    }
    GotData(data);
    if (gone(w))
        return;
    // Bytes of the read that completes the head are not counted here; for a known length
    // MP_Header200 sets bodyBytes_ from the part of the body that came with it.
    if (exchange_.Answer().Complete()) {
        if (!ChunkCheck)
            bodyBytes_ += static_cast<double>(data.size());
    } else {
        const HttpExchange::Read read = exchange_.ReadHead(data);
        // A whole head with a status that is no three digits is still shown
        // with the error.
        if (read == HttpExchange::Read::NotHTTP && exchange_.Answer().Head().ends_with(kBlankLine))
            HeaderSoce = exchange_.Answer().Head() + exchange_.Answer().Body();
        if (read == HttpExchange::Read::NeedMore || headFailed(read))
            return;
        // The interim answers are no part of the source. They stand where
        // this answer's bytes begin, which a redirect's answer may precede.
        if (p_ContentsCheck) {
            const ResponseHead& answer = exchange_.Answer();
            // Example: p_Buffer holds 300 bytes of a redirect answer and then 200 fed for this
            // one, 25 of them interim. The erase starts at 500 - 200 = 300 and takes 25. The min
            // keeps the unsigned subtraction from wrapping.
            const std::size_t interim = answer.InterimBytes();
            const std::size_t fed = interim + answer.Head().size() + answer.Body().size();
            p_Buffer.erase(p_Buffer.size() - std::min(fed, p_Buffer.size()), interim);
        }
        headComplete();
        if (gone(w) || (status_ != 200 && status_ != 206))
            return;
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
    const ResponseHead& answer = exchange_.Answer();
    HeaderSoce = answer.Head() + answer.Body();
    status_ = answer.Status();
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

bool InfoDownloadSocket::headFailed(HttpExchange::Read read) {
    if (!HttpExchange::Failed(read))
        return false;
    MP_Error(exchange_.ReadError(read), exchange_.ReadErrorStatus(read));
    return true;
}

void InfoDownloadSocket::MP_Header200(const std::string& block, int, int status) {
    const ResponseHead& answer = exchange_.Answer();
    const std::string& head = answer.Head();
    const HttpExchange::Framing framing = HttpExchange::BodyFraming(head);
    if (framing.invalid) {
        MP_Error(DownloadErrors::BadStatus, 0);
        return;
    }
    for (const std::string& value : HeaderFields::SetCookieValues(head))
        p_NewCookie = myglobal::StripHeaderBreaks(rt::NthFieldB(value, "; ", 1));

    // A 206 carries a part of a file, so the name stands, and its bytes, which need not be the
    // file's first, are not used to detect a type.
    if (status == 200) {
        const ContentDisposition::Name disposition = ContentDisposition::FileName(head);
        if (disposition.found && SaveFileName.empty())
            FileName = NameSafety::CleanName(disposition.fileName);

        // The sample is the body up to its next blank line, as far as it came with the head. The
        // Content-Type is asked only when the content tells nothing.
        const std::string ext =
            EngineHooks::DetectFileType(myNTFCF::MG_nthField(block, kBlankLine, 2));
        kakuchoshi = ext.empty() ? std::string() : "." + ext;
        if (kakuchoshi.empty()) {
            const std::string mime = myglobal::TypeTableExtension(HeaderFields::ContentType(head));
            if (!mime.empty()) {
                // The URL's own three-letter extension wins over the type's.
                const std::string own = myNTFCF::MG_nthField(rt::RightB(GETurl, 5), ".", 2);
                kakuchoshi = "." + (own.size() == 3 ? own : mime);
            }
        }
        if (KakuchoshiCheck && !kakuchoshi.empty())
            FileName = NameSafety::WithExtension(FileName, kakuchoshi, KakuchoshiHogo);
    }

    MP_GMT(head);

    // While ChunkFirstCheck is set, MP_SoceSave stores raw bytes; it is cleared below when
    // decoding starts.
    ChunkCheck = ChunkFirstCheck = framing.chunked;
    const int minor = block.starts_with("HTTP/1.1") ? 1 : 0;
    const std::string header = p_RedirectSoce + HeaderSoce;
    const Watch w = watch();
    // -1 tells the client that the size is unknown. Without a length or chunks the page ends when
    // the server closes or the size limit is passed.
    if (!framing.hasLength && !ChunkCheck) {
        DownloadInfo(-1, FileName, minor, ORiginalURL, header, ModifiedDate);
        return;
    }
    TotalFileSize = ChunkCheck ? -1 : framing.length;
    if (DownloadRestriction > 0 && TotalFileSize <= DownloadRestriction) {
        MP_Error(DownloadErrors::SizeRestricted, 0);
        return;
    }
    if (!ChunkCheck) {
        lengthKnown_ = true;
        // A HEAD answer states the length of a body it does not send.
        bodyExpected_ = HeaderCheck && !ResumeCheck ? 0 : TotalFileSize;
        bodyBytes_ = static_cast<double>(answer.Body().size());
    }
    DownloadInfo(TotalFileSize, FileName, minor, ORiginalURL, header, ModifiedDate);
    if (gone(w) || !ChunkCheck || !p_ContentsCheck)
        return;
    // The page text is the decoded body alone: what was collected before it
    // (redirect answers, the status line and header) goes.
    p_Buffer.clear();
    ChunkFirstCheck = false;
    ChunkSize = -1;
    // Body bytes that came with the head were dropped in raw form with p_Buffer and are fed again
    // from the answer, this time to the decoder.
    decodeChunks(answer.Body());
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
    // Feed has already appended what it could decode, so MP_Error still hands that text out,
    // marked incomplete.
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
    // The length counts body bytes alone, while the limit counts p_Buffer, which also holds the
    // header and earlier answers of the fetch. With bodyExpected_ 0 the page is finished at once.
    if ((lengthKnown_ && bodyBytes_ >= bodyExpected_) || p_Buffer.size() > kPageLimit)
        finishPage();
}

void InfoDownloadSocket::finishPage() {
    // Bytes past the announced length are no part of the page; they are the
    // last ones collected.
    if (!ChunkCheck && lengthKnown_ && bodyBytes_ > bodyExpected_) {
        // With 100 bytes announced and 130 received, extra is 30 and the last 30 bytes of p_Buffer
        // go.
        const auto extra = static_cast<std::size_t>(bodyBytes_ - bodyExpected_);
        p_Buffer.resize(p_Buffer.size() - std::min(extra, p_Buffer.size()));
        bodyBytes_ = bodyExpected_;
    }
    const Watch w = watch();
    // Set before the event, so an error raised while it runs does not hand the source out a second
    // time.
    p_SoceEventCheck = true;
    p_SoceComplete = true;
    Soce(p_Buffer);
    if (gone(w))
        return;
    stopTimer();
    Disconnect();
}

// Tells a close that cuts the page from one that ends it: 60 of 100 announced bytes, or chunks
// without their end, are a cut. With neither length nor chunks the close is the normal end, so the
// result is false.
bool InfoDownloadSocket::pageCutShort() const {
    if (!p_ContentsCheck || p_SoceEventCheck || (status_ != 200 && status_ != 206))
        return false;
    if (ChunkCheck)
        return !chunks_.Done();
    return lengthKnown_ && bodyBytes_ < bodyExpected_;
}

void InfoDownloadSocket::MP_Header30X(const std::string& block) {
    // Kept across the restart so that the final DownloadInfo can show the redirect answers ahead
    // of its own header.
    p_RedirectSoce += block;
    const std::string& head = exchange_.Answer().Head();
    const HttpExchange::Redirect redirect = HttpExchange::RedirectTarget(
        head, RedirectKinsi, RedirectCount, MP_URLListup2(ORiginalURL), SSLcheck, true);
    if (redirect.error != 0) {
        MP_Error(redirect.error, 0);
        return;
    }
    const std::string& target = redirect.target;
    // Cookies are noted against ORiginalURL, still the page that redirected, so this loop has to
    // run before MP_DownloadStart overwrites it.
    for (const std::string& value : HeaderFields::SetCookieValues(head)) {
        const std::string text = myglobal::StripHeaderBreaks(value);
        exchange_.KeepCookie(SetCookie, text, ORiginalURL, text, true);
        p_NewCookie = rt::NthFieldB(text, "; ", 1);
    }

    ++RedirectCount;
    Close();
    // MP_DownloadStart takes http and https alone, so an ftp target is reported with size -1 and
    // the fetch ends without an error.
    if (rt::StartsWithCI(target, "ftp://")) {
        const Watch w = watch();
        stopTimer();
        const std::string name = NameSafety::CleanName(target.substr(target.rfind('/') + 1));
        DownloadInfo(-1, name, 0, target, HeaderSoce, ModifiedDate);
        if (!gone(w))
            MP_Initialize();
        return;
    }
    // The target lives in the local redirect, so it outlasts Close. The referer is dropped, and
    // held credentials are judged again for the new origin in Start.
    MP_DownloadStart(target, DownloadFolder, Proxy, ProxyPort, "");
}

void InfoDownloadSocket::MP_Header401(const std::string&) {
    // AnswerChallenge raises AuthorizationCount, and that count makes Event_Connected ask for the
    // credentials to be sent after the restart.
    if (!exchange_.AnswerChallenge(AuthorizationCount, AuthorizationPass)) {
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
    // A lost connection is the normal end of a page without a length; another code, or a page cut
    // short, is an error.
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
    HttpExchange::ArmTimeOut(TimeOutTimer, TimeOutCheck, TimeOut);
}

void InfoDownloadSocket::stopTimer() {
    HttpExchange::StopTimeOut(TimeOutTimer, TimeOutCheck);
}

std::string InfoDownloadSocket::MP_FileNameGuess(const std::string& name) {
    // Without a Pref object the guess setting counts as 0.
    return FileNameGuess::Clean(name, myglobal::Pref ? myglobal::Pref->GuessFileName : 0);
}

std::string InfoDownloadSocket::MP_URLListup2(const std::string& text) {
    return URLListup::Address(text, true);
}
