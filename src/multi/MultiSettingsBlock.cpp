/*
 * Converts the settings properties to a fixed sequence of text lines and back, for both the preset
 * files and the saved window states. Compose and Apply agree only through line positions, so a
 * line inserted or moved in one shifts every later value in the other and in files already saved.
 * Escape and Unescape keep a text value on its one line, and the cookie functions pack a list of
 * entries into a single line on top of them.
 */
#include "multi/MultiSettingsBlock.h"

#include "common/TextCharset.h"
#include "multi/MultiWindowState.h"
#include "runtime/Text.h"

#include <cstdint>

namespace MultiSettingsBlock {

namespace {

constexpr char kEsc = '\x1B';

std::string integer(std::int32_t v) {
    return std::to_string(v);
}

// Limits the value before the cast, because converting a double outside the range of int32 is
// undefined in C++: 3000000000 becomes 2147483647. A fraction is cut off, so 2.9 reads as 2.
std::int32_t readInteger(const std::string& line) {
    const double v = rt::Val(line);
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<std::int32_t>(v);
}

} // namespace

std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\r':
            out += "\x1Br";
            break;
        case '\n':
            out += "\x1Bn";
            break;
        case '\t':
            out += "\x1Bt";
            break;
        case '\0':
            // The literal is split because \x takes every hex digit that follows, and "\x1B0"
            // would be read as one character. The same holds for the "e" below, but not for r, n
            // and t, which are no hex digits.
            out += std::string("\x1B"
                               "0",
                               2);
            break;
        // ESC itself must be escaped, or a text holding ESC and "n" would come back as a line
        // feed. It is written as ESC "e" "n" and so returns unchanged.
        case kEsc:
            out += "\x1B"
                   "e";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An ESC at the very end has no partner and is kept as it is.
        if (text[i] != kEsc || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[i + 1]) {
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '0':
            out += '\0';
            break;
        case 'e':
            out += kEsc;
            break;
        default:
            // An unknown pair keeps its ESC, and `continue` passes over the skip below, so the
            // next character is handled by itself.
            out += text[i];
            continue;
        }
        ++i;
    }
    return out;
}

// CR LF counts as one line end, while two line ends in a row give an empty line: "a\r\nb\n\n"
// yields "a", "b" and "". Empty lines must be kept, as the callers find values by line number.
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

std::string LineAt(const std::vector<std::string>& lines, std::size_t n) {
    return n < lines.size() ? lines[n] : std::string();
}

std::string CookieLine(const std::vector<std::string>& entries) {
    std::string line;
    for (const std::string& e : entries) {
        if (e.empty())
            continue;
        // Escaping turns a TAB inside an entry into ESC "t", so the plain TAB added next is always
        // a separator. The entries "a", "" and "b" give a TAB b TAB.
        line += Escape(e);
        line += '\t';
    }
    return line;
}

std::vector<std::string> CookieEntries(std::string_view line) {
    std::vector<std::string> out;
    // The line is split before it is unescaped; the other way round, a TAB inside an entry would
    // cut it in two.
    for (const std::string& piece : rt::SplitFieldsB(line, "\t"))
        if (!piece.empty())
            out.push_back(Unescape(piece));
    return out;
}

// The empty strings at 13 to 16 and 34 hold their places so that later values keep their numbers.
// MultiListFile also cuts this list at 30 and 35, so its ranges depend on the order and count
// here.
std::vector<std::string> Compose(const MultiWindowState& s) {
    return {
        integer(s.p_MaxDownload),
        integer(s.p_ProxyCheck),
        integer(s.p_ProxyListNo),
        Escape(s.p_Proxy),
        integer(s.p_RefererCheck),
        integer(s.p_RefererSelect),
        integer(s.p_RefererListNo),
        Escape(s.p_Referer),
        integer(s.p_UserAgentCheck),
        Escape(s.p_UserAgent),
        integer(s.p_Retry),
        rt::Str(s.p_ReTryTimerTicks),
        integer(s.p_TimeOut),
        "",
        "",
        "",
        "",
        Escape(myglobal::MG_textconUni(s.p_DLFolder)),
        integer(s.p_DirectoryDownload),
        integer(s.p_SameFileName),
        rt::Str(s.p_DownloadSize),
        integer(s.p_RedirectCheck),
        rt::Str(s.p_DownloadBufferSize),
        integer(s.p_DownloadwindowMkeika),
        integer(s.p_OneItemCompleteDelete),
        integer(s.p_DLendDelete),
        integer(s.p_CompleteSound),
        integer(s.p_CompleteFolderOpen),
        integer(s.p_FileComment),
        integer(s.p_cURLengine),
        CookieLine(s.p_SetCookie),
        integer(s.p_ModifiedDate),
        integer(s.p_KakuchoshiSuisoku),
        integer(s.p_KakuchoshiHogo),
        "",
        integer(s.p_DLendWindowClose),
        integer(s.p_ListEndRetry),
        integer(s.p_AppLaunch),
        Escape(s.p_AppLaunchPath),
    };
}

std::vector<std::string> Apply(MultiWindowState& s, const std::vector<std::string>& lines,
                               std::size_t first) {
    const auto line = [&](std::size_t n) {
        return LineAt(lines, first + n);
    };
    const auto text = [&](std::size_t n) {
        return Unescape(line(n));
    };
    s.p_MaxDownload = readInteger(line(0));
    s.p_ProxyCheck = readInteger(line(1));
    s.p_ProxyListNo = readInteger(line(2));
    s.p_Proxy = text(3);
    s.p_RefererCheck = readInteger(line(4));
    s.p_RefererSelect = readInteger(line(5));
    s.p_RefererListNo = readInteger(line(6));
    s.p_Referer = text(7);
    s.p_UserAgentCheck = readInteger(line(8));
    s.p_UserAgent = text(9);
    s.p_Retry = readInteger(line(10));
    s.p_ReTryTimerTicks = rt::Val(line(11));
    s.p_TimeOut = readInteger(line(12));
    s.p_DLFolder = text(17);
    s.p_DirectoryDownload = readInteger(line(18));
    s.p_SameFileName = readInteger(line(19));
    s.p_DownloadSize = rt::Val(line(20));
    s.p_RedirectCheck = readInteger(line(21));
    s.p_DownloadBufferSize = rt::Val(line(22));
    s.p_DownloadwindowMkeika = readInteger(line(23));
    s.p_OneItemCompleteDelete = readInteger(line(24));
    s.p_DLendDelete = readInteger(line(25));
    s.p_CompleteSound = readInteger(line(26));
    s.p_CompleteFolderOpen = readInteger(line(27));
    s.p_FileComment = readInteger(line(28));
    s.p_cURLengine = readInteger(line(29));
    // Handed back to the caller instead of being stored, unlike the other values.
    std::vector<std::string> cookies = CookieEntries(line(kCookieLine));
    s.p_ModifiedDate = readInteger(line(31));
    s.p_KakuchoshiSuisoku = readInteger(line(32));
    s.p_KakuchoshiHogo = readInteger(line(33));
    s.p_DLendWindowClose = readInteger(line(35));
    s.p_ListEndRetry = readInteger(line(36));
    s.p_AppLaunch = readInteger(line(37));
    s.p_AppLaunchPath = text(38);
    return cookies;
}

} // namespace MultiSettingsBlock
