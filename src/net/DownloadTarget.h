#pragma once
#include <string>
#include <string_view>

// What the start of a download takes out of its URL and proxy (the download
// socket's MP_DownloadStart): user name and password written before the host,
// the scheme, the host and port connected to, the host and port of the URL
// itself, the request target and the raw file name. Pure.
//
// The scheme prefixes "http://" and "https://" are compared without regard to
// letter case; any other scheme (ftp included) is no scheme here: the URL is
// used as written and the connection's security stays as it was. The host
// keeps the letter case written in the URL.
class DownloadTarget {
public:
    struct Split {
        // 0 when the URL can be used; else the download error code: 10 when
        // exactly one of proxy host and proxy port (above 0) is given, 2 when
        // nothing stands behind the host (or the URL has no "://").
        int error = 0;
        // The URL begins with "http://" or "https://".
        bool schemeKnown = false;
        bool secure = false;
        // User name and password written before the host ("user:pass@host");
        // the password is empty when no ":" separates them.
        bool credentials = false;
        std::string id;
        std::string pass;
        // The URL without its user name, password and "@".
        std::string work;
        bool proxy = false;
        // The host connected to: the proxy's, else the URL's without port.
        std::string host;
        // The URL's host without port, and its port (0 when none is written or
        // it is no number).
        std::string trueHost;
        int truePort = 0;
        // The request target: the URL's path with its query, from the first
        // "/" after the host ("/" when nothing follows a port); through a
        // proxy the whole URL without credentials, except for https, which
        // goes through a tunnel and asks for the path.
        std::string target;
        // The text behind the last "/" of the path, query included.
        std::string rawFileName;
    };

    // `wasSecure`: the security of the previous start, kept for a URL of
    // another scheme.
    static Split Parse(std::string_view url, std::string_view proxy, int proxyPort, bool wasSecure);
};
