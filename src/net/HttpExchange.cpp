/*
 * Carries one HTTP fetch over a socket that its client owns, from the URL to the head of the
 * answer. Start splits the URL and settles which credentials stay, Open connects, OnConnected says
 * when the request may go, and ReadHead takes bytes until the head is whole. Open clears the head
 * and tunnel state for a new connection, while the credential and cookie scope and the answered
 * realms last across restarts until Reset. Redirect, framing and time-out decisions are handed
 * back for the client to act on.
 */
#include "net/HttpExchange.h"

#include "common/Authorization.h"
#include "common/URIed.h"
#include "net/DownloadErrors.h"
#include "net/HeaderFields.h"
#include "net/RedirectResolver.h"
#include "runtime/SSLSocket.h"
#include "runtime/Text.h"
#include "runtime/Timer.h"

#include <algorithm>

namespace {

constexpr int kDefaultTimeOutMs = 10000;

// The text before the first '=': "sid=42; Path=/" gives "sid". An entry without '=' is its own
// name, since find then returns npos and substr takes it whole.
std::string cookieName(std::string_view entry) {
    return std::string(entry.substr(0, entry.find('=')));
}

} // namespace

void HttpExchange::Route(std::function<void()> connected, std::function<void()> dataAvailable,
                         std::function<void()> error) {
    socket_.Connected = std::move(connected);
    socket_.DataAvailable = std::move(dataAvailable);
    socket_.Error = std::move(error);
}

int HttpExchange::Start(std::string_view url, std::string_view proxy, int proxyPort, Target target,
                        Credentials credentials, bool httpOnly, DownloadTarget::Split& s) {
    s = DownloadTarget::Parse(url, proxy, proxyPort, target.secure);
    target.secure = s.secure;
    // A half-given proxy ends the start before the host fields are touched; a bad URL is refused
    // further down, when they already hold the parsed parts.
    if (s.error == DownloadErrors::ProxyHalfGiven)
        return DownloadErrors::ProxyHalfGiven;
    target.proxy = s.proxy;
    target.host = s.host;
    target.trueHost = s.trueHost;
    target.truePort = s.truePort;
    // A client that takes other schemes over plain http never takes one that
    // names a secure transport ("ftps://", "sftp://"): what the URL carries
    // would go in clear.
    const std::string_view scheme = URIed::SplitURL(url).scheme;
    if (s.error == DownloadErrors::BadURL ||
        (!s.schemeKnown && (httpOnly || DownloadTarget::NamesSecureTransport(scheme))))
        return DownloadErrors::BadURL;
    // Credentials and cookies go only where they were given for: a start at
    // another scheme, host or port (https to http among them) leaves the
    // credentials behind, and the owner's cookies stay with their site.
    ScopeCredentials(s.credentials, s.id, s.pass, Origin(s.secure, s.trueHost, s.truePort),
                     credentials.id, credentials.pass, credentials.option,
                     credentials.savedAccounts, url);
    return 0;
}

int HttpExchange::ReadError(Read read) const {
    return read == Read::TunnelRefused ? DownloadErrors::ForProxyRefusal(tunnel_.Status())
                                       : DownloadErrors::BadStatus;
}

int HttpExchange::ReadErrorStatus(Read read) const {
    return read == Read::TunnelRefused ? tunnel_.Status() : 0;
}

std::string HttpExchange::WithoutCredentials(const std::string& url) {
    const URIed::URLParts parts = URIed::SplitURL(url);
    if (!parts.hasUserInfo)
        return url;
    return url.substr(0, parts.scheme.size() + 3) + url.substr(parts.hostBegin);
}

int HttpExchange::OriginPort(bool secure, int port) {
    if (port > 0)
        return port;
    return secure ? 443 : 80;
}

std::string HttpExchange::Origin(bool secure, std::string_view host, int port) {
    return OriginScope::Origin(secure, host, OriginPort(secure, port));
}

std::string HttpExchange::HostLine(bool secure, std::string_view host, int port) {
    const std::string name = URIed::AceHost(host);
    if (port > 0 && port != (secure ? 443 : 80))
        return name + ":" + std::to_string(port);
    return name;
}

int HttpExchange::Open(bool secure, bool proxy, const std::string& connectHost, int proxyPort,
                       const std::string& originHost, int& originPort,
                       const std::string& proxyLines) {
    head_.Reset();
    tunnel_.Reset();
    // Request copies this path into the builder: a direct connection is Origin, https through a
    // proxy is Tunnel, and plain http through a proxy is Proxy.
    path_ = !proxy   ? RequestBuilder::Via::Origin
            : secure ? RequestBuilder::Via::Tunnel
                     : RequestBuilder::Via::Proxy;
    if (secure && !proxy && originPort <= 0)
        originPort = 443;
    socket_.Port = proxy ? proxyPort : OriginPort(secure, originPort);
    // An IPv6 host is written in brackets in a URL and in the Host line, and
    // connected to without them; a name is asked for as browsers ask it, and
    // one they refuse (no host of origin) is not connected to at all.
    socket_.Address = URIed::ConnectHost(URIed::AceHost(connectHost));
    // The test is on the origin's host, not on connectHost: in proxy mode the two differ, and a
    // good proxy address must not carry a request for a refused name.
    if (URIed::AceHost(originHost).empty())
        socket_.Address.clear();
    if (secure && proxy) {
        tunnel_.Prepare(socket_, originHost, OriginPort(secure, originPort), proxyLines);
    } else {
        socket_.SetConnectionType(secure ? rt::SSLSocket::ConnectionTLS : 0);
        socket_.VerifyHost.clear();
    }
    socket_.Connect();
    return socket_.Port;
}

bool HttpExchange::OnConnected() {
    return !tunnel_.OnConnected(socket_);
}

HttpExchange::Read HttpExchange::ReadHead(std::string_view bytes) {
    if (tunnel_.AwaitingAnswer()) {
        switch (tunnel_.OnData(socket_, bytes)) {
        case ProxyTunnel::Answer::NeedMore:
        // Even an opened tunnel has given no byte of the origin's answer yet, so the client just
        // keeps waiting.
        case ProxyTunnel::Answer::Open:
            return Read::NeedMore;
        case ProxyTunnel::Answer::NotHTTP:
            return Read::NotHTTP;
        case ProxyTunnel::Answer::Refused:
            return Read::TunnelRefused;
        }
    }
    switch (head_.Feed(bytes)) {
    case ResponseHead::State::NeedMore:
        return Read::NeedMore;
    case ResponseHead::State::NotHTTP:
    case ResponseHead::State::TooLong:
        return Read::NotHTTP;
    case ResponseHead::State::Complete:
        break;
    }
    return Read::Head;
}

HttpExchange::Framing HttpExchange::BodyFraming(std::string_view head) {
    Framing f;
    const HeaderFields::Number length = HeaderFields::ContentLength(head);
    f.chunked = HeaderFields::Chunked(head);
    // Chunked coding overrides a Content-Length, so with both present hasLength is false and
    // length, though filled, must not be used.
    f.hasLength = length.found && !f.chunked;
    f.length = length.value;
    f.invalid = length.invalid;
    return f;
}

void HttpExchange::ScopeCredentials(bool fromURL, const std::string& urlId,
                                    const std::string& urlPass, const std::string& origin,
                                    std::string& id, std::string& pass, int& option,
                                    bool savedAccounts, std::string_view url) {
    // Credentials in the URL win over a saved account, which is looked up only when the URL has
    // none. When the lookup finds nothing, the held ones stay in place for the scope to judge.
    bool belongHere = fromURL;
    if (fromURL) {
        id = urlId;
        pass = urlPass;
        option = 1;
    } else if (savedAccounts) {
        // A redirect may lead to another origin, or to another part of the
        // same one, with an account of its own.
        std::string savedId;
        std::string savedPass;
        if (myglobal::MG_Authorization(std::string(url), savedId, savedPass)) {
            id = std::move(savedId);
            pass = std::move(savedPass);
            belongHere = true;
        }
    }
    // belongHere is true for credentials just taken for this very URL; ones held from an earlier
    // start depend on the scope's view of the origin.
    if (!scope_.CredentialsStay(origin, belongHere)) {
        id.clear();
        pass.clear();
    }
}

std::vector<std::string> HttpExchange::CookiesFor(const std::vector<std::string>& entries,
                                                  const std::string& origin, const std::string& url,
                                                  CookieForm form) const {
    std::vector<std::string> out;
    for (const std::string& entry : entries) {
        if (!scope_.CookieGoes(cookieName(entry), origin, url))
            continue;
        // "a=1; Path=/" is sent as "a=1", while "a=1;b" has no "; " and goes whole, even in Pair
        // form.
        if (form == CookieForm::Pair && entry.find("; ") != std::string::npos)
            out.push_back(entry.substr(0, entry.find(';')));
        else
            out.push_back(entry);
    }
    return out;
}

void HttpExchange::KeepCookie(std::vector<std::string>& entries, const std::string& entry,
                              const std::string& pageURL, const std::string& setCookieText,
                              bool replace) {
    const std::string name = cookieName(entry);
    scope_.NoteSetBy(name, pageURL, setCookieText);
    if (replace) {
        // Replacing in place keeps the entry's position in the list and avoids a second one of
        // that name: "SID=2" overwrites "sid=1".
        const auto same = std::find_if(entries.begin(), entries.end(), [&](const std::string& e) {
            return rt::EqualsCI(cookieName(e), name);
        });
        if (same != entries.end()) {
            *same = entry;
            return;
        }
    }
    entries.push_back(entry);
}

int HttpExchange::RedirectRefusal(int redirectKinsi, int redirectCount, int limit) {
    if (redirectKinsi > 0)
        return DownloadErrors::RedirectRefused;
    if (redirectCount > limit)
        return DownloadErrors::TooManyRedirects;
    return 0;
}

HttpExchange::Redirect HttpExchange::RedirectTarget(std::string_view head, int redirectKinsi,
                                                    int redirectCount, const std::string& baseURL,
                                                    bool secure, bool emptyIsNone, int limit) {
    Redirect r;
    // Refusal and limit come first, so a client that follows no redirects gets that error even
    // when the Location is missing or unusable.
    r.error = RedirectRefusal(redirectKinsi, redirectCount, limit);
    if (r.error != 0)
        return r;
    const HeaderFields::Text location = HeaderFields::Location(head);
    if (!location.found || (emptyIsNone && location.value.empty())) {
        r.error = DownloadErrors::BadURL;
        return r;
    }
    r.target = RedirectResolver::Resolve(location.value, baseURL, secure);
    // A file: or javascript: target is refused here rather than taken for a
    // path on the same server.
    if (r.target.empty())
        r.error = DownloadErrors::BadURL;
    return r;
}

bool HttpExchange::AnswerChallenge(int& authorizationCount, const std::string& pass) {
    ++authorizationCount;
    // The password is tested first, so a challenge that cannot be answered does not mark its realm
    // as answered. With one, a first 401 gives true and a second from the same realm false.
    return !pass.empty() && realms_.FirstAt(scope_.Current(), HeaderFields::Realm(head_.Head()));
}

// The cap is the largest int, as converting a greater double is undefined; a NaN fails the
// comparison and gets the default.
int HttpExchange::TimeOutPeriod(double timeOut) {
    // A time-out of 0 would end every connection at once.
    return timeOut > 0 ? static_cast<int>(std::min(timeOut, 2147483647.0)) : kDefaultTimeOutMs;
}

void HttpExchange::ArmTimeOut(rt::Timer& timer, bool& armed, double timeOut) {
    timer.SetPeriod(TimeOutPeriod(timeOut));
    armed = true;
    timer.SetMode(rt::Timer::ModeSingle);
}

void HttpExchange::StopTimeOut(rt::Timer& timer, bool& armed) {
    armed = false;
    timer.SetMode(rt::Timer::ModeOff);
}

void HttpExchange::OnTimeOut(rt::Timer& timer, bool& armed, std::function<void()> fire) {
    timer.SetMode(rt::Timer::ModeOff);
    // armed is held by reference and must live as long as the action. It is cleared before fire
    // runs, because fire may start another fetch that arms it again.
    timer.Action = [&armed, fire = std::move(fire)] {
        if (armed) {
            armed = false;
            fire();
        }
    };
}

// Leaves the socket alone; closing it is up to the owner.
void HttpExchange::Reset() {
    path_ = RequestBuilder::Via::Origin;
    head_.Reset();
    tunnel_.Reset();
    scope_.Reset();
    realms_.Reset();
}
