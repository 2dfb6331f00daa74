#include "scripts/HTMLTAGmodule.h"

#include "runtime/Text.h"

namespace HTMLTAGmodule {

namespace {

// Position of `find` in s at or after `from`, ASCII letter case ignored.
std::size_t findCI(std::string_view s, std::string_view find, std::size_t from) {
    if (find.size() > s.size())
        return std::string_view::npos;
    for (std::size_t i = from; i + find.size() <= s.size(); ++i)
        if (rt::EqualsCI(s.substr(i, find.size()), find))
            return i;
    return std::string_view::npos;
}

// Deletes every stretch from `open` to the nearest `close` after it and,
// when `closeTail` is set, on to the nearest ">" after that. The search for
// the next `open` goes on after a deleted stretch; a start without its end
// ends the deletions, since no later start could find an end either.
std::string deleteSpans(std::string_view s, std::string_view open, std::string_view close,
                        bool closeTail) {
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    for (;;) {
        const std::size_t start = findCI(s, open, pos);
        if (start == std::string_view::npos)
            break;
        std::size_t end = findCI(s, close, start + open.size());
        if (end != std::string_view::npos) {
            end += close.size();
            if (closeTail) {
                const std::size_t gt = s.find('>', end);
                end = gt == std::string_view::npos ? gt : gt + 1;
            }
        }
        if (end == std::string_view::npos)
            break;
        out.append(s, pos, start - pos);
        pos = end;
    }
    out.append(s, pos, std::string_view::npos);
    return out;
}

} // namespace

std::string MG_HTMLtoTEXT2(std::string_view html) {
    std::string s;
    s.reserve(html.size());
    for (const char c : html)
        if (c != '\n' && c != '\r' && c != '\t')
            s += c;
    s = deleteSpans(s, "<head", "</head", true);
    s = deleteSpans(s, "<script", "</script", true);
    s = deleteSpans(s, "<!--", "-->", false);
    s = deleteSpans(s, "<", ">", false);
    s = rt::ReplaceAllB(s, " ", "");
    return rt::ReplaceAllB(s, "\xE3\x80\x80", "");
}

} // namespace HTMLTAGmodule
