/*
 * Reads the tags of a page in order straight from its text, without building a tree. Next finds
 * each "<", passes over what is no tag, and has attributes collect names and value offsets; Raw,
 * Value and URL turn those offsets into text on demand. skipRawText and TakeRawText share the end
 * tag searches that endTagFrom remembers. BaseHref runs a reader of its own and tracks templates
 * and svg or math content to find the base that counts. Offsets and views refer to the page's
 * text, which must outlive them.
 */
#include "common/HtmlTags.h"

#include "common/HtmlEntities.h"
#include "runtime/Thread.h"

#include <algorithm>
#include <initializer_list>

namespace {

bool isTagBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isTagLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char tagLowerASCII(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string tagLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = tagLowerASCII(c);
    return out;
}

// The first "</name" (name in lower case, any case in text) at or after from.
std::size_t findTagEnd(std::string_view text, std::string_view name, std::size_t from) {
    for (std::size_t at = text.find("</", from); at != std::string_view::npos;
         at = text.find("</", at + 2)) {
        std::size_t k = 0;
        while (k < name.size() && at + 2 + k < text.size() &&
               tagLowerASCII(text[at + 2 + k]) == name[k])
            ++k;
        if (k == name.size())
            return at;
    }
    return std::string_view::npos;
}

} // namespace

std::size_t HtmlTags::endTagFrom(std::string_view name, std::size_t from) {
    auto kept = std::find_if(endTags_.begin(), endTags_.end(),
                             [&](const auto& e) { return e.first == name; });
    if (kept == endTags_.end())
        kept = endTags_.insert(endTags_.end(), {std::string(name), KeptSearch{}});
    KeptSearch& k = kept->second;
    // The last answer still holds for any start between the old start and the tag found. If a
    // search from 10 found 500, one from 200 gives 500 without scanning, while one from 501 scans
    // again. A kept npos answers every later start, so many unclosed elements of one name cost a
    // single scan to the end.
    if (k.asked && from >= k.from && (k.found == std::string_view::npos || from <= k.found))
        return k.found;
    k = {true, from, findTagEnd(s_, name, from)};
    return k.found;
}

// Names are stored in lower case, so wanted must be too. Of attributes with the same name the
// first in the tag wins, as in browsers.
const HtmlTags::Attribute* HtmlTags::Tag::Find(std::string_view wanted) const {
    for (const Attribute& a : attributes)
        if (a.name == wanted)
            return &a;
    return nullptr;
}

std::string_view HtmlTags::Raw(const Attribute& a) const {
    return s_.substr(a.valueBegin, a.valueEnd - a.valueBegin);
}

std::string HtmlTags::Value(const Attribute& a) const {
    return URIed::HtmlAttributeText(Raw(a));
}

std::string HtmlTags::URLText(std::string_view value) {
    std::size_t b = 0;
    std::size_t e = value.size();
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and be
    // trimmed as blanks. Inner spaces stay, while tabs and line breaks go wherever they stand.
    while (b < e && static_cast<unsigned char>(value[b]) <= 0x20)
        ++b;
    while (e > b && static_cast<unsigned char>(value[e - 1]) <= 0x20)
        --e;
    std::string out;
    out.reserve(e - b);
    for (std::size_t i = b; i < e; ++i)
        if (value[i] != '\t' && value[i] != '\n' && value[i] != '\r')
            out += value[i];
    return out;
}

std::string HtmlTags::URL(const Attribute& a) const {
    // References are decoded first, so a line break written as a numeric reference is removed as
    // well.
    return URLText(Value(a));
}

namespace {

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The start tags that end svg and math content where they stand.
bool endsForeignContent(const HtmlTags::Tag& tag) {
    // A font tag ends foreign content only when it carries one of these three attributes;
    // otherwise it is taken as an svg or math element.
    if (tag.name == "font")
        return tag.Find("color") || tag.Find("face") || tag.Find("size");
    return isOneOf(tag.name,
                   {"b",       "big",   "blockquote", "body",   "br",     "center", "code", "dd",
                    "div",     "dl",    "dt",         "em",     "embed",  "h1",     "h2",   "h3",
                    "h4",      "h5",    "h6",         "head",   "hr",     "i",      "img",  "li",
                    "listing", "menu",  "meta",       "nobr",   "ol",     "p",      "pre",  "ruby",
                    "s",       "small", "span",       "strong", "strike", "sub",    "sup",  "table",
                    "tt",      "u",     "ul",         "var"});
}

// The elements of svg and math whose content is HTML again.
bool holdsHtml(std::string_view foreign, std::string_view name) {
    return foreign == "svg" ? isOneOf(name, {"foreignobject", "desc", "title"})
                            : isOneOf(name, {"mi", "mo", "mn", "ms", "mtext"});
}

} // namespace

// Gives the address of the first base tag with an href that stands in HTML content outside every
// template. An href without a value gives an empty string, which ends the search; nullopt means
// that no such tag was found.
std::optional<std::string> HtmlTags::BaseHref(std::string_view page) {
    HtmlTags tags(page);
    int templates = 0;
    // The svg or math element the reader is inside, how deep, and how deep
    // in HTML they hold.
    std::string foreign;
    int foreignDepth = 0;
    int htmlInside = 0;
    while (const std::optional<Tag> tag = tags.Next()) {
        if (tag->name == "template") {
            if (!tag->endTag)
                ++templates;
            else if (templates > 0)
                --templates;
            continue;
        }
        // Directly inside svg or math a base tag is not HTML's and is passed over. Inside an
        // element such as desc, htmlInside is above 0 and the tag goes on to the ordinary tests
        // below.
        if (!foreign.empty() && htmlInside == 0) {
            if (!tag->endTag && endsForeignContent(*tag)) {
                // The foreign element counts as closed and the tag itself is handled as HTML. The
                // depth may stay stale, since the next svg or math start tag sets it again.
                foreign.clear();
            } else {
                // Nested elements of the same name are counted, so with two svg tags open the
                // first end tag brings the depth from 2 to 1 and the content stays foreign.
                if (tag->name == foreign && !tag->selfClosing)
                    foreignDepth += tag->endTag ? -1 : 1;
                else if (holdsHtml(foreign, tag->name) && !tag->endTag && !tag->selfClosing)
                    ++htmlInside;
                if (foreignDepth == 0)
                    foreign.clear();
                continue;
            }
        } else if (!foreign.empty() && holdsHtml(foreign, tag->name) && !tag->selfClosing) {
            htmlInside += tag->endTag ? -1 : 1;
            continue;
        }
        if (tag->endTag)
            continue;
        if (foreign.empty() && (tag->name == "svg" || tag->name == "math")) {
            if (!tag->selfClosing) {
                foreign = tag->name;
                foreignDepth = 1;
                htmlInside = 0;
            }
            continue;
        }
        if (templates > 0 || tag->name != "base")
            continue;
        if (const Attribute* href = tag->Find("href"))
            return href->hasValue ? tags.URL(*href) : std::string();
    }
    return std::nullopt;
}

std::optional<HtmlTags::Tag> HtmlTags::Next() {
    while (pos_ < s_.size()) {
        const std::size_t lt = s_.find('<', pos_);
        if (lt == std::string_view::npos) {
            pos_ = s_.size();
            break;
        }
        // Moving past the "<" before anything is decided means each turn advances, even when the
        // "<" turns out to be plain text.
        pos_ = lt + 1;
        if (reach_ == Reach::Everywhere && s_.substr(lt, 4) == "<!--") {
            // Only the opening mark is passed here, so tags written inside a comment are returned
            // as well.
            pos_ = lt + 4;
            continue;
        }
        if (s_.substr(lt, 4) == "<!--") {
            const std::size_t close = s_.find("-->", lt + 4);
            // A comment that is never closed takes the rest of the text with it.
            pos_ = close == std::string_view::npos ? s_.size() : close + 3;
            continue;
        }
        if (pos_ < s_.size() && (s_[pos_] == '!' || s_[pos_] == '?')) {
            const std::size_t gt = s_.find('>', pos_);
            pos_ = gt == std::string_view::npos ? s_.size() : gt + 1;
            continue;
        }
        std::size_t p = pos_;
        const bool endTag = p < s_.size() && s_[p] == '/';
        if (endTag)
            ++p;
        if (p >= s_.size() || !isTagLetter(s_[p]))
            continue; // a "<" of the text
        const std::size_t nameStart = p;
        while (p < s_.size() && !isTagBlank(s_[p]) && s_[p] != '/' && s_[p] != '>')
            ++p;
        Tag tag;
        tag.name = tagLower(s_.substr(nameStart, p - nameStart));
        tag.endTag = endTag;
        tag.begin = lt;
        // The offset just past the ">" comes back, or size() + 1 if the text ran out. A tag whose
        // ">" is the last byte gives exactly size() and is still returned.
        tag.end = attributes(p, tag);
        pos_ = tag.end;
        // A tag the text ends in before its ">" (a page cut short) is none,
        // as in a browser.
        if (tag.end > s_.size())
            break;
        // The position moves on to the end tag, but the start tag is still returned, so the caller
        // can fetch the content with TakeRawText.
        if (reach_ == Reach::Markup && !endTag) {
            if (tag.name == "plaintext")
                pos_ = s_.size();
            else if (isOneOf(tag.name, {"script", "style", "textarea", "title", "xmp", "iframe",
                                        "noembed", "noframes"}))
                skipRawText(tag.name);
        }
        return tag;
    }
    return std::nullopt;
}

// Starts from the tag's own end rather than pos_, so it works whether or not Next has already
// skipped the content. The reader is left at the end tag, which Next returns afterwards. Unlike
// skipRawText, it takes everything to the end of the text when the element is never closed.
std::string_view HtmlTags::TakeRawText(const Tag& start) {
    const std::size_t from = std::min(start.end, s_.size());
    const std::size_t at = endTagFrom(start.name, from);
    pos_ = at == std::string_view::npos ? s_.size() : at;
    return s_.substr(from, pos_ - from);
}

void HtmlTags::skipRawText(const std::string& element) {
    // An element never closed is read on as markup: a page that forgot its
    // "</title>" keeps its links.
    const std::size_t at = endTagFrom(element, pos_);
    if (at != std::string_view::npos)
        pos_ = at;
}

std::size_t HtmlTags::attributes(std::size_t p, Tag& tag) {
    const std::size_t n = s_.size();
    while (p < n) {
        bool slash = false;
        while (p < n && (isTagBlank(s_[p]) || s_[p] == '/')) {
            // Only the last character of the run counts, so a "/" makes the tag self-closing only
            // when it stands right before the ">".
            slash = s_[p] == '/';
            ++p;
        }
        if (p >= n)
            break;
        if (s_[p] == '>') {
            tag.selfClosing = slash;
            return p + 1;
        }
        // A name may begin with "=", which is then part of it.
        const std::size_t nameStart = p++;
        while (p < n && !isTagBlank(s_[p]) && s_[p] != '/' && s_[p] != '>' && s_[p] != '=')
            ++p;
        Attribute a;
        a.name = tagLower(s_.substr(nameStart, p - nameStart));
        // q looks ahead for a "=" behind blanks. If there is none, p stays just after the name and
        // the next word becomes an attribute of its own.
        std::size_t q = p;
        while (q < n && isTagBlank(s_[q]))
            ++q;
        if (q < n && s_[q] == '=') {
            ++q;
            while (q < n && isTagBlank(s_[q]))
                ++q;
            a.hasValue = true;
            if (q < n && (s_[q] == '"' || s_[q] == '\'')) {
                a.quote = s_[q];
                a.valueBegin = q + 1;
                const std::size_t found = s_.find(a.quote, q + 1);
                const std::size_t close = found == std::string_view::npos ? n : found;
                // A quote left open, read leniently: the value ends at a ">"
                // that a "<" follows before the quote comes (or that no quote
                // follows), and so does the tag.
                const std::size_t gt = quotes_ == Quotes::Lenient
                                           ? s_.substr(0, close).find('>', q + 1)
                                           : std::string_view::npos;
                // With href="a>b<i title="c" the next quote is the one after title=, but a "<"
                // lies between it and the first ">", so the value is a. In alt="1 > 0" no "<"
                // follows, and the value keeps its ">".
                if (gt != std::string_view::npos &&
                    (found == std::string_view::npos ||
                     s_.substr(0, close).find('<', gt) != std::string_view::npos)) {
                    a.valueEnd = gt;
                    tag.attributes.push_back(std::move(a));
                    return gt + 1;
                }
                a.valueEnd = close;
                // With the quote left open, q goes to n, the loop ends and the tag counts as cut
                // short.
                q = close == n ? n : close + 1;
            } else {
                a.valueBegin = q;
                // A "/" belongs to an unquoted value: href=a/ before the ">" gives "a/", and the
                // tag is not self-closing.
                while (q < n && !isTagBlank(s_[q]) && s_[q] != '>')
                    ++q;
                a.valueEnd = q;
            }
            p = q;
        }
        tag.attributes.push_back(std::move(a));
        rt::yieldToLoop();
    }
    return n + 1;
}
