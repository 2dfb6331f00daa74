#pragma once
#include <string>
#include <string_view>

// The program's encoders and decoders for URLs and form data. All work on
// UTF-8 program text (any bytes are accepted) and give way to the event loop
// (rt::yieldToLoop) as they go, so long texts do not hold up a cooperative
// thread's neighbours.
namespace URIed {

// The request target (a path, or a whole URL when a proxy is used) encoded as
// Pref->URLEncodeCheck says: 1 every space byte as "%20" and nothing else,
// 2 MG_URLencode_UTF8, 0 (and any other value) unchanged.
std::string MG_URLEncode(std::string_view url);

// The request target of a fetch of `url`, as every engine sends it: the host
// of a whole URL in its IDNA form (AceURL), MG_URLEncode, then the bytes that
// a request line cannot carry as they are (rt::EncodeUnsafeBytes). Either
// engine asks for the same target.
std::string MG_RequestTarget(std::string_view url);

// The parts of a URL as every client of the program reads them, the one
// reading of an authority (RFC 3986 3.2): after "scheme://" the authority
// runs to the first "/", "?" or "#"; in it the user information runs to its
// last "@", then comes the host, an IPv6 address in brackets ("[::1]", kept
// with its brackets) or a name, then ":" and the port. The path runs to the
// "?" of the query or the "#" of the fragment. Every part is a view into the
// URL given.
struct URLParts {
    // A "://" after a scheme that holds no "/", "?" or "#"; without it every
    // other part is empty.
    bool valid = false;
    std::string_view scheme;
    bool hasUserInfo = false;
    std::string_view userInfo;
    std::string_view host;
    // A ":" after the host; the port text may then be empty.
    bool hasPort = false;
    std::string_view port;
    std::string_view path;
    // With its "?", "" when there is none.
    std::string_view query;
    // With its "#", "" when there is none.
    std::string_view fragment;
    // Offsets into the URL: the host's first byte, the byte after it, and
    // the byte after the authority.
    std::size_t hostBegin = 0;
    std::size_t hostEnd = 0;
    std::size_t authorityEnd = 0;
};
URLParts SplitURL(std::string_view url);

// The highest port a URL may name.
constexpr int kMaxPort = 65535;

// The port written in a URL or a Location ("8080"): its value when it is
// decimal digits only naming 1 to 65535; 0 for the empty text (no port
// written, the scheme's own applies); -1 for anything else ("99999999999",
// "1e400", "-1", "0", "80x"), which a client refuses as an unusable URL. The
// digits are read one by one, so no length of text overflows. The one port
// reader of the program's URL splitting.
int PortOf(std::string_view digits);

// What follows a URL's authority, or a relative reference, split as every
// reader of a URL splits it: the fragment from the first "#", the query from
// the first "?" before it, the path before both. Each part is a view into
// the text given, as written; an empty query ("?") is there and empty.
struct URLTail {
    std::string_view path;
    bool hasQuery = false;
    std::string_view query; // without its "?"
    bool hasFragment = false;
    std::string_view fragment; // without its "#"
};
URLTail SplitTail(std::string_view tail);

// The URL as it is asked for: without its fragment, which names a place in
// the answer and is never sent (RFC 9110 7.1) nor part of a saved name.
std::string_view WithoutFragment(std::string_view url);

// The request target of a URL's path and query: the path, "/" when none is
// written (RFC 3986 6.2.3: "http://h:8080?q=1" asks for "/?q=1"), then the
// query; never the fragment.
std::string PathAndQuery(const URLParts& parts);

// A host as the socket connects to it: an IPv6 address without its brackets
// ("[::1]" gives "::1"), any other host unchanged.
std::string ConnectHost(std::string_view host);

// A host name as it goes on the wire and into every comparison of origins,
// as browsers send it (rt::HostToAscii): a name beyond ASCII ("例.test") in
// its IDNA form ("xn--fsq.test"), letters in lower case, an IPv4 address in
// any of its forms as four decimal numbers; "" for a host no browser would
// ask, which no connection is made to.
std::string AceHost(std::string_view host);
// A whole URL ("scheme://...") with the host of its authority in its IDNA
// form (AceHost), every other byte unchanged; any other text unchanged.
std::string AceURL(std::string_view url);
// "scheme://host:port" of a URL in lower case, its host in its IDNA form
// (AceHost) and the port written out (80, 443 or 21 when none is given), for
// telling whether two URLs are answered by the same server; "" for a URL
// without "://". A user name and password are no part of it.
std::string Origin(std::string_view url);

// The url with its path percent-encoded as UTF-8, or the url unchanged when
// MP_EncodeCheck finds it safe. "/" stays, "~" becomes "%7E", letters,
// digits, "%" and the punctuation that a path or an authority may hold stay
// (so a whole URL keeps its scheme, host and port, and escapes already in the
// path survive). The query (the "?" fields after the path, empty ones left
// out) and the fragment (the text between the first and a second "#") are
// kept as they are.
std::string MG_URLencode_UTF8(std::string_view url);

// True when every character of text is one of "!", "$", "%", "_", DEL, the
// run "'" to ":" (quote, brackets, "*", "+", ",", "-", ".", "/", digits,
// ":"), "@", "A" to "Z" or "a" to "z"; the empty text is safe.
bool MP_EncodeCheck(std::string_view text);

// Form encoding: "*", "-", ".", "_", digits and ASCII letters stay, a space
// becomes "+", and any other character is written as its code in percent
// escapes of whole bytes with upper-case hex digits: a code up to 0xFF as one
// escape, a larger one as two (high byte first). The code of a UTF-8
// character is its code point ("é" gives "%E9"); a byte that starts no UTF-8
// character is a code of its own (so Shift_JIS bytes come out one escape per
// byte). For codes past 0xFFFF the escapes hold the first four hex digits.
std::string URLencode(std::string_view text);

// Form decoding: every "+" becomes a space first; then each "%" and the two
// bytes after it become the byte whose value the hex digits at the start of
// those two bytes give (0 when none is a hex digit). Both bytes are always
// consumed: "%4x" gives the byte 4, a "%" at the end the byte 0.
std::string MG_URLDecode2(std::string_view text);

// Percent-encoding of the text's bytes for use as one component: letters,
// digits, "-", ".", "_", "~" and "*" stay, every other byte becomes "%" and
// two upper-case hex digits.
std::string MG_URLEncode2(std::string_view text);

// Percent-decoding: every "%" followed by two hex digits becomes that byte;
// any other "%" and every "+" stay.
std::string MG_URLDecode(std::string_view text);

// HTML character references replaced by the characters they stand for, in
// UTF-8, as HTML decodes them in running text (HtmlText): named ones, and
// numeric ones with or without their ";".
std::string MG_DecodeEscapeHTML(std::string_view text);

} // namespace URIed
