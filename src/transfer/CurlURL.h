#pragma once
#include <string>
#include <string_view>

// What the curl engine takes out of a download's URL before curl sees it.
// Pure.
class CurlURL {
public:
    struct Credentials {
        // The URL carried a user name ("http://user:pass@host/...").
        bool found = false;
        std::string id;
        std::string pass;
        // The URL without the user name, password and "@"; the scheme written
        // in lower case when they were removed. Unchanged when none was found.
        std::string url;
    };

    // The user information of an "http://", "ftp://" or "https://" URL
    // (scheme letter case ignored), as URIed::SplitURL reads it; an http or
    // https URL is first read as it is fetched (WebURL::ReadKeepingLevels),
    // so a backslash ends its host part as a "/" does. The host
    // part runs to the first "/", "?" or "#", so an "@" in the path, query or fragment
    // ("http://site?r=a@evil/x") never moves the host; within it the user
    // information runs to its last "@". The user name is the text before the
    // first ":", the password everything after it (a password may hold ":");
    // both are percent-decoded. An empty user information, or none, leaves
    // the URL as it is.
    static Credentials TakeCredentials(std::string_view url);

    // The text after the last "/" of the URL's path and query, an http or
    // https URL read as it is fetched (a backslash is a "/") (the query
    // included, the fragment never: "http://h/a.cgi?n=x.zip#top" gives
    // "a.cgi?n=x.zip"); for a URL with neither, the text after its last "/",
    // all of it when it holds no "/".
    static std::string LastPart(std::string_view url);

    // Whether the port written in the URL's authority, if any, is a port
    // (DownloadTarget::PortOf): false for "http://h:99999999999/" or
    // "http://h:1e400/", which the engine refuses as an unusable URL (error
    // 2) before curl sees it. A URL without "://" or without a port is fine
    // here.
    static bool PortUsable(std::string_view url);

    // "scheme://host:port" in lower case, the port written out (80, 443 or
    // 21 when none is given), of the host the URL is fetched from (as
    // TakeCredentials reads it), for telling whether two URLs are answered by
    // the same server; "" for a URL without "://".
    static std::string Origin(std::string_view url);
};
