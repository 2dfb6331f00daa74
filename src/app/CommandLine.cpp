/*
 * Turns program arguments into second-start messages without keeping state or touching the disk.
 * WithoutQtOptions can first drop what Qt takes, because Parse refuses options it does not know.
 * Parse then walks the list once, giving URLs to the option before them and making other arguments
 * absolute file paths, with HasURLScheme telling a bare URL from a file. It stops at the first
 * error, and messages gathered until then stay in the result, so check the error first.
 */
#include "app/CommandLine.h"

#include <array>
#include <filesystem>

namespace app {

namespace {

// The match is exact: "--uamw=x" is no verb, and Parse reports it as an unknown option.
bool isVerb(const std::string& a) {
    return a == "--uamw" || a == "--uasw" || a == "--extu";
}

// A lone "-" is not an option, so Parse takes it as a URL after a verb and as a file name
// elsewhere.
bool isOption(const std::string& a) {
    return a.size() > 1 && a[0] == '-';
}

bool asciiLower(char c) {
    return c >= 'a' && c <= 'z';
}

bool schemeCharacter(char c) {
    return asciiLower(c) || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

} // namespace

bool CommandLine::HasURLScheme(std::string_view arg) {
    const std::size_t colon = arg.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    const std::string_view scheme = arg.substr(0, colon);
    const char first = scheme[0];
    if (!asciiLower(first) && !(first >= 'A' && first <= 'Z'))
        return false;
    for (char c : scheme)
        if (!schemeCharacter(c))
            return false;
    if (arg.substr(colon + 1).starts_with("//"))
        return true;
    // Without "//" only the listed schemes count, compared in lower case so that "HTTP:x" matches
    // too.
    std::string lower;
    for (char c : scheme)
        lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    static constexpr std::array<std::string_view, 4> kSchemes = {"http", "https", "ftp", "file"};
    for (std::string_view s : kSchemes)
        if (lower == s)
            return true;
    return false;
}

std::vector<std::string> CommandLine::WithoutQtOptions(const std::vector<std::string>& args) {
    // QGuiApplication and QApplication take these in either "-name" or
    // "--name" form; those with a value take the next argument, or "=value".
    static constexpr std::array<std::string_view, 16> kWithValue = {"platform",
                                                                    "platformpluginpath",
                                                                    "platformtheme",
                                                                    "plugin",
                                                                    "qwindowgeometry",
                                                                    "qwindowicon",
                                                                    "qwindowtitle",
                                                                    "session",
                                                                    "display",
                                                                    "geometry",
                                                                    "name",
                                                                    "title",
                                                                    "visual",
                                                                    "style",
                                                                    "stylesheet",
                                                                    "qmljsdebugger"};
    static constexpr std::array<std::string_view, 5> kFlags = {"reverse", "widgetcount", "nograb",
                                                               "dograb", "sync"};
    std::vector<std::string> out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view a = args[i];
        if (!isVerb(args[i]) && isOption(args[i])) {
            a.remove_prefix(a.starts_with("--") ? 2 : 1);
            // With no "=", eq is npos and substr keeps the whole name. "--style=fusion" gives
            // "style" and uses one argument; "-style fusion" also skips the next one.
            const std::size_t eq = a.find('=');
            const std::string_view name = a.substr(0, eq);
            bool known = false;
            for (std::string_view o : kWithValue)
                if (name == o) {
                    known = true;
                    if (eq == std::string_view::npos)
                        ++i;
                }
            // Flags take no value, so "-reverse=1" is not recognised and stays in the list.
            for (std::string_view o : kFlags)
                known = known || (name == o && eq == std::string_view::npos);
            // Must come before the push_back: i may already stand on the option's value, or past
            // the end when the value is absent.
            if (known)
                continue;
        }
        out.push_back(args[i]);
    }
    return out;
}

CommandLine::Result CommandLine::Parse(const std::vector<std::string>& args,
                                       const std::string& currentFolder) {
    Result r;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (isVerb(a)) {
            const std::string verb = a.substr(2);
            // The URLs of one window option go to one new window as one text,
            // a line each, as a drop of several lines does, however many
            // they are: a window per URL, or per part of the text, would give
            // each its own slots and the server more connections than the
            // slot setting.
            const bool oneText = verb == "uamw" || verb == "uasw";
            std::size_t taken = 0;
            // Moves the outer loop's index as well, leaving it on the last URL taken. "--uamw a b
            // --extu c d" gives one uamw message "a\rb", then extu messages "c" and "d".
            while (i + 1 < args.size() && !isOption(args[i + 1])) {
                const std::string& url = args[++i];
                // The taken check keeps the first URL from being joined to the message of an
                // earlier option.
                if (oneText && taken > 0)
                    r.messages.back().argument += "\r" + url;
                else
                    r.messages.push_back({verb, url});
                ++taken;
            }
            if (taken == 0) {
                r.error = a + " needs a URL";
                return r;
            }
        } else if (isOption(a)) {
            r.error = "unknown option " + a;
            return r;
        } else if (HasURLScheme(a)) {
            r.error = "a URL needs --uamw, --uasw or --extu before it: " + a;
            return r;
        } else if (!a.empty()) {
            // The path is normalised as text only, so the file need not exist and symbolic links
            // are not resolved: "../a.txt" in "/home/u" becomes "/home/a.txt".
            std::filesystem::path p(a);
            if (p.is_relative())
                p = std::filesystem::path(currentFolder) / p;
            r.messages.push_back({"odoc", p.lexically_normal().string()});
        }
    }
    return r;
}

const char* CommandLine::Usage() {
    return "usage: brackenmoore [FILE]... [--uamw URL... | --uasw URL... | --extu URL...]...";
}

} // namespace app
