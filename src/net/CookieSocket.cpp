/*
 * Drives one page fetch as a chain of socket events: a start resolves the URL through exchange_,
 * the connect event writes the request, the data event gathers the answer in Buffer, and dispatch
 * hands it to a handler chosen by status. Redirects and credential challenges go back into
 * MP_DownloadStart without a reset, so counters, cookies and form data carry over to the next
 * request. running_ marks a job in progress and HeaderActionCheck an answer already handed over;
 * together they keep late events from acting twice. Owner handlers may restart or destroy the
 * socket, so code that goes on after raising an event checks life_ first.
 */
#include "net/CookieSocket.h"

#include "base/myglobal.h"
#include "common/HeaderValue.h"
#include "common/HtmlTags.h"
#include "common/TextCharset.h"
#include "common/URIed.h"
#include "common/myNTFCF.h"
#include "net/CertificateRefusal.h"
#include "net/DownloadErrors.h"
#include "net/DownloadTarget.h"
#include "net/HeaderFields.h"
#include "net/PageAnswer.h"
#include "net/RequestBuilder.h"
#include "net/URLListup.h"
#include "runtime/ChunkedDecoder.h"
#include "runtime/Text.h"
#include "runtime/TextEncoding.h"
#include "runtime/Thread.h"
#include "runtime/WebEncoding.h"
#include "settings/prefa.h"

#include <QtCore/QByteArray>

#include <algorithm>

namespace {

constexpr std::string_view kBlankLine = "\r\n\r\n";
constexpr std::string_view kCRLF = "\r\n";
constexpr double kDefaultTimeOutMs = 30000;

int statusOf(std::string_view response) {
    return ResponseHead::StatusOf(response);
}

// Joins the pair with ":" and encodes it in Base64: "a" and "b" give "a:b", which becomes "YTpi".
std::string basic(const std::string& id, const std::string& pass) {
    const std::string pair = id + ":" + pass;
    const QByteArray b64 = QByteArray(pair.data(), static_cast<qsizetype>(pair.size())).toBase64();
    return std::string(b64.constData(), static_cast<std::size_t>(b64.size()));
}

} // namespace

CookieSocket::CookieSocket() {
    TimeOutTimer.SetMode(rt::Timer::ModeOff);
    TimeOutTimer.Action = [this] {
        // A timer that fires when no job is running must not report an error to the owner.
        if (running_)
            MP_Error(DownloadErrors::TimeOut);
    };
    exchange_.Route([this] { Event_Connected(); }, [this] { Event_DataAvailable(); },
                    [this] { Event_Error(); });
}

CookieSocket::~CookieSocket() = default;

// --- Reset and errors -------------------------------------------------------

void CookieSocket::MP_Initialize() {
    Close();
    stopTimer();
    ProxyCheck = HeaderCheck = NonLengthCheck = FormURLCheck = GETCheck = PostCheck = false;
    CustomHeaderCheck = HeaderActionCheck = SSLcheck = false;
    SetSecure(false);
    VerifyHost.clear();
    for (std::string* s : {&Proxy, &GETurl, &Host, &Referer, &TrueHost, &UserAgent,
                           &AuthorizationID, &AuthorizationPass, &Buffer, &FormSendText})
        s->clear();
    SetCookie.clear();
    AuthorizationCount = TruePort = ProxyPort = RedirectKinsi = RedirectCount = 0;
    AuthorizationOption = 0;
    SavedAccounts = false;
    CLength = 0;
    CustomHeader.fill({});
    CustomHeaderUse.fill(false);
    CRLF = "\r\n";
    exchange_.Reset();
    running_ = false;
    // Makes every token taken earlier stale, so a method that is waiting for an owner's handler to
    // return can tell that the job it served is over.
    life_.Bump();
    currentURL_.clear();
}

void CookieSocket::MP_Error(int code) {
    // The report reads this socket, so it has to be made before the reset below clears it. Other
    // codes carry an empty text.
    const std::string refused = code == DownloadErrors::SocketError
                                    ? CertificateRefusal::Report(*this, ORiginalURL)
                                    : std::string();
    MP_Initialize();
    DownloadError(code, refused);
}

// --- Start ------------------------------------------------------------------

void CookieSocket::MP_DownloadStart(const std::string& url, const std::string& proxy, int proxyPort,
                                    const std::string& referer) {
    HeaderActionCheck = false;
    Buffer.clear();
    // A retry after a 401 passes this object's own ORiginalURL, Proxy and Referer by reference.
    // Clearing one of these fields before its assignment would wipe the argument as well.
    ORiginalURL = url;
    Proxy = proxy;
    ProxyPort = proxyPort;
    Referer = referer;
    // Each request reads its own response from its first byte.
    HeaderCheck = false;
    NonLengthCheck = false;
    CLength = 0;
    running_ = true;
    life_.Bump();

    DownloadTarget::Split s;
    // Zero means the URL and proxy were accepted and s is filled in; any other value is the error
    // code the owner gets.
    if (const int error = exchange_.Start(*this, url, proxy, proxyPort, false, s)) {
        MP_Error(error);
        return;
    }
    // Redirect targets are worked out against this URL and cookies are chosen for it, so it has to
    // change with each request.
    currentURL_ = s.work;

    GETurl = s.target;
    MP_DownloadStart2();
}

void CookieSocket::MP_DownloadStart2() {
    armTimer();
    exchange_.Open(SSLcheck, ProxyCheck, Host, ProxyPort, TrueHost, TruePort,
                   HttpExchange::ProxyLines(*this));
}

std::string CookieSocket::origin() const {
    return HttpExchange::Origin(SSLcheck, TrueHost, TruePort);
}

// Each call starts the wait again. It runs before connecting and after each piece of data, so the
// limit is on silence, not on the whole transfer. TimeOut is in milliseconds but the preference is
// in seconds: a preference of 20 gives 20000.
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
    // False means the request may not be written yet. The wait is renewed and MP_GET runs only
    // when a later connected event gets true here.
    if (!exchange_.OnConnected()) {
        armTimer();
        return;
    }
    CRLF = "\r\n";
    // Taken before the write, so that if the socket is destroyed during MP_GET, Connected is not
    // raised on a dead object.
    const std::weak_ptr<int> alive = life_.alive();
    MP_GET(AuthorizationCount > 0);
    if (!alive.expired())
        Connected();
}

void CookieSocket::MP_GET(bool afterChallenge) {
    // The header slots, user agent and referer in the reference form; its
    // request line, HTTP/1.0 form and blank line are replaced below.
    RequestBuilder b =
        exchange_.Request(*this, URIed::MG_RequestTarget(GETurl),
                          HttpExchange::HostLine(SSLcheck, TrueHost, TruePort), {}, afterChallenge);
    b.Referer = Referer;
    // Only the copy loses its credentials setting. b keeps it, because SendsAuthorization is asked
    // of b further down.
    RequestBuilder withoutCredentials = b;
    // The credentials go in below, in this client's own order.
    withoutCredentials.AuthorizationOption = -1;
    const std::string reference = withoutCredentials.Build();
    // The cuts rely on the request line coming first and the Host line second. With "GET /a
    // HTTP/1.0", "Host: x" and "User-Agent: u", the request line ends at 17 and the Host line at
    // 26, which leaves the User-Agent line with its CR LF; the closing blank line is dropped so
    // that more headers can follow.
    const std::size_t requestLineEnd = reference.find(kCRLF) + kCRLF.size();
    const std::size_t hostLineEnd = reference.find(kCRLF, requestLineEnd) + kCRLF.size();
    const std::string hostLineText = reference.substr(requestLineEnd, hostLineEnd - requestLineEnd);
    std::string slotLines =
        reference.substr(hostLineEnd, reference.size() - hostLineEnd - kCRLF.size());
    // The credentials, when they go, go in place of a header set's own
    // Authorization line, as in every request of the program.
    if (b.SendsAuthorization())
        slotLines = myglobal::WithoutHeader(slotLines, "Authorization");

    // Form text "a=1" with GETCheck is still sent as a body, with Content-Length 3, but under GET.
    // Empty text with PostCheck alone gives a POST with Content-Length 0.
    const bool form = !FormSendText.empty() || (PostCheck && !GETCheck);
    const std::string method = form && !GETCheck ? "POST" : "GET";
    std::string r = method + " " + myglobal::StripHeaderBreaks(b.Target) + " HTTP/1.1";
    r += kCRLF;
    r += hostLineText;
    r += "Connection: close";
    r += kCRLF;
    r += slotLines;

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
    // Each cookie is followed by "; ", the last one too: "a=1" and "b=2" give "a=1; b=2; ". Line
    // breaks are stripped because one inside a cookie would end the header early.
    for (const std::string& c :
         exchange_.CookiesFor(SetCookie, origin(), currentURL_, HttpExchange::CookieForm::Whole))
        cookies += myglobal::StripHeaderBreaks(c) + "; ";
    if (!cookies.empty()) {
        r += "Cookie: " + cookies;
        r += kCRLF;
    }
    r += kCRLF;
    r += FormSendText;
    Write(r);
}

// --- Response ---------------------------------------------------------------

void CookieSocket::Event_DataAvailable() {
    std::string data = ReadAll();
    if (data.empty())
        return;
    // Until the proxy has answered, the bytes are its own and must not reach Buffer, where they
    // would be read as the page's status line.
    if (exchange_.TunnelAwaitingAnswer()) {
        // A proxy's refusal of the tunnel ends the job with its status's code.
        if (const HttpExchange::Read read = exchange_.ReadHead(data); HttpExchange::Failed(read))
            MP_Error(exchange_.ReadError(read));
        return;
    }
    if (!running_ || HeaderActionCheck)
        return;
    armTimer();
    // Progress is kept in these four fields between reads, which is why each start clears them.
    switch (PageAnswer::Take({Buffer, HeaderCheck, NonLengthCheck, CLength}, data)) {
    case PageAnswer::State::NeedMore:
        return;
    case PageAnswer::State::Unusable:
        MP_Error(DownloadErrors::BadStatus);
        return;
    case PageAnswer::State::CompleteWithHead:
        dispatch(Phase::FirstRead);
        return;
    case PageAnswer::State::Complete:
        dispatch(Phase::LaterRead);
        return;
    }
}

void CookieSocket::dispatch(Phase phase) {
    const int status = statusOf(Buffer);
    // The handlers get a copy, because a reset or restart inside them clears Buffer while the text
    // is still being read.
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
    // Without a Content-Length, the closing of the connection is the normal end of an answer. The
    // bytes still unread are added first, so that the handler sees the whole body.
    if (!HeaderActionCheck &&
        PageAnswer::EndsAnswer(code, NonLengthCheck, exchange_.TunnelSettingUp())) {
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
    // Set before the loops below yield to the event loop, so that an event arriving meanwhile
    // cannot hand over the same answer again.
    HeaderActionCheck = true;

    const std::size_t headEnd = data.find(kBlankLine);
    const std::string head = data.substr(0, headEnd);
    std::string body =
        headEnd == std::string::npos ? std::string() : data.substr(headEnd + kBlankLine.size());
    // The body "5 CR LF hello CR LF 0 CR LF CR LF" becomes "hello". The head stays as received, so
    // the response text keeps its Transfer-Encoding line.
    if (HeaderFields::Chunked(head)) {
        rt::ChunkedDecoder chunks;
        std::string decoded;
        chunks.Feed(body, decoded);
        body = std::move(decoded);
    }
    const std::string response =
        headEnd == std::string::npos ? data : head + std::string(kBlankLine) + body;

    const std::string cs = myglobal::MG_CharSet(response);
    // The declared charset is looked for in head and body together; without one, the guess is made
    // from the body alone.
    PageCharset = cs.empty() ? rt::GuessEncoding(body) : rt::CanonicalCharset(cs);
    // The page is decoded as a browser decodes it before its base, forms and
    // references are read; its charset goes with the forms, which are sent
    // back in it.
    std::string page = rt::DecodeWebText(response, PageCharset);
    PageBase = HtmlTags::BaseHref(page).value_or(std::string());
    PageURL = ORiginalURL;
    if (!cs.empty())
        page = MP_RegEX_form(page);

    // The events go on after each reset, as the owner expects all three;
    // an owner's handler that started a new job or destroyed the socket ends
    // the resets here.
    const std::weak_ptr<int> alive = life_.alive();
    if (FormURLCheck) {
        const LifeWatch::Token before = life_.watch();
        FormRedirect(page, false);
        if (alive.expired())
            return;
        // If the handler has reset the socket or started a job, another reset here would end that
        // new job.
        if (!life_.gone(before))
            MP_Initialize();
    }

    std::string forms;
    const std::vector<std::string> parts = rt::SplitFieldsB(page, "<form");
    // Part 0 is the text before the first form and is skipped. The page "x<form a></form>y" gives
    // "<form a>" and then the two end bytes.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        forms += "<form" + rt::NthFieldB(parts[i], "</form>", 1);
        // The length is needed because the text begins with a zero byte; without it the string
        // would be empty.
        forms += std::string("\0\x01", 2);
        rt::yieldToLoop();
    }
    {
        // A fresh token is needed, since the reset after FormRedirect has already made the earlier
        // one stale.
        const LifeWatch::Token before = life_.watch();
        HTMLform(forms);
        if (alive.expired())
            return;
        if (!life_.gone(before))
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
    const std::string head = rt::NthFieldB(header, kBlankLine, 1);
    // RedirectCount is still the number of redirects already followed, as it is raised further
    // down. With a limit of 2, counts 0 and 1 go on and count 2 is refused.
    const HttpExchange::Redirect redirect = HttpExchange::RedirectTarget(
        head, RedirectKinsi, RedirectCount, currentURL_, SSLcheck, false, kRedirectLimit);
    if (redirect.error != 0) {
        MP_Error(redirect.error);
        return;
    }
    const std::string& target = redirect.target;

    std::string cookies;
    for (const std::string& value : HeaderFields::SetCookieValues(head)) {
        cookies += myglobal::StripHeaderBreaks(value);
        cookies += kCRLF;
    }
    const std::weak_ptr<int> alive = life_.alive();
    const LifeWatch::Token before = life_.watch();
    GetCookie(cookies);
    // A handler that reset the socket or began another job has taken it over, so this redirect is
    // dropped.
    if (alive.expired() || life_.gone(before))
        return;

    ++RedirectCount;
    Close();
    stopTimer();
    if (FormURLCheck) {
        // The job ends here without a reset, so this flag is what keeps a later socket error from
        // being reported.
        running_ = false;
        FormRedirect(target, true);
        return;
    }
    // A form answered with 301, 302 or 303 has been taken; what follows is
    // fetched with GET, without the form.
    const int status = statusOf(head);
    // The other redirects that are followed keep the form, so after a 307 it is sent again to the
    // target.
    if (status >= 301 && status <= 303) {
        FormSendText.clear();
        PostCheck = false;
    }
    if (!rt::StartsWithCI(target, "http://") && !rt::StartsWithCI(target, "https://")) {
        MP_Error(DownloadErrors::BadURL);
        return;
    }
    // The target becomes ORiginalURL, so a 401 from it is retried there and not at the first URL.
    // The Referer is not carried over.
    MP_DownloadStart(target, Proxy, ProxyPort, "");
}

void CookieSocket::MP_Header401(const std::string&) {
    if (HeaderActionCheck)
        return;
    HeaderActionCheck = true;
    // The count passed here is what MP_GET is later told about: above 0, the request is built as
    // one that follows a challenge.
    if (!exchange_.AnswerChallenge(AuthorizationCount, AuthorizationPass)) {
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
// Two passes are needed, because the slash in a closing tag keeps it from matching "<Form".
std::string CookieSocket::MP_RegEX_form(const std::string& text) {
    return HeaderFields::Fold(HeaderFields::Fold(text, "<Form"), "</Form");
}
std::string CookieSocket::MP_URLListup(const std::string& text) {
    return URLListup::First(text);
}
std::string CookieSocket::MP_URLListup2(const std::string& text) {
    return URLListup::Address(text, false);
}
