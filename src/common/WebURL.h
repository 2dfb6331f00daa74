#pragma once
#include <memory>
#include <string>
#include <string_view>

// The one reading of an http or https URL, as a browser reads what a page, a
// server or a person writes: every door of the program that turns text into
// an address to fetch (links and bases of pages, refresh targets, redirects,
// form actions, typed and pasted URLs) goes through it, so each asks the
// server for the same thing a browser would.
//
// The reading, on top of RFC 3986 reference resolution:
//  - blanks and control bytes around the input are dropped, tabs and line
//    breaks inside it removed;
//  - a backslash is a "/" ("images\a.jpg", "\\host\x" names host "host");
//  - the slashes after the scheme are passed over however many there are
//    ("http:///x" is "http://x/"), and a scheme followed by none names the
//    authority right after its ":" ("https:x" is "https://x/"), except in a
//    reference of the base's own scheme ("http:a.zip" against an http base
//    is relative);
//  - the authority is read by URIed::SplitURL; a URL without a host, or
//    with a port that is not 1 to 65535 in decimal digits ("8o8o", "0",
//    "99999"), is refused; the port is written without leading zeros, and
//    not at all where it is empty or the scheme's own ("h:", "h:80",
//    "h:00080" are "h"), so one resource has one spelling;
//  - "." and ".." segments are removed wherever they stand, their "%2e"
//    spellings too, and ".." never climbs above the host;
//  - the empty path is "/" ("http://host" is "http://host/");
//  - the input is program text (a page's, decoded from its encoding before
//    its URLs are read, myglobal::MG_PageText) or a header's bytes; a query
//    goes out in `charset`, the encoding of the page it was written on, as a
//    browser sends it: in a legacy encoding encoded in it and
//    percent-encoded, a character the encoding lacks as the reference
//    "%26%23N%3B" (rt::PercentEncodeAfterEncoding); empty, UTF-8 or UTF-16,
//    as written.
// The scheme and host keep the letter case written; spaces, controls and
// bytes past ASCII in a path or a UTF-8 query stay as they are (Sendable and
// the request line encode them, see URIed::MG_RequestTarget), so a list
// shows what a person reads. The fragment is kept after "#" for the caller to
// drop: it is never part of a request.
namespace WebURL {

// Whether scheme (without ":") is http or https, in any letter case.
bool IsWebScheme(std::string_view scheme);

// The scheme of text ("http" of "http://h/"), empty when it begins with none.
std::string_view SchemeOf(std::string_view text);

// input read against the http or https URL base. The empty text when the
// result is refused (see above), when input has a scheme other than http or
// https, or when it is relative and base is not an http or https URL. An
// input of the form "http:x" is relative to a base of the same scheme.
std::string Resolve(std::string_view base, std::string_view input, std::string_view charset = {});

// A path with its "." and ".." segments removed, and their "%2e" spellings
// ("%2e", ".%2E", "%2e%2e"): RFC 3986 5.2.4, ".." never above the root, a
// last "." or ".." leaving a folder ("/a/b/.." is "/a/"). The result begins
// with "/"; the empty path is "/". For URLs of every scheme.
std::string RemoveDotSegments(std::string_view path);

// An absolute http or https URL read on its own: Resolve without a base.
std::string Read(std::string_view url);

// A URL as the save-folder rules and the names of a download read it: an
// http or https URL with its host where Read finds it and its backslashes
// made "/", but its path's levels as written ("." and ".." segments stay for
// the rules to skip, an empty path stays empty); any other URL, and one Read
// refuses, as written.
std::string ReadKeepingLevels(std::string_view url);

// What the reading of one URL found, held as one value: where a download
// starts, its URL is read once and this is handed on, so that every
// consumer of that start (the account and cookie look-ups, the comparison of
// origins, the save-folder rules) takes the scheme, host and port the
// request goes to, never a reading of its own that could name another
// server ("http://evil.example\@good.example/" is fetched from
// evil.example, and its accounts and cookies are evil.example's).
struct Reading {
    // The URL as ReadKeepingLevels gives it: an http or https URL as read,
    // any other URL, and one Read refuses, as written.
    std::string text;
    // URIed::SplitURL found a "://" after a scheme in text; without it every
    // part below is empty.
    bool valid = false;
    std::string scheme; // as written
    bool hasUserInfo = false;
    std::string userInfo;
    std::string host; // as written; an IPv6 address in its brackets
    // The host as it goes on the wire and into every comparison of origins
    // (URIed::AceHost): in its IDNA form, lower case, an IPv4 address as
    // four decimal numbers; "" for a host no browser would ask.
    std::string asciiHost;
    // The port text: of an http or https URL without leading zeros, and
    // none where it is the scheme's own.
    bool hasPort = false;
    std::string port;
    std::string path;     // backslashes as "/", its levels as written
    std::string query;    // with its "?", "" when there is none
    std::string fragment; // with its "#", "" when there is none

    // "scheme://host:port" in lower case, the host its asciiHost and the port
    // written out (80, 443 or 21 when none is given), for telling whether two
    // URLs are answered by the same server; "" when !valid.
    std::string Origin() const;
    // What follows the authority as a request names it: the path ("/" when
    // none is written), then the query and the fragment.
    std::string Rest() const;
};
Reading ReadingOf(std::string_view url);
// ReadingOf for the URLs the program keeps in its lists and reads again at
// every start it looks them up for (the page a cookie of a list came from, a
// saved account's prefix): each text of up to 2 KB is read once while it is
// among the last 128 read this way on the thread that asks.
std::shared_ptr<const Reading> KeptReadingOf(std::string_view url);

// A URL as an engine that hands it on (curl) asks for it: an http or https
// URL with anything behind its host as Read gives it; any other, one with
// nothing behind its host, and one Read refuses, as written, for the
// engine's own checks to judge.
std::string AsAsked(std::string_view url);

// A URL as Resolve gives it, made ready to be sent: without its fragment,
// every space, control byte and byte past ASCII of its path and query
// percent-encoded (escapes already written stay).
std::string Sendable(std::string_view url);

} // namespace WebURL
