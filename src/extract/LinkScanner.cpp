#include "extract/LinkScanner.h"

#include "extract/ExtractRun.h"
#include "extract/MarkupNormaliser.h"
#include "extract/URLPath.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"

namespace URLALL {

namespace {

constexpr std::string_view kBreak = "<br>";

bool isQuote(char c) {
    return c == '"' || c == '\'';
}

// Bytes the frame scan passes over before a value, and bytes that end one.
// Both quote kinds stand as the double quote in the rewritten text.
bool isSeparator(unsigned char c) {
    return c == ' ' || c == 13 || c == 10 || c == 9 || c == 11 || c == 23 || c == '"' || c == '<' ||
           c == '>' || c == '(' || c == ')' || c >= 128;
}
bool isSkipByte(unsigned char c) {
    return c == '=' || isSeparator(c);
}

char foldASCII(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// The first occurrence of word (lower case) in s, ASCII case ignored.
std::size_t findCaseBlind(std::string_view s, std::string_view word) {
    if (word.empty() || s.size() < word.size())
        return std::string_view::npos;
    for (std::size_t i = 0; i + word.size() <= s.size(); ++i) {
        std::size_t k = 0;
        while (k < word.size() && foldASCII(s[i + k]) == word[k])
            ++k;
        if (k == word.size())
            return i;
    }
    return std::string_view::npos;
}

// The first occurrence of c in text within [from, to), or npos.
std::size_t findIn(std::string_view text, char c, std::size_t from, std::size_t to) {
    const std::size_t at = text.substr(from, to - from).find(c);
    return at == std::string_view::npos ? at : from + at;
}

} // namespace

LinkScanner::LinkScanner(const std::string& source)
    : source_(source),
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
    const std::string_view t = text_;
    const std::size_t head = t.find("<head>");
    if (head == std::string_view::npos)
        return pageURL;
    const std::size_t headStart = head + 6;
    std::size_t headEnd = t.find("</head>", headStart);
    if (headEnd == std::string_view::npos)
        headEnd = t.size();
    const std::size_t tag = t.substr(0, headEnd).find("<base href", headStart);
    if (tag == std::string_view::npos)
        return pageURL;

    std::string value;
    const std::size_t eq = findIn(t, '=', tag + 10, headEnd);
    if (eq != std::string_view::npos) {
        // The value runs at most to the next "=" (a base URL holding one is
        // cut there).
        std::size_t regionEnd = findIn(t, '=', eq + 1, headEnd);
        if (regionEnd == std::string_view::npos)
            regionEnd = headEnd;
        const std::size_t quote = findIn(t, '"', eq + 1, regionEnd);
        if (quote != std::string_view::npos) {
            std::size_t close = findIn(source_, source_[quote], quote + 1, regionEnd);
            if (close == std::string_view::npos)
                close = regionEnd;
            value = rt::Trim(std::string_view(source_).substr(quote + 1, close - quote - 1));
        } else {
            std::size_t s = eq + 1;
            while (s < regionEnd && t[s] == ' ')
                ++s;
            std::size_t e = s;
            while (e < regionEnd && t[e] != ' ' && t[e] != '>')
                ++e;
            value = rt::Trim(std::string_view(source_).substr(s, e - s));
        }
    }
    // An empty or unusable base leaves the page URL as the base; a relative
    // one is taken relative to the page, as browsers do.
    if (value.empty())
        return pageURL;
    std::string base = MP_URLPath(pageURL, value);
    if (base.find("://") == std::string::npos)
        return pageURL;
    return base;
}

bool LinkScanner::ScanAttributes(std::string_view marker, bool targetRule, ExtractRun& run,
                                 const Sink& sink, bool showProgress) {
    const std::string_view t = text_;
    const std::string_view src = source_;

    std::int64_t count = 1;
    for (std::size_t at = t.find(kBreak); at != std::string_view::npos;
         at = t.find(kBreak, at + kBreak.size()))
        ++count;
    if (showProgress)
        run.ProgressMaximum(count);

    // The quoted value starting at quote, up to the next quote of the same
    // kind in the page as received, or to end.
    const auto quoted = [&](std::size_t quote, std::size_t end) {
        std::size_t close = findIn(src, src[quote], quote + 1, end);
        if (close == std::string_view::npos)
            close = end;
        return std::pair{quote + 1, close};
    };
    // The first space-separated word of [s, e) longer than one byte.
    const auto firstWord = [&](std::size_t s,
                               std::size_t e) -> std::pair<std::size_t, std::size_t> {
        while (s < e) {
            std::size_t we = findIn(t, ' ', s, e);
            if (we == std::string_view::npos)
                we = e;
            if (we - s > 1)
                return {s, we};
            s = we + 1;
            rt::yieldToLoop();
        }
        return {std::string_view::npos, std::string_view::npos};
    };

    std::size_t segStart = 0;
    std::size_t nextMarker = t.find(marker);
    for (std::int64_t i = 1; i <= count; ++i) {
        if (showProgress)
            run.ProgressValue(i);
        if (!run.Running())
            return false;
        std::size_t segEnd = t.find(kBreak, segStart);
        if (segEnd == std::string_view::npos)
            segEnd = t.size();

        while (nextMarker != std::string_view::npos && nextMarker < segEnd) {
            const std::size_t fieldStart = nextMarker + marker.size();
            nextMarker = t.find(marker, fieldStart);
            const std::size_t fieldEnd =
                (nextMarker == std::string_view::npos || nextMarker > segEnd) ? segEnd : nextMarker;
            std::size_t s = fieldStart;
            std::size_t e = findIn(t, '>', s, fieldEnd);
            if (e == std::string_view::npos)
                e = fieldEnd;
            if (s < e && (t[s] == '=' || t[s] == ' '))
                ++s;

            std::pair<std::size_t, std::size_t> value{std::string_view::npos, 0};
            std::size_t quote = findIn(t, '"', s, e);
            const bool hadQuote = quote != std::string_view::npos;
            bool cutAtTarget = false;
            if (hadQuote && targetRule) {
                const std::size_t target = findCaseBlind(t.substr(s, e - s), "target");
                if (target != std::string_view::npos) {
                    e = s + target;
                    quote = findIn(t, '"', s, e);
                    cutAtTarget = true;
                }
            }
            if (quote != std::string_view::npos) {
                // A quoted value runs to its closing quote also past a marker
                // word inside it ("/src/main.js", "/HREF/"), though never past
                // the ">" that ends the tag; the markers it holds are passed.
                std::size_t end = e;
                if (!cutAtTarget && e == fieldEnd) {
                    end = findIn(t, '>', quote + 1, segEnd);
                    if (end == std::string_view::npos)
                        end = segEnd;
                }
                value = quoted(quote, end);
                if (value.second > fieldEnd && nextMarker != std::string_view::npos)
                    nextMarker = t.find(marker, value.second);
            } else {
                value = firstWord(s, e);
            }

            // A quoted script call is no link; an unquoted word stays a value
            // (the sort drops it as a link of another scheme).
            if (value.first != std::string_view::npos &&
                !(hadQuote &&
                  t.substr(value.first, value.second - value.first).find("javascript:") !=
                      std::string_view::npos))
                sink(rt::Trim(src.substr(value.first, value.second - value.first)));
            rt::yieldToLoop();
        }
        segStart = segEnd + kBreak.size();
        rt::yieldToLoop();
    }
    return true;
}

void LinkScanner::ScanFrames(ExtractRun& run, const Sink& sink) {
    const std::string_view t = text_;
    const std::size_t n = t.size();
    std::size_t from = 0;
    while (run.Running()) {
        const std::size_t at = t.find("src", from);
        if (at == std::string_view::npos)
            return;
        std::size_t vs = at + 3;
        while (vs < n && isSkipByte(static_cast<unsigned char>(t[vs]))) {
            ++vs;
            rt::yieldToLoop();
        }
        if (vs >= n)
            return;
        // Inside quotes of one kind the other kind is part of the value, so
        // a path with an apostrophe keeps it.
        const char opened = (vs > at + 3 && isQuote(source_[vs - 1])) ? source_[vs - 1] : 0;
        std::size_t ve = vs;
        while (ve < n) {
            const unsigned char c = static_cast<unsigned char>(t[ve]);
            if (c == ',')
                break;
            if (isSeparator(c) && !(opened && isQuote(source_[ve]) && source_[ve] != opened))
                break;
            ++ve;
            rt::yieldToLoop();
        }
        sink(rt::Trim(std::string_view(source_).substr(vs, ve - vs)));
        from = vs;
        rt::yieldToLoop();
    }
}

} // namespace URLALL
