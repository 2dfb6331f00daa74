#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

// The argument vectors of the curl engine's two commands: the header probe
// ("curl -I -s ...") and the download. Every option and every value is an
// argument of its own, handed to curl without a shell, so quotes, "$(...)",
// backquotes, blanks and line breaks in a value are only text.
//
// Secrets never stand in the argument vector, where every user of the
// machine can read them (/proc/<pid>/cmdline): the header lines the settings
// ask for (any line of the user's header set may hold a token), the Basic
// credentials and the cookies go into a curl configuration that curl reads
// from its standard input ("-K -"). Only the engine's own Range and If-Range
// lines are given with -H. The cookies travel as a Cookie header line, which
// curl, following a redirect itself, does not send to another host or port
// (as it does with the credentials).
//
// Besides the options the engine's settings ask for, both commands carry:
//   -q          first, so no ~/.curlrc changes what the options say;
//   --globoff   so "[", "]", "{" and "}" in a URL are sent as they stand
//               rather than expanded into several URLs;
//   --url       before the URL, so a URL that begins with "-" is no option;
// and the download also:
//   --data-raw  for the form text in place of -d, which would upload a local
//               file for a text that begins with "@";
//   --fail      so an HTTP error answer is curl's failure (exit 22) and its
//               error page never lands in the file (nor is appended to a
//               file being resumed);
//   --no-buffer every block received is in the file at once, so that the
//               file's length tells what has arrived;
//   -D <file>   the response heads of the download, read when it ends.
// A header line that begins with "@" is left out: curl would read header
// lines from the local file of that name.
class CurlArguments {
public:
    struct Request {
        // The URL as it is to be sent.
        std::string url;
        // -L: the download's redirects followed by curl itself (a form
        // posted, or a redirect the probe did not see). The probe never
        // follows one: the engine resolves each redirect as the socket engine
        // does (RedirectResolver) and probes the target anew.
        bool followRedirects = true;
        std::string referer;
        std::string userAgent;
        // -x host:port when the host is not empty.
        std::string proxy;
        int proxyPort = 0;
        // The custom header set: slot 0 switches the user agent, slot 1 the
        // referer, slot 2 is the Accept line, 3 the Accept-Language line,
        // 4 to 6 one line each, 7 lines separated by CR LF.
        bool customHeaderCheck = false;
        std::array<std::string, 8> customHeader{};
        std::array<bool, 8> customHeaderUse{};
        // Off for a request to another origin than the one the item began at:
        // the set's lines that carry credentials (Authorization,
        // Proxy-Authorization, Cookie) are left out; through a proxy its
        // Proxy-Authorization line goes to it all the same (ProxyHeaderLines),
        // and without one it goes nowhere.
        bool customCredentials = true;
        // Each followed by "; " in one Cookie header.
        std::vector<std::string> cookies;
        // --connect-timeout in seconds; 0 for none.
        int connectTimeout = 0;
        // The Basic credentials; not sent when sendCredentials is false.
        bool sendCredentials = false;
        std::string id;
        std::string pass;

        // The download's own.
        // -r: a byte range ("0-1000", "4001-"); empty for a whole file.
        std::string range;
        // A segment continued from its file's end: the range's first byte.
        // curl lets -C take the place of -r rather than join them, so the
        // range goes as a Range line of its own, and "-C <first byte>" makes
        // curl append to the file and refuse (exit 33, writing nothing) an
        // answer that does not begin there. With `resume` and no range: the
        // offset a whole file is continued from ("-C <offset>", the end it
        // had when it was checked, in place of "-C -", the end curl finds).
        std::string continueAt;
        // Sent as If-Range with the range or the resume (never without one):
        // the version the range must come from, so that a changed file is
        // answered whole. An ftp server's version (FtpVersion) is not sent.
        std::string ifRange;
        // -C -: continue the existing file (whole files only), from
        // `continueAt` when it is given.
        bool resume = false;
        // --data-raw: the form text of a POST; empty for a GET.
        std::string form;
        // -o: the file's name in the working folder.
        std::string output;
        // --limit-rate <n>K; empty for no limit.
        std::string limitSpeed;
        // -D: where curl writes the response heads.
        std::string headerFile;
        // --max-filesize: an answer announced longer than this many bytes is
        // refused (exit 63) before a byte of it is written; 0 for no limit.
        double maxFileSize = 0;
    };

    struct Command {
        std::vector<std::string> args;
        // The configuration for curl's standard input; empty when nothing
        // goes that way (and then no "-K -" is given).
        std::string config;
    };

    static Command Probe(const Request& r);
    static Command Download(const Request& r);

    // The header lines the settings ask for at the origin, in the order the
    // configuration gives them, each without CR, LF or NUL; never a
    // Proxy-Authorization line.
    static std::vector<std::string> HeaderLines(const Request& r);
    // The set's Proxy-Authorization lines when the request goes through a
    // proxy: given to curl as proxy headers, so they reach the proxy, on the
    // CONNECT of an https URL too, and never the origin. None without a
    // proxy: a proxy's password is no server's business.
    static std::vector<std::string> ProxyHeaderLines(const Request& r);
    // Whether curl must not follow a redirect itself: the header lines carry
    // credentials (Authorization, Cookie), which curl would hand on to
    // another origin, or the account goes (curl would hand it on to every
    // path of its host, while each hop takes the account kept for it). The
    // commands then stop at the first redirect ("-L
    // --max-redirs 0": curl ends with exit 47, writing nothing of the
    // answer's body) and the engine follows it, building the next request for
    // the origin it leads to.
    static bool StopsAtRedirects(const Request& r);
    // `value` as one double-quoted value of a curl configuration line, with
    // curl's escapes for backslash, quote, CR, LF, TAB and VT; NUL bytes,
    // which the configuration cannot hold, are dropped.
    static std::string ConfigValue(std::string_view value);

private:
    // The set's lines in force, in order, before they are shared out between
    // the origin and the proxy.
    static std::vector<std::string> setLines(const Request& r);
};
