#pragma once
#include <string>
#include <string_view>

// What the start of a download takes out of its URL and proxy (the download
// socket's MP_DownloadStart): user name and password written before the host,
// the scheme, the host and port connected to, the host and port of the URL
// itself, the request target and the raw file name. Pure.
//
// The URL is read as every client reads one (URIed::SplitURL): the authority
// ends at the first "/", "?" or "#", an IPv6 host keeps its brackets
// ("[::1]"), and the fragment is never asked for. An http or https URL is
// asked for as a browser reads it (WebURL::Read: backslashes as "/", dot
// segments removed); one a browser refuses (a port that is none, no host) is
// unusable. The scheme prefixes
// "http://" and "https://" are compared without regard to letter case; any
// other scheme (ftp included) is no scheme here: the URL is used as written
// and the connection's security stays as it was. The host keeps the letter
// case written in the URL.
class DownloadTarget {
public:
    struct Split {
        // 0 when the URL can be used; else the download error code: 10 when
        // a proxy is asked for that cannot be used (ProxyRefused), 2 when
        // nothing stands behind the host (or the URL has no "://") or the
        // port written after the host is no port (see PortOf).
        int error = 0;
        // The URL begins with "http://" or "https://".
        bool schemeKnown = false;
        bool secure = false;
        // User name and password written before the host ("user:pass@host",
        // up to the authority's last "@"); the password is everything after
        // the first ":", empty when there is none.
        bool credentials = false;
        std::string id;
        std::string pass;
        // The URL without its user name, password and "@".
        std::string work;
        bool proxy = false;
        // The host connected to: the proxy's, else the URL's without port.
        std::string host;
        // The URL's host without port, and its port (0 when none is written).
        std::string trueHost;
        int truePort = 0;
        // The request target: the URL's path with its query, never its
        // fragment ("/" for an empty path: "http://h:8080" and
        // "http://h?q=1" ask for "/" and "/?q=1"); through a proxy the whole
        // URL without credentials and fragment, except for https, which goes
        // through a tunnel and asks for the path.
        std::string target;
        // The text behind the last "/" of the path, query included, fragment
        // not.
        std::string rawFileName;
    };

    // The port written in a URL or a Location: URIed::PortOf, the one port
    // reader of the program's URL splitting.
    static int PortOf(std::string_view digits);

    // A proxy asked for that no client may take: its host alone, its port
    // alone, or one asked for that leads to none (a negative port, see
    // myglobal::ProxyTarget). Each is refused with error 10: taken for no
    // proxy, it would lead around the user's proxy to the site itself.
    static bool ProxyRefused(std::string_view proxy, int proxyPort) {
        const bool usable = !proxy.empty() && proxyPort > 0;
        return !usable && (!proxy.empty() || proxyPort != 0);
    }

    // Whether a URL scheme (the text before "://") names a secure transport:
    // one ending in "s" ("https", "ftps", a damaged "ttps") and "sftp",
    // "ssh", "scp". A URL of such a scheme is never fetched over plain http,
    // where its credentials and tokens would go in clear. The rule errs on
    // the safe side: a scheme that only ends in "s" ("mms") is refused too.
    static bool NamesSecureTransport(std::string_view scheme);

    // Whether a scheme of four characters is a damaged or masked spelling of
    // "https": "h", two characters and "s" ("htps", "htts", "h??s", "hxxs"),
    // or "ttps" with any of "ttp" masked by "?" ("?tps"); letter case
    // ignored. "news", "ftps" or "wsss" are none.
    static bool DamagedHttps(std::string_view scheme);

    // `wasSecure`: the security of the previous start, kept for a URL of
    // another scheme.
    static Split Parse(std::string_view url, std::string_view proxy, int proxyPort, bool wasSecure);
};
