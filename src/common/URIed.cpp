/*
 * Splits URLs into parts, escapes and unescapes them, and puts their hosts into ASCII form.
 * SplitURL finds the parts for AceURL, Origin and WithoutFragment, and leaves everything after the
 * authority to SplitTail. MG_RequestTarget chains the steps for sending: the host first, then the
 * encoding chosen in the preferences, then a last pass over unsafe bytes. The encoders and
 * decoders differ in the bytes they keep and in how they take "+" and broken escapes, so one
 * cannot stand in for another.
 */
#include "common/URIed.h"

#include "base/myglobal.h"
#include "common/FieldCursor.h"
#include "common/HtmlEntities.h"
#include "common/myNTFCF.h"
#include "runtime/HostName.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "settings/prefa.h"

#include <algorithm>
#include <array>

namespace URIed {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool isAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void appendEscape(std::string& out, unsigned int byte) {
    out += '%';
    out += kHex[(byte >> 4) & 0xF];
    out += kHex[byte & 0xF];
}

using ByteSet = std::array<bool, 256>;

ByteSet makeSet(std::string_view extra) {
    ByteSet set{};
    for (int c = 0; c < 256; ++c)
        set[c] = isAlnum(static_cast<unsigned char>(c));
    // The cast matters where char is signed: a byte from 128 would otherwise be a negative index.
    for (const char c : extra)
        set[static_cast<unsigned char>(c)] = true;
    return set;
}

// What the path encoder leaves alone: letters, digits and "*" (the markers
// below are made of them), "%" so that escapes already in a path survive, and
// the characters a path, a scheme or an authority may hold, since a proxy
// request passes a whole URL through it ("[" and "]" for IPv6 hosts).
const ByteSet& pathSafe() {
    static const ByteSet set = makeSet("*%-._:@!$&'()+,;=[]");
    return set;
}

// For a single component: "/", "?", "&", "=" and "%" are not in the set and get escaped, so a
// whole URL must not be encoded with it.
const ByteSet& componentSafe() {
    static const ByteSet set = makeSet("-._~*");
    return set;
}

std::string percentEncode(std::string_view text, const ByteSet& safe) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (safe[c])
            out += ch;
        else
            appendEscape(out, c);
    }
    return out;
}

// The path is encoded with "/" and "~" hidden behind markers that the
// encoder passes unchanged, then the markers are put back: "/" as itself and
// "~" always as "%7E". So a literal "***" in the path also comes back as "/"
// and a literal "*7E" (either case) as "%7E".
std::string encodePath(std::string_view path) {
    // "/a b~" becomes "***a b*7E", is encoded to "***a%20b*7E" and comes back as "/a%20b%7E".
    std::string marked = rt::ReplaceAllB(path, "/", "***");
    marked = rt::ReplaceAllB(marked, "~", "*7E");
    std::string encoded = percentEncode(marked, pathSafe());
    encoded = rt::ReplaceAll(encoded, "***", "/");
    return rt::ReplaceAll(encoded, "*7E", "%7E");
}

} // namespace

std::string MG_URLEncode(std::string_view url) {
    // Pref exists from start-up to quit; without it the first-run value holds.
    const int mode = myglobal::Pref ? myglobal::Pref->URLEncodeCheck : 1;
    // Mode 1 touches nothing but spaces; mode 2 escapes the path byte by byte and rebuilds the
    // query and fragment.
    switch (mode) {
    case 1:
        return rt::ReplaceAllB(url, " ", "%20");
    case 2:
        return MG_URLencode_UTF8(url);
    default:
        // The settings file may hold any number; an unknown one encodes
        // nothing rather than sending an empty request target.
        return std::string(url);
    }
}

std::string MG_RequestTarget(std::string_view url) {
    // AceURL has to run first: mode 2 would turn the bytes of a non-ASCII host into "%" escapes,
    // and the host could no longer be converted as a name.
    return rt::EncodeUnsafeBytes(MG_URLEncode(AceURL(url)));
}

URLParts SplitURL(std::string_view url) {
    URLParts p;
    const std::size_t sep = url.find("://");
    if (sep == std::string_view::npos ||
        url.substr(0, sep).find_first_of("/?#") != std::string_view::npos)
        return p;
    p.valid = true;
    p.scheme = url.substr(0, sep);
    const std::size_t start = sep + 3;
    p.authorityEnd = std::min(url.find_first_of("/?#", start), url.size());
    const std::string_view authority = url.substr(start, p.authorityEnd - start);
    // The last "@" divides, so "u@b@host" has user info "u@b" and host "host".
    const std::size_t at = authority.rfind('@');
    std::size_t hostStart = 0;
    if (at != std::string_view::npos) {
        p.hasUserInfo = true;
        p.userInfo = authority.substr(0, at);
        hostStart = at + 1;
    }
    std::size_t hostEnd = authority.size();
    if (hostStart < authority.size() && authority[hostStart] == '[') {
        // An IPv6 address: its colons are no port's.
        const std::size_t close = authority.find(']', hostStart);
        // "[::1]:8080" gives host "[::1]", brackets kept, and port "8080". Without a closing
        // bracket the rest of the authority is the host.
        if (close != std::string_view::npos)
            hostEnd = close + 1;
        if (hostEnd < authority.size() && authority[hostEnd] != ':')
            hostEnd = authority.size(); // text after "]" that is no port
    } else {
        const std::size_t colon = authority.find(':', hostStart);
        if (colon != std::string_view::npos)
            hostEnd = colon;
    }
    p.host = authority.substr(hostStart, hostEnd - hostStart);
    // "host:" sets hasPort with an empty port, which PortOf reads as 0.
    if (hostEnd < authority.size()) {
        p.hasPort = true;
        p.port = authority.substr(hostEnd + 1);
    }
    // Offsets into the whole URL, not the authority, so that AceURL can replace the host in place.
    p.hostBegin = start + hostStart;
    p.hostEnd = start + hostEnd;
    const std::string_view tail = url.substr(p.authorityEnd);
    const URLTail t = SplitTail(tail);
    p.path = t.path;
    // The query and the fragment with their marks.
    if (t.hasQuery)
        p.query = tail.substr(t.path.size(), t.query.size() + 1);
    if (t.hasFragment)
        p.fragment = tail.substr(tail.size() - t.fragment.size() - 1);
    return p;
}

// Gives 0 when no port is written and -1 for one that cannot be used, so callers must tell the two
// apart. Leading zeros are accepted: "0080" is 80.
int PortOf(std::string_view digits) {
    if (digits.empty())
        return 0;
    int port = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        port = port * 10 + (c - '0');
        // Checked at each digit, so a long run of digits returns before the int can overflow.
        if (port > kMaxPort)
            return -1;
    }
    return port == 0 ? -1 : port;
}

URLTail SplitTail(std::string_view tail) {
    URLTail t;
    // The fragment is cut first because a "?" behind "#" belongs to it: "/a#b?c" has the fragment
    // "b?c" and no query.
    const std::size_t hash = tail.find('#');
    if (hash != std::string_view::npos) {
        t.hasFragment = true;
        t.fragment = tail.substr(hash + 1);
        tail = tail.substr(0, hash);
    }
    const std::size_t question = tail.find('?');
    if (question != std::string_view::npos) {
        t.hasQuery = true;
        t.query = tail.substr(question + 1);
        tail = tail.substr(0, question);
    }
    t.path = tail;
    return t;
}

std::string_view WithoutFragment(std::string_view url) {
    const URLParts p = SplitURL(url);
    if (!p.valid)
        return url;
    // The fragment part includes its "#", so both go. The result is a view into the caller's text
    // and must not outlive it.
    return url.substr(0, url.size() - p.fragment.size());
}

std::string PathAndQuery(const URLParts& parts) {
    std::string out = parts.path.empty() ? std::string("/") : std::string(parts.path);
    out += parts.query;
    return out;
}

// The brackets are URL syntax and not part of the address: "[::1]" gives "::1".
std::string ConnectHost(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return std::string(host.substr(1, host.size() - 2));
    return std::string(host);
}

// A host that cannot be converted gives "", so AceURL then returns a URL with an empty host
// instead of the unconverted name.
std::string AceHost(std::string_view host) {
    return rt::HostToAscii(host).value_or(std::string());
}

namespace {

// Where the host of a URL's authority lies (SplitURL's offsets).
struct HostSpan {
    std::size_t scheme = std::string_view::npos; // the "://"; npos: no URL
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t authorityEnd = 0;
};

HostSpan hostSpan(std::string_view url) {
    HostSpan h;
    const URLParts p = SplitURL(url);
    if (!p.valid)
        return h;
    // The scheme starts the URL, so its length is also the offset of "://".
    h.scheme = p.scheme.size();
    h.begin = p.hostBegin;
    h.end = p.hostEnd;
    h.authorityEnd = p.authorityEnd;
    return h;
}

} // namespace

std::string AceURL(std::string_view url) {
    const HostSpan h = hostSpan(url);
    if (h.scheme == std::string_view::npos || h.scheme == 0 ||
        url.substr(0, h.scheme).find_first_of("/?#") != std::string_view::npos)
        return std::string(url);
    // Only the host span is replaced; user info, port and everything behind them are copied byte
    // for byte.
    return std::string(url.substr(0, h.begin)) + AceHost(url.substr(h.begin, h.end - h.begin)) +
           std::string(url.substr(h.end));
}

std::string Origin(std::string_view url) {
    const HostSpan h = hostSpan(url);
    if (h.scheme == std::string_view::npos)
        return {};
    const std::string scheme = rt::Lowercase(url.substr(0, h.scheme));
    std::string port(h.end < h.authorityEnd ? url.substr(h.end + 1, h.authorityEnd - h.end - 1)
                                            : std::string_view());
    if (port.empty())
        port = scheme == "https" ? "443" : scheme == "ftp" ? "21" : "80";
    return scheme + "://" + rt::Lowercase(AceHost(url.substr(h.begin, h.end - h.begin))) + ":" +
           port;
}

// Tells whether text can go out as it stands. "%" passes, so an escaped path is not touched again;
// "?", "#", "=" and "&" do not, so a URL with a query takes the long way through
// MG_URLencode_UTF8. Empty text passes.
bool MP_EncodeCheck(std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool safe = c == 0x21 || c == 0x24 || c == 0x25 || c == 0x5F || c == 0x7F ||
                          (c >= 0x27 && c <= 0x3A) || (c >= 0x40 && c <= 0x5A) ||
                          (c >= 0x61 && c <= 0x7A);
        if (!safe)
            return false;
        rt::yieldToLoop();
    }
    return true;
}

std::string MG_URLencode_UTF8(std::string_view url) {
    if (MP_EncodeCheck(url))
        return std::string(url);
    const std::string head = myNTFCF::MG_nthField(url, "#", 1);
    const std::string fragment = myNTFCF::MG_nthField(url, "#", 2);

    const bool hasQuery = head.find('?') != std::string::npos;
    std::string path = head;
    std::string query;
    if (hasQuery) {
        myNTFCF::FieldCursor fields(head, "?");
        path = std::string(fields.NthFieldView(1));
        const int count = fields.CountFields();
        for (int i = 2; i <= count; ++i) {
            const std::string_view field = fields.NthFieldView(i);
            if (query.empty()) {
                query = field;
            } else if (!field.empty()) {
                query += '?';
                query += field;
            }
            rt::yieldToLoop();
        }
    }

    std::string out = encodePath(path);
    if (hasQuery) {
        out += '?';
        out += query;
    }
    // An empty fragment loses its "#" as well.
    if (!fragment.empty()) {
        out += '#';
        out += fragment;
    }
    return out;
}

// Encodes by character code, not by byte as percentEncode does, with "+" for a space as in form
// data.
std::string URLencode(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t n = rt::CharBytesAt(text, pos);
        const auto first = static_cast<unsigned char>(text[pos]);
        const std::int64_t code = rt::Asc(text.substr(pos, n));
        if (n == 1 &&
            (isAlnum(first) || first == '*' || first == '-' || first == '.' || first == '_')) {
            out += static_cast<char>(first);
        } else if (code == ' ') {
            out += '+';
        } else if (code <= 0xFF) {
            // Code 0xE9 is written as the one escape "%E9", however many bytes the character took.
            appendEscape(out, static_cast<unsigned int>(code));
        } else {
            // Beyond 0xFFFF only the first four hex digits are written.
            std::int64_t c = code;
            // 0x1F600 is shifted once to 0x1F60 and written "%1F%60"; 0x3042 needs no shift and
            // gives "%30%42".
            while (c > 0xFFFF)
                c >>= 4;
            appendEscape(out, static_cast<unsigned int>(c >> 8));
            appendEscape(out, static_cast<unsigned int>(c & 0xFF));
        }
        pos += n;
        rt::yieldToLoop();
    }
    return out;
}

std::string MG_URLDecode2(std::string_view text) {
    // Done before the escapes are decoded, so that "%2B" still comes out as a real "+".
    const std::string plus = rt::ReplaceAllB(text, "+", " ");
    const std::string_view s(plus);
    std::size_t at = s.find('%');
    if (at == std::string_view::npos)
        return plus;
    std::string out(s.substr(0, at));
    out.reserve(s.size());
    while (at != std::string_view::npos) {
        const std::size_t fieldStart = at + 1;
        const std::size_t next = s.find('%', fieldStart);
        const std::string_view field =
            s.substr(fieldStart,
                     next == std::string_view::npos ? std::string_view::npos : next - fieldStart);
        // The hex digits at the start of the field's first two bytes.
        int code = 0;
        // The two bytes after "%" are used up whether or not both are hex digits: "%4Gx" gives
        // byte 0x04 and then "x". MG_URLDecode leaves such an escape as it stands.
        for (std::size_t i = 0; i < 2 && i < field.size(); ++i) {
            const int v = rt::HexDigit(static_cast<unsigned char>(field[i]));
            if (v < 0)
                break;
            code = code * 16 + v;
        }
        // Codes 0x80 to 0xFF decode to the byte itself, so that escaped UTF-8
        // (and escaped Shift_JIS) comes back as the bytes it was made from.
        out += static_cast<char>(code);
        if (field.size() > 2)
            out.append(field.substr(2));
        at = next;
        rt::yieldToLoop();
    }
    return out;
}

std::string MG_URLEncode2(std::string_view text) {
    return percentEncode(text, componentSafe());
}

// Decodes complete escapes alone: "+" stays, and "100%" or "%4G" comes back unchanged.
std::string MG_URLDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = rt::HexDigit(static_cast<unsigned char>(text[i + 1]));
            const int lo = rt::HexDigit(static_cast<unsigned char>(text[i + 2]));
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                // Steps over both digits, so decoded output is not read again: "%2541" gives
                // "%41", not "A".
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string MG_DecodeEscapeHTML(std::string_view text) {
    return HtmlText(text);
}

} // namespace URIed
