#include "transfer/CurlArguments.h"

#include "common/HeaderValue.h"
#include "net/FtpVersion.h"
#include "net/HttpExchange.h"

#include <algorithm>

namespace {

constexpr std::string_view kAcceptLanguage = "Accept-Language: ja,en-us";
constexpr std::string_view kAccept = "Accept: */*";
constexpr std::string_view kProxyAuthorization = "Proxy-Authorization";

bool sendsReferer(const CurlArguments::Request& r) {
    return !r.referer.empty() && (!r.customHeaderCheck || r.customHeaderUse[1]);
}

bool sendsUserAgent(const CurlArguments::Request& r) {
    return !r.userAgent.empty() && (!r.customHeaderCheck || r.customHeaderUse[0]);
}

std::string config(const CurlArguments::Request& r) {
    std::string out;
    // Every header line of the settings: a line of the user's header set may
    // hold a token under any name, so none of them stands in the arguments.
    for (const std::string& line : CurlArguments::HeaderLines(r))
        out += "header = " + CurlArguments::ConfigValue(line) + "\n";
    if (!r.cookies.empty()) {
        std::string all;
        for (const std::string& c : r.cookies) {
            all += myglobal::StripHeaderBreaks(c);
            all += "; ";
        }
        // A Cookie header rather than curl's cookie option: curl sends the
        // option's cookies to every host a redirect leads to, while it drops
        // a header of its caller's at a redirect to another host or port.
        out += "header = " + CurlArguments::ConfigValue("Cookie: " + all) + "\n";
    }
    if (r.sendCredentials)
        out += "user = " + CurlArguments::ConfigValue(r.id + ":" + r.pass) + "\n";
    for (const std::string& line : CurlArguments::ProxyHeaderLines(r))
        out += "proxy-header = " + CurlArguments::ConfigValue(line) + "\n";
    return out;
}

void add(std::vector<std::string>& args, std::string option, std::string value) {
    args.push_back(std::move(option));
    args.push_back(std::move(value));
}

void addProxy(std::vector<std::string>& args, const CurlArguments::Request& r) {
    if (!r.proxy.empty())
        add(args, "-x", r.proxy + ":" + std::to_string(r.proxyPort));
}

void addFollowing(std::vector<std::string>& args, const CurlArguments::Request& r) {
    if (!r.followRedirects)
        return;
    args.push_back("-L");
    if (CurlArguments::StopsAtRedirects(r))
        add(args, "--max-redirs", "0");
}

// Without the user name and password of a URL it is made of, as the socket
// clients send it.
void addReferer(std::vector<std::string>& args, const CurlArguments::Request& r) {
    if (sendsReferer(r))
        add(args, "-e", myglobal::StripHeaderBreaks(HttpExchange::WithoutCredentials(r.referer)));
}

void addUserAgent(std::vector<std::string>& args, const CurlArguments::Request& r) {
    if (sendsUserAgent(r))
        add(args, "-A", myglobal::StripHeaderBreaks(r.userAgent));
}

// The configuration (the header lines and the secrets) and the connect
// time-out: the options both commands give in the same order.
void addHeadersAndSecrets(CurlArguments::Command& c, const CurlArguments::Request& r) {
    c.config = config(r);
    if (!c.config.empty())
        add(c.args, "-K", "-");
    if (r.connectTimeout > 0)
        add(c.args, "--connect-timeout", std::to_string(r.connectTimeout));
}

} // namespace

std::vector<std::string> CurlArguments::HeaderLines(const Request& r) {
    std::vector<std::string> lines;
    for (std::string& line : setLines(r)) {
        // The proxy's credentials are the proxy's alone: through one they go
        // as proxy headers, which curl gives the proxy alone, on a CONNECT
        // too; without one, nowhere.
        if (myglobal::IsHeader(line, kProxyAuthorization))
            continue;
        if (!r.customCredentials && myglobal::CarriesCredentials(line))
            continue;
        if (!(r.sendCredentials && myglobal::IsHeader(line, "Authorization")))
            lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> CurlArguments::ProxyHeaderLines(const Request& r) {
    std::vector<std::string> lines;
    if (r.proxy.empty())
        return lines;
    for (std::string& line : setLines(r))
        if (myglobal::IsHeader(line, kProxyAuthorization))
            lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string> CurlArguments::setLines(const Request& r) {
    std::vector<std::string> lines;
    // The credentials, when they go, go in place of the header set's own
    // Authorization line, as in the socket engine (curl would send the line
    // and leave its own out).
    auto push = [&lines](std::string_view text) {
        std::string line = myglobal::StripHeaderBreaks(text);
        if (!line.starts_with('@') && !myglobal::AsksForEncodedBody(line))
            lines.push_back(std::move(line));
    };
    if (!r.customHeaderCheck) {
        push(kAcceptLanguage);
        return lines;
    }
    if (r.customHeaderUse[3])
        push(r.customHeader[3].empty() ? kAcceptLanguage : std::string_view(r.customHeader[3]));
    if (r.customHeaderUse[2])
        push(r.customHeader[2].empty() ? kAccept : std::string_view(r.customHeader[2]));
    for (const std::size_t slot : {4u, 5u, 6u})
        if (r.customHeaderUse[slot])
            push(r.customHeader[slot]);
    if (r.customHeaderUse[7]) {
        std::string_view block = r.customHeader[7];
        while (true) {
            const std::size_t end = block.find("\r\n");
            const std::string_view line = block.substr(0, end);
            const std::string clean = myglobal::StripHeaderBreaks(line);
            if (!clean.empty())
                push(clean);
            if (end == std::string_view::npos)
                break;
            block.remove_prefix(end + 2);
        }
    }
    return lines;
}

bool CurlArguments::StopsAtRedirects(const Request& r) {
    if (r.sendCredentials)
        return true;
    const std::vector<std::string> lines = HeaderLines(r);
    return std::any_of(lines.begin(), lines.end(),
                       [](const std::string& line) { return myglobal::CarriesCredentials(line); });
}

CurlArguments::Command CurlArguments::Probe(const Request& r) {
    Command c;
    // Silent, but for curl's own words on a failure (a certificate it
    // refused).
    c.args = {"-q", "-I", "-s", "-S"};
    addReferer(c.args, r);
    addProxy(c.args, r);
    addUserAgent(c.args, r);
    addHeadersAndSecrets(c, r);
    c.args.push_back("--globoff");
    add(c.args, "--url", r.url);
    return c;
}

CurlArguments::Command CurlArguments::Download(const Request& r) {
    Command c;
    c.args = {"-q"};
    if (!r.continueAt.empty() && !r.range.empty()) {
        add(c.args, "-C", r.continueAt);
        add(c.args, "-H", "Range: bytes=" + r.range);
    } else if (!r.range.empty()) {
        add(c.args, "-r", r.range);
    } else if (r.resume) {
        add(c.args, "-C", r.continueAt.empty() ? std::string("-") : r.continueAt);
    }
    // An ftp server's version is no HTTP validator: ftp has no If-Range, and
    // through an HTTP proxy the line would reach the proxy.
    if (!r.ifRange.empty() && !FtpVersion::Is(r.ifRange) && (!r.range.empty() || r.resume))
        add(c.args, "-H", "If-Range: " + myglobal::StripHeaderBreaks(r.ifRange));
    if (!r.form.empty())
        add(c.args, "--data-raw", r.form);
    add(c.args, "-o", r.output);
    addFollowing(c.args, r);
    addProxy(c.args, r);
    addReferer(c.args, r);
    addUserAgent(c.args, r);
    addHeadersAndSecrets(c, r);
    if (!r.limitSpeed.empty())
        add(c.args, "--limit-rate", r.limitSpeed + "K");
    if (r.maxFileSize > 0)
        add(c.args, "--max-filesize", std::to_string(static_cast<long long>(r.maxFileSize)));
    c.args.push_back("--globoff");
    c.args.push_back("--fail");
    c.args.push_back("--no-buffer");
    if (!r.headerFile.empty())
        add(c.args, "-D", r.headerFile);
    add(c.args, "--url", r.url);
    return c;
}

std::string CurlArguments::ConfigValue(std::string_view value) {
    std::string out = "\"";
    for (const char ch : value) {
        switch (ch) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '\0':
            break;
        default:
            out += ch;
        }
    }
    out += '"';
    return out;
}
