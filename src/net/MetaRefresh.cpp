#include "net/MetaRefresh.h"

#include "common/HtmlTags.h"
#include "common/TextCharset.h"
#include "net/RedirectResolver.h"
#include "runtime/Text.h"

namespace {

bool isContentBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isContentDigit(char c) {
    return c >= '0' && c <= '9';
}

// The target of a refresh content ("5; url=next.html"), nullopt when the
// content is no refresh.
std::optional<std::string> contentTarget(std::string_view c) {
    std::size_t p = 0;
    const std::size_t n = c.size();
    while (p < n && isContentBlank(c[p]))
        ++p;
    const std::size_t digits = p;
    while (p < n && isContentDigit(c[p]))
        ++p;
    if (p == digits && !(p < n && c[p] == '.'))
        return std::nullopt;
    while (p < n && (isContentDigit(c[p]) || c[p] == '.'))
        ++p;
    if (p < n) {
        if (c[p] != ';' && c[p] != ',' && !isContentBlank(c[p]))
            return std::nullopt;
        while (p < n && isContentBlank(c[p]))
            ++p;
        if (p < n && (c[p] == ';' || c[p] == ','))
            ++p;
        while (p < n && isContentBlank(c[p]))
            ++p;
    }
    if (p >= n)
        return std::string();
    // "url=" in any letter case is passed over; anything else is the target.
    std::string_view url = c.substr(p);
    std::size_t q = p;
    if (n - q >= 3 && rt::EqualsCI(c.substr(q, 3), "url")) {
        q += 3;
        while (q < n && isContentBlank(c[q]))
            ++q;
        if (q < n && c[q] == '=') {
            ++q;
            while (q < n && isContentBlank(c[q]))
                ++q;
            url = c.substr(q);
        }
    }
    if (!url.empty() && (url.front() == '"' || url.front() == '\'')) {
        const char quote = url.front();
        url.remove_prefix(1);
        url = url.substr(0, url.find(quote));
    }
    return HtmlTags::URLText(url);
}

// The page's base address: the href of its first base element with one,
// taken against the page's own URL (its query in the page's encoding,
// charset); the page's URL without one.
std::string baseOf(std::string_view page, std::string_view pageURL, bool secure,
                   std::string_view charset) {
    const std::optional<std::string> href = HtmlTags::BaseHref(page);
    if (!href || href->empty())
        return std::string(pageURL);
    const std::string base = RedirectResolver::Resolve(*href, pageURL, secure, charset);
    return base.empty() ? std::string(pageURL) : base;
}

} // namespace

std::optional<std::string> MetaRefresh::Target(std::string_view page) {
    HtmlTags tags(page);
    while (const std::optional<HtmlTags::Tag> tag = tags.Next()) {
        if (tag->endTag || tag->name != "meta")
            continue;
        const HtmlTags::Attribute* equiv = tag->Find("http-equiv");
        const HtmlTags::Attribute* content = tag->Find("content");
        if (!equiv || !content || !rt::EqualsCI(rt::Trim(tags.Value(*equiv)), "refresh"))
            continue;
        if (std::optional<std::string> target = contentTarget(tags.Value(*content)))
            return target;
    }
    return std::nullopt;
}

std::string MetaRefresh::Resolved(std::string_view page, std::string_view pageURL, bool secure) {
    // The page's bytes are decoded before its references and its target are
    // read; the target's query goes in the page's encoding, as a browser
    // sends it.
    const myglobal::PageText text = myglobal::MG_PageText(page);
    const std::optional<std::string> target = Target(text.text);
    if (!target)
        return {};
    if (target->empty())
        return std::string(pageURL);
    return RedirectResolver::Resolve(*target, baseOf(text.text, pageURL, secure, text.charset),
                                     secure, text.charset);
}
