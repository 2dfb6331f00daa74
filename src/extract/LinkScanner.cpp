#include "extract/LinkScanner.h"

#include "common/HtmlTags.h"
#include "extract/ExtractRun.h"
#include "extract/MarkupNormaliser.h"
#include "extract/URLPath.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"

#include <optional>
#include <vector>

namespace URLALL {

namespace {

constexpr std::string_view kBreak = "<br>";

char foldLetter(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// The first occurrence of word (lower case) in s, ASCII case ignored.
std::size_t findCaseBlind(std::string_view s, std::string_view word) {
    if (word.empty() || s.size() < word.size())
        return std::string_view::npos;
    for (std::size_t i = 0; i + word.size() <= s.size(); ++i) {
        std::size_t k = 0;
        while (k < word.size() && foldLetter(s[i + k]) == word[k])
            ++k;
        if (k == word.size())
            return i;
    }
    return std::string_view::npos;
}

// The attribute a link is read from: the marker itself, or else one named
// "...-" and the marker, as pages that load their images late write it
// (data-src, data-lazy-src), which the user gathering a page's files wants
// as much as the src it holds in place.
const HtmlTags::Attribute* markedAttribute(const HtmlTags::Tag& tag, std::string_view marker) {
    if (const HtmlTags::Attribute* a = tag.Find(marker))
        return a;
    for (const HtmlTags::Attribute& a : tag.attributes)
        if (a.name.size() > marker.size() + 1 && a.name.ends_with(marker) &&
            a.name[a.name.size() - marker.size() - 1] == '-')
            return &a;
    return nullptr;
}

} // namespace

LinkScanner::LinkScanner(const std::string& source, std::string charset)
    : source_(source), charset_(std::move(charset)),
      text_(MP_RegEX_SingleQ(MP_RegEX_BR(MP_RegEX_src(MP_RegEX_frame(MP_RegEX_href(source)))))) {}

bool LinkScanner::HasHref() const {
    return text_.find("href") != std::string::npos;
}
bool LinkScanner::HasFrame() const {
    return text_.find("frame") != std::string::npos;
}
bool LinkScanner::HasSrc() const {
    return text_.find("src") != std::string::npos;
}

std::string LinkScanner::BaseURL(const std::string& pageURL) const {
    const std::optional<std::string> value = HtmlTags::BaseHref(source_);
    // An empty or unusable base leaves the page URL as the base; a relative
    // one is taken relative to the page, as browsers do, its query in the
    // page's encoding as its links' are.
    if (!value || value->empty())
        return pageURL;
    std::string base = MP_URLPath(pageURL, *value, charset_);
    if (base.find("://") == std::string::npos)
        return pageURL;
    return base;
}

bool LinkScanner::ScanAttributes(std::string_view marker, ExtractRun& run, const Sink& sink,
                                 bool showProgress) {
    const std::string_view t = text_;
    // The segments between "<br>" tags are the steps of the progress.
    std::vector<std::size_t> breaks;
    for (std::size_t at = t.find(kBreak); at != std::string_view::npos;
         at = t.find(kBreak, at + kBreak.size()))
        breaks.push_back(at);
    const std::int64_t count = static_cast<std::int64_t>(breaks.size()) + 1;
    if (showProgress)
        run.ProgressMaximum(count);

    // Enters every segment up to the one holding position at (all of them
    // for npos), each with its progress step and its look at the run; false
    // once the run has stopped.
    std::int64_t segment = 0;
    std::size_t passed = 0;
    const auto reach = [&](std::size_t at) {
        while (passed < breaks.size() && breaks[passed] < at)
            ++passed;
        const std::int64_t target =
            at == std::string_view::npos ? count : static_cast<std::int64_t>(passed) + 1;
        while (segment < target) {
            ++segment;
            if (showProgress)
                run.ProgressValue(segment);
            if (!run.Running())
                return false;
            rt::yieldToLoop();
        }
        return true;
    };

    HtmlTags tags(source_, HtmlTags::Reach::Everywhere);
    while (std::optional<HtmlTags::Tag> tag = tags.Next()) {
        if (!reach(tag->begin))
            return false;
        if (tag->endTag)
            continue;
        const HtmlTags::Attribute* a = markedAttribute(*tag, marker);
        // A frame is a page the page is made of, followed as its links are.
        if (!a && marker == "href" && (tag->name == "frame" || tag->name == "iframe"))
            a = markedAttribute(*tag, "src");
        if (!a || !a->hasValue)
            continue;
        const std::string value = tags.URL(*a);
        // A quoted script call is no link; an unquoted word stays a value
        // (the sort drops it as a link of another scheme).
        if (a->quote && findCaseBlind(value, "javascript:") != std::string_view::npos)
            continue;
        sink(value);
        rt::yieldToLoop();
    }
    return reach(std::string_view::npos);
}

void LinkScanner::ScanFrames(ExtractRun& run, const Sink& sink) {
    HtmlTags tags(source_, HtmlTags::Reach::Everywhere);
    while (run.Running()) {
        const std::optional<HtmlTags::Tag> tag = tags.Next();
        if (!tag)
            return;
        if (tag->endTag)
            continue;
        if (const HtmlTags::Attribute* a = tag->Find("src"); a && a->hasValue)
            sink(tags.URL(*a));
        rt::yieldToLoop();
    }
}

} // namespace URLALL
