#include "intake/ScrapPadIntake.h"

#include "extract/Renban.h"
#include "extract/URLIntake.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"

namespace ScrapPad {

std::string SchemeRule(const std::string& candidate) {
    // The download windows' rule takes "https:" too; the scrap pad does not.
    if (rt::StartsWithCI(candidate, "https:"))
        return {};
    return URLIntake::SchemeRule(candidate);
}

std::vector<std::string> LineURLs(const std::string& line) {
    std::vector<std::string> urls;
    if (line.empty())
        return urls;
    std::vector<std::string> list;
    const std::string result = myglobal::MG_MakeRenbanList(line, list, 0);
    if (result.empty()) {
        for (const std::string& entry : list) {
            if (entry.empty())
                continue;
            std::string url = SchemeRule(entry);
            if (!url.empty())
                urls.push_back(std::move(url));
        }
    } else if (result.back() != '/') {
        std::string url = SchemeRule(result);
        if (!url.empty())
            urls.push_back(std::move(url));
    }
    return urls;
}

void ReadList(const std::string& text, const std::function<void(const std::string&)>& add) {
    // Lines() accepts CR, LF and CR LF: text pasted or dropped on Linux ends
    // its lines in LF, and cutting at CR alone would make one row of it.
    for (const std::string& line : URLIntake::Lines(text)) {
        for (const std::string& url : LineURLs(line)) {
            add(url);
            rt::yieldToLoop();
        }
        rt::yieldToLoop();
    }
}

} // namespace ScrapPad
