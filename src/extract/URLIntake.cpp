#include "extract/URLIntake.h"

#include "base/myglobal.h"
#include "common/TextCharset.h"
#include "extract/Renban.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"

namespace URLIntake {

std::string ToProgramLineBreaks(const std::string& text) {
    return rt::ReplaceAllB(rt::ReplaceAllB(text, "\r\n", "\r"), "\n", "\r");
}

namespace {

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80"; // U+3000

} // namespace

std::string TypedURL(std::string_view text) {
    std::string line(text);
    // NUL bytes go before the trim, so that none can hide a blank at an end
    // of the line from it.
    std::erase(line, '\0');
    line = rt::Trim(line);
    // Japanese text puts an ideographic space where English puts a blank:
    // in front of a URL it is trimmed, after one it ends the URL, and what
    // follows is the writer's own text.
    while (line.starts_with(kIdeographicSpace))
        line = rt::Trim(std::string_view(line).substr(kIdeographicSpace.size()));
    const std::size_t end = line.find(kIdeographicSpace);
    if (end != std::string::npos)
        line = rt::Trim(std::string_view(line).substr(0, end));
    return line;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (const std::string& raw : rt::SplitFieldsB(ToProgramLineBreaks(text), myglobal::CL))
        lines.push_back(TypedURL(myglobal::MG_textconUni(raw)));
    return lines;
}

std::string SchemeRule(const std::string& url) {
    if (rt::StartsWithCI(url, "http:"))
        return url;
    if (rt::StartsWithCI(url, "ttp:"))
        return "h" + url;
    if (rt::StartsWithCI(url, "ftp:") || rt::StartsWithCI(url, "https:"))
        return url;
    return {};
}

std::vector<std::string> ExpandLine(const std::string& line, std::vector<std::string> list,
                                    bool dropFolderURL) {
    std::vector<std::string> urls;
    const std::string result = myglobal::MG_MakeRenbanList(line, list, 0);
    if (result.empty()) {
        for (const std::string& entry : list) {
            const std::string url = SchemeRule(entry);
            if (!url.empty())
                urls.push_back(url);
        }
    } else if (!dropFolderURL || result.back() != '/') {
        const std::string url = SchemeRule(result);
        if (!url.empty())
            urls.push_back(url);
    }
    return urls;
}

bool TranslateLine(const std::string& line, std::string& referer, const Translate& translate,
                   const Add& add) {
    const std::string url = SchemeRule(line);
    if (url.empty())
        return false;
    std::string fileName;
    const std::string out = translate(url, fileName, referer);
    const std::vector<std::string> parts = rt::SplitFieldsB(out, "\r");
    if (parts.size() <= 1)
        return add(out, referer, fileName);
    const std::vector<std::string> names = rt::SplitFieldsB(fileName, "\r");
    bool added = false;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        added |= add(parts[k], referer, k < names.size() ? names[k] : "");
        rt::yieldToLoop();
    }
    return added;
}

void ItemStep() {
    if (ItemQueued)
        ItemQueued();
    rt::yieldToLoop();
}

} // namespace URLIntake
