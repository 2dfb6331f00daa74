/*
 * Turns a proxy choice into the host and port a request connects to. A fixed choice goes straight
 * to targetOf; the random one first goes through draw, which reads the list and picks a line with
 * MG_Randomiser. The overloads differ in where the settings folder comes from and where a failure
 * is reported. The installed random source is the one state kept between calls.
 */
#include "common/RandomProxy.h"

#include "common/LogModule.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"

#include <QtCore/QRandomGenerator>

#include <cmath>
#include <utility>
#include <vector>

namespace myglobal {

namespace {

constexpr const char* kProxyListName = "ProxyList";

double systemRandom() {
    return QRandomGenerator::global()->generateDouble();
}

RandomSource& randomSource() {
    static RandomSource source = systemRandom;
    return source;
}

constexpr std::string_view kSharedFailure = "Error<MP_RandomProxyG>";

// `entry`: what `sel` leads to (the drawn line for "ランダム").
ProxyTarget targetOf(const std::string& sel, const std::string& entry) {
    // The choice is tested, not the entry: an empty choice means a direct connection, while a
    // random choice that drew nothing goes on and ends as missing.
    if (sel.empty())
        return {};
    ProxyTarget target;
    target.host = rt::NthFieldB(entry, ":", 1);
    const double port = rt::Val(rt::NthFieldB(entry, ":", 2));
    const bool usable = port >= 1 && port <= 65535;
    // A port without a host is a half-given proxy, which the engines refuse
    // (error 10): taking it for "no proxy" would skip the user's proxy and
    // connect directly.
    if (target.host.empty())
        return usable ? ProxyTarget{"", static_cast<int>(port)} : ProxyTarget::MissingOne();
    // "host:8080" keeps 8080; "host" and "host:0" get 80.
    target.port = usable ? static_cast<int>(port) : 80;
    return target;
}

} // namespace

RandomSource SetRandomSource(RandomSource source) {
    if (!source)
        source = systemRandom;
    // An empty function was replaced above, so the stored source can be called without a check.
    return std::exchange(randomSource(), std::move(source));
}

double MG_Randomiser(int n) {
    if (n <= 0)
        return n;
    // For n = 25 the scale is 100: u = 0.137 gives 14, which is returned, and u = 0.5 gives 50,
    // which is drawn again.
    int scale = 10;
    while (scale < n && scale < 100000)
        scale *= 10;
    // The scale stops at 100000, so a larger n could not be reached by scaling.
    if (n > scale)
        return 0;
    for (;;) {
        const double u = randomSource()();
        rt::yieldToLoop();
        // NaN fails this test too. The loop has no limit on draws, so an installed source must
        // sooner or later give a value that is accepted.
        if (!(u >= 0.0 && u < 1.0))
            continue;
        const double r = std::round(u * scale);
        if (r <= n)
            return r;
    }
}

std::string MG_RandomProxy(const std::string& sel) {
    // Tested before Resolve, so a fixed proxy does not touch the settings folder.
    if (sel != kRandomProxyChoice)
        return sel;
    return MG_RandomProxy(sel, SettingsFolder::Resolve());
}

std::string MG_RandomProxy(const std::string& sel, const SettingsFolder::Resolution& folder) {
    return MG_RandomProxy(sel, folder, kSharedFailure);
}

std::string MG_RandomProxy(const std::string& sel, std::string_view failureLine) {
    if (sel != kRandomProxyChoice)
        return sel;
    return MG_RandomProxy(sel, SettingsFolder::Resolve(), failureLine);
}

namespace {

void logLine(const std::string& line) {
    LogModule::MG_ErrorLogPrint(line);
}

std::string draw(const std::string& sel, const SettingsFolder::Resolution& folder,
                 std::string_view failureLine, const ProxyListFailure& failed) {
    if (sel != kRandomProxyChoice)
        return sel;
    if (!folder.Folder.Directory()) {
        failed(std::string(failureLine));
        return {};
    }
    const rt::FolderItem file = folder.Folder.Child(kProxyListName);
    // A missing list is not reported, unlike a missing folder or a list that does not open.
    if (!file.Exists())
        return {};
    const std::unique_ptr<rt::TextInputStream> in = file.OpenAsTextFile();
    if (!in) {
        failed(std::string(failureLine));
        return {};
    }
    std::vector<std::string> lines;
    while (!in->EndOfFile()) {
        std::string line = in->ReadLine();
        if (!line.empty())
            lines.push_back(std::move(line));
        rt::yieldToLoop();
    }
    if (lines.empty())
        return {};
    // The bound is inclusive, hence size - 1. A single line gives n = 0 and is taken without a
    // draw; with more than 100001 lines MG_Randomiser gives 0, the first line.
    const auto k = static_cast<std::size_t>(MG_Randomiser(static_cast<int>(lines.size() - 1)));
    return lines[k < lines.size() ? k : 0];
}

} // namespace

std::string MG_RandomProxy(const std::string& sel, const SettingsFolder::Resolution& folder,
                           std::string_view failureLine) {
    return draw(sel, folder, failureLine, logLine);
}

ProxyTarget ResolveProxy(const std::string& sel) {
    return ResolveProxy(sel, logLine);
}

ProxyTarget ResolveProxy(const std::string& sel, const SettingsFolder::Resolution& folder) {
    return ResolveProxy(sel, folder, logLine);
}

ProxyTarget ResolveProxy(const std::string& sel, const ProxyListFailure& failed) {
    if (sel != kRandomProxyChoice)
        return targetOf(sel, sel);
    return ResolveProxy(sel, SettingsFolder::Resolve(), failed);
}

ProxyTarget ResolveProxy(const std::string& sel, const SettingsFolder::Resolution& folder,
                         const ProxyListFailure& failed) {
    // The original choice goes along with the drawn line, because targetOf needs it to tell a
    // failed draw from a direct connection.
    return targetOf(sel, draw(sel, folder, kSharedFailure, failed));
}

ProxyTarget ResolveProxy(const std::string& sel, std::string_view failureLine) {
    return targetOf(sel, MG_RandomProxy(sel, failureLine));
}

} // namespace myglobal
