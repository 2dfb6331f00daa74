#include "net/RequestBuilder.h"

#include "common/HeaderValue.h"
#include "net/HttpExchange.h"

#include <QtCore/QByteArray>

namespace {

constexpr std::string_view kCRLF = "\r\n";
constexpr std::string_view kProxyAuthorization = "Proxy-Authorization";

std::string line(std::string_view name, std::string_view value) {
    std::string out(name);
    out += myglobal::StripHeaderBreaks(value);
    out += kCRLF;
    return out;
}

std::string basic(const std::string& id, const std::string& pass) {
    const std::string pair = id + ":" + pass;
    const QByteArray b64 = QByteArray(pair.data(), static_cast<qsizetype>(pair.size())).toBase64();
    return std::string(b64.constData(), static_cast<std::size_t>(b64.size()));
}

std::string digits(double v) {
    return std::to_string(v > 0 ? static_cast<long long>(v) : 0LL);
}

// The order the header set's slots go in after the user agent (the referer,
// slot 1, comes later).
constexpr int kSlotOrder[] = {3, 2, 4, 5, 6, 7};

// A slot's text: the free-text slot 7 may hold several lines; every other
// slot is one.
std::string slotText(const std::string& slot, int i) {
    return i == 7 ? myglobal::CleanHeaderLines(slot) : myglobal::StripHeaderBreaks(slot);
}

} // namespace

std::string RequestBuilder::ProxyLines() const {
    if (!CustomHeaderCheck)
        return {};
    std::string out;
    for (const int i : kSlotOrder) {
        const auto slot = static_cast<std::size_t>(i);
        if (!CustomHeaderUse[slot])
            continue;
        const std::string lines =
            myglobal::OnlyHeader(slotText(CustomHeader[slot], i), kProxyAuthorization);
        if (!lines.empty())
            out += lines + std::string(kCRLF);
    }
    return out;
}

bool RequestBuilder::SendsAuthorization() const {
    if (AuthorizationPass.empty())
        return false;
    return AuthorizationOption == 1 || (AuthorizationOption == 0 && AfterChallenge);
}

std::string RequestBuilder::Build() const {
    const std::string target = myglobal::StripHeaderBreaks(Target);
    const bool post = !FormBody.empty() && !Resume;
    const std::string method = post ? "POST" : "GET";
    std::string r;
    if (Resume) {
        r += "GET " + target + " HTTP/1.1";
        r += kCRLF;
        r += "Range: bytes=" + digits(ResumeFrom) + "-";
        r += kCRLF;
        if (!IfRange.empty())
            r += line("If-Range: ", IfRange);
        r += "Connection: Close";
        r += kCRLF;
    } else if (Http11) {
        r += method + " " + target + " HTTP/1.1";
        r += kCRLF;
        if (ZeroRange) {
            r += "Range: bytes=0-";
            r += kCRLF;
        }
        r += "Connection: Close";
        r += kCRLF;
    } else {
        r += method + " " + target + " HTTP/1.0";
        r += kCRLF;
    }
    r += line("Host: ", Host);

    auto slotOn = [this](int i) {
        return CustomHeaderCheck && CustomHeaderUse[static_cast<std::size_t>(i)];
    };
    auto slotLine = [this, &r](int i) {
        std::string text = myglobal::WithoutEncodedBodyRequests(
            slotText(CustomHeader[static_cast<std::size_t>(i)], i));
        // The proxy's credentials are for a proxy alone: no server reads them,
        // whether the request goes through a tunnel or no proxy is used.
        const std::string proxyLines = myglobal::OnlyHeader(text, kProxyAuthorization);
        text = myglobal::WithoutHeader(text, kProxyAuthorization);
        if (!CustomCredentials)
            text = myglobal::WithoutCredentialLines(text);
        // The proxy reads the request whatever origin it is for.
        if (Path == Via::Proxy && !proxyLines.empty())
            text += (text.empty() ? "" : "\r\n") + proxyLines;
        // The credentials, when they go (the answer to a challenge the header
        // set's own line did not meet), go in its place: a request carries one
        // Authorization line.
        if (SendsAuthorization())
            text = myglobal::WithoutHeader(text, "Authorization");
        if (!text.empty()) {
            r += text;
            r += kCRLF;
        }
    };
    if ((!CustomHeaderCheck || slotOn(0)) && !UserAgent.empty())
        r += line("User-Agent: ", UserAgent);
    if (!CustomHeaderCheck) {
        r += "Accept-Language: ja,en-us";
        r += kCRLF;
    }
    for (const int i : kSlotOrder)
        if (slotOn(i))
            slotLine(i);
    // A referer made of a URL with a user name and password goes without
    // them: it is sent to whatever page the request is for.
    if ((!CustomHeaderCheck || slotOn(1)) && !Referer.empty())
        r += line("Referer: ", HttpExchange::WithoutCredentials(Referer));
    if (!Cookies.empty()) {
        r += "Cookie: ";
        for (const std::string& c : Cookies) {
            r += myglobal::StripHeaderBreaks(c);
            r += "; ";
        }
        r += kCRLF;
    }
    if (SendsAuthorization())
        r += "Authorization: Basic " + basic(AuthorizationID, AuthorizationPass) +
             std::string(kCRLF);
    if (post) {
        r += "Content-Type: application/x-www-form-urlencoded";
        r += kCRLF;
        r += "Content-Length: " + std::to_string(FormBody.size());
        r += kCRLF;
    }
    r += kCRLF;
    if (post)
        r += FormBody;
    return r;
}
