#include "app/CommandLine.h"

#include <filesystem>

namespace app {

CommandLine::Result CommandLine::Parse(const std::vector<std::string>& args,
                                       const std::string& currentFolder) {
    Result r;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--uamw" || a == "--uasw" || a == "--extu") {
            if (i + 1 >= args.size()) {
                r.error = a + " needs a URL";
                return r;
            }
            r.messages.push_back({a.substr(2), args[++i]});
        } else if (!a.empty() && a[0] == '-') {
            r.error = "unknown option " + a;
            return r;
        } else if (!a.empty()) {
            std::filesystem::path p(a);
            if (p.is_relative())
                p = std::filesystem::path(currentFolder) / p;
            r.messages.push_back({"odoc", p.lexically_normal().string()});
        }
    }
    return r;
}

const char* CommandLine::Usage() {
    return "usage: brackenmoore [--uamw URL | --uasw URL | --extu URL | FILE]...";
}

} // namespace app
