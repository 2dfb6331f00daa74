#include "intake/URLGenerator.h"

#include "base/myglobal.h"
#include "extract/Renban.h"

namespace URLGenerator {

std::string Pattern(const std::string& prefix, const std::string& first, const std::string& last,
                    const std::string& suffix) {
    if (first.empty() && last.empty())
        return prefix + suffix;
    return prefix + "[" + first + "-" + last + "]" + suffix;
}

bool CanGenerate(const std::string& pattern) {
    return pattern.find('[') != std::string::npos && pattern.find(']') != std::string::npos;
}

std::vector<std::string> Generate(const std::string& pattern, bool fill) {
    std::vector<std::string> urls;
    // Only the entries count: the returned text is the pattern itself when
    // nothing expanded, which is no URL of the run.
    myglobal::MG_MakeRenbanList(pattern, urls, fill ? 1 : 2);
    return urls;
}

std::string TextOf(const std::vector<std::string>& urls) {
    std::string text;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        if (i > 0)
            text += myglobal::CL;
        text += urls[i];
    }
    return text;
}

} // namespace URLGenerator
