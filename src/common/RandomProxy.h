#pragma once
#include "settings/SettingsFolder.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace myglobal {

// The proxy choice that stands for a proxy drawn from "ProxyList" for each
// request; compared byte for byte.
inline const std::string kRandomProxyChoice = "ランダム";

// Where a proxy list that cannot be read is reported, given the message
// ("Error<MP_RandomProxyG>"). A request the user has just asked for (a URL
// check, a cookie or form fetch, a link import) shows it in a message box;
// requests made on their own by a running queue, crawl or page-source step
// write it to the error log instead: they come one after another, each would
// raise its box again, and a modal box holds the thread that raised it, and
// with it every transfer that thread runs, until the user answers.
using ProxyListFailure = std::function<void(const std::string& message)>;

// Returns sel unchanged unless it is exactly "ランダム"; then one non-empty
// line of the file "ProxyList" of the settings folder, drawn with
// MG_Randomiser, or "" when the file is missing or holds no such line. The
// file is read at every call, so an edit of the list takes effect at the next
// request. A file that cannot be read gives "" and the error-log line
// "Error<MP_RandomProxyG>".
std::string MG_RandomProxy(const std::string& sel);
// The same with the settings folder given (tests, tools).
std::string MG_RandomProxy(const std::string& sel, const SettingsFolder::Resolution& folder);
// The same with the caller's own error-log line for a list that cannot be
// read (the multi-download window's is "Error<MP_RandomProxyM>").
std::string MG_RandomProxy(const std::string& sel, std::string_view failureLine);
std::string MG_RandomProxy(const std::string& sel, const SettingsFolder::Resolution& folder,
                           std::string_view failureLine);

// For 1 <= n <= 100000 a whole number from 0 to n: u from the random source
// scaled by the next power of ten from 10 up that is at least n, rounded, and
// drawn again while it exceeds n; so 0 (and n when it is that power) has half
// the chance of each other value. n itself for n <= 0, 0 for n > 100000.
// Yields after each draw.
double MG_Randomiser(int n);

// Where a request goes for a proxy choice: host and port of the entry that
// MG_RandomProxy gives for it, split at its first ":", the port being the
// whole number at the start of the text after that ":". A host without a
// usable port (none, 0, or outside 1 to 65535) gets port 80. The empty choice
// means a direct connection (host "", port 0). A usable port without a host
// stays so (host "", that port), and the engines refuse it with error 10.
// A choice that is not empty yet leads to no proxy ("ランダム" with no line to
// draw, a list that cannot be read, a text with neither host nor port) is
// missing: host "", port kMissingPort, which the engines refuse with error 10
// as well, since the user asked for a proxy and a direct connection would go
// around it. For "ランダム" the port is that of the drawn line, never that of
// the choice text itself. Every client that takes a proxy resolves it here.
struct ProxyTarget {
    static constexpr int kMissingPort = -1;
    std::string host;
    int port = 0;
    bool Missing() const { return host.empty() && port == kMissingPort; }
    static ProxyTarget MissingOne() { return {"", kMissingPort}; }
};
ProxyTarget ResolveProxy(const std::string& sel);
ProxyTarget ResolveProxy(const std::string& sel, const SettingsFolder::Resolution& folder);
// The same with a list that cannot be read reported to `failed` alone.
ProxyTarget ResolveProxy(const std::string& sel, const ProxyListFailure& failed);
ProxyTarget ResolveProxy(const std::string& sel, const SettingsFolder::Resolution& folder,
                         const ProxyListFailure& failed);
// The same with the caller's own error-log line for a list that cannot be
// read (see MG_RandomProxy).
ProxyTarget ResolveProxy(const std::string& sel, std::string_view failureLine);

// The proxy of a request whose settings hold a switch and a choice (the
// preferences' ProxyCheck and Proxy, a window's own pair): a direct
// connection while the switch is off; else the choice resolved as above, an
// empty choice being missing too, since the switch asks for a proxy. Every
// sender that takes a switched proxy asks here.
// `where` are ResolveProxy's arguments after the choice.
template <typename... Where>
ProxyTarget SwitchedProxy(bool on, const std::string& sel, const Where&... where) {
    if (!on)
        return {};
    if (sel.empty())
        return ProxyTarget::MissingOne();
    return ResolveProxy(sel, where...);
}

// A switch and a choice of proxy: the preferences' ProxyCheck and Proxy, or
// a download window's own pair.
struct ProxySetting {
    bool on = false;
    std::string choice;
};

// Where the requests of a queued item go: its own proxy text when it holds
// one (an empty one being a direct connection), else its window's setting
// as SwitchedProxy takes it. The downloads of both windows and the item
// settings sheet's tools ask here, so that a tool of the sheet reaches what
// the items' downloads reach once the sheet is set.
// `where` are ResolveProxy's arguments after the choice.
template <typename... Where>
ProxyTarget ItemProxy(const std::optional<std::string>& own, const ProxySetting& window,
                      const Where&... where) {
    if (own)
        return ResolveProxy(*own, where...);
    return SwitchedProxy(window.on, window.choice, where...);
}

// The source of u, uniform in [0, 1). The default draws from the system's
// random generator; tests install their own. Installing an empty function
// puts the default back. Returns the source that was installed before.
using RandomSource = std::function<double()>;
RandomSource SetRandomSource(RandomSource source);

} // namespace myglobal
