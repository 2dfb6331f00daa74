#include "forms/FormParser.h"

#include "common/HtmlEntities.h"
#include "common/HtmlTags.h"
#include "common/URIed.h"
#include "runtime/Thread.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace forms {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string trim(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && isSpace(s[b]))
        ++b;
    while (e > b && isSpace(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

// Runs of white space as one blank, none at either end: what an option's
// text gives as its value.
std::string collapse(std::string_view s) {
    std::string out;
    bool gap = false;
    for (char c : s) {
        if (isSpace(c)) {
            gap = !out.empty();
            continue;
        }
        if (gap)
            out.push_back(' ');
        gap = false;
        out.push_back(c);
    }
    return out;
}

// The value of a tag's attribute as a browser reads it, "" when absent.
std::string get(const HtmlTags& tags, const HtmlTags::Tag& tag, std::string_view attr) {
    const HtmlTags::Attribute* a = tag.Find(attr);
    return a ? tags.Value(*a) : std::string();
}

bool has(const HtmlTags::Tag& tag, std::string_view attr) {
    return tag.Find(attr) != nullptr;
}

bool isStart(const HtmlTags::Tag& tag, std::string_view name) {
    return !tag.endTag && tag.name == name;
}

// The text after a tag up to the next "<": an option's text.
std::string_view textAhead(std::string_view text, const HtmlTags::Tag& tag) {
    const std::size_t from = std::min(tag.end, text.size());
    const std::size_t lt = text.find('<', from);
    return text.substr(from, lt == std::string_view::npos ? text.size() - from : lt - from);
}

std::string decoded(std::string_view text) {
    return URIed::HtmlText(text);
}

FormField inputRow(const HtmlTags& tags, const HtmlTags::Tag& tag) {
    FormField f;
    const std::string type = lower(trim(get(tags, tag, "type")));
    f.name = get(tags, tag, "name");
    const std::string value = get(tags, tag, "value");
    if (type == "checkbox" || type == "radio") {
        // A browser sends "on" for a box or button written without a value.
        const std::string sent = has(tag, "value") ? value : std::string("on");
        f.type = type;
        if (type == "checkbox") {
            f.elements = sent;
            f.value = has(tag, "checked") ? sent : std::string();
        } else {
            f.value = sent;
            f.elements = has(tag, "checked") ? "checked" : "";
        }
        return f;
    }
    f.type = type.empty() ? "---" : type;
    f.value = value;
    return f;
}

} // namespace

std::vector<FormPart> SplitForms(std::string_view formsText) {
    std::vector<FormPart> parts;
    constexpr std::string_view kSep{"\0\x01", 2};
    int number = 0;
    std::size_t start = 0;
    while (start <= formsText.size()) {
        std::size_t end = formsText.find(kSep, start);
        if (end == std::string_view::npos)
            end = formsText.size();
        ++number;
        if (end > start)
            parts.push_back({number, std::string(formsText.substr(start, end - start))});
        if (end == formsText.size())
            break;
        start = end + kSep.size();
        rt::yieldToLoop();
    }
    return parts;
}

std::optional<ParsedForm> ParseForm(std::string_view formText) {
    // The tags where the browser whose form is sent finds them: none in
    // comments, scripts or styles, and a quoted value running to its closing
    // quote, so that a value may hold markup.
    HtmlTags tags(formText, HtmlTags::Reach::Markup, HtmlTags::Quotes::AsWritten);
    std::optional<HtmlTags::Tag> tag = tags.Next();
    while (tag && !isStart(*tag, "form"))
        tag = tags.Next();
    if (!tag)
        return std::nullopt;

    ParsedForm form;
    form.action = trim(get(tags, *tag, "action"));
    form.isGet = lower(trim(get(tags, *tag, "method"))) != "post";
    form.acceptCharset = trim(get(tags, *tag, "accept-charset"));

    // The select being read and its options: (value, selected).
    std::optional<FormField> select;
    std::vector<std::pair<std::string, bool>> options;
    bool selectDisabled = false;
    auto endSelect = [&] {
        if (!select)
            return;
        std::string chosen;
        bool any = false;
        for (const auto& [value, selected] : options) {
            select->elements += value + "\t";
            if (selected) {
                chosen = value;
                any = true;
            }
        }
        // A browser sends the first option of a select where none is marked.
        select->value = any ? chosen : (options.empty() ? "" : options.front().first);
        if (!selectDisabled)
            form.rows.push_back(*select);
        select.reset();
        options.clear();
    };

    while ((tag = tags.Next())) {
        if (tag->name == "form")
            break; // a nested or next form ends this one, as in a browser
        if (isStart(*tag, "input")) {
            if (!has(*tag, "disabled"))
                form.rows.push_back(inputRow(tags, *tag));
        } else if (isStart(*tag, "button")) {
            const std::string type = lower(trim(get(tags, *tag, "type")));
            if (!has(*tag, "disabled") && (type.empty() || type == "submit"))
                form.rows.push_back(
                    {"submit", get(tags, *tag, "name"), get(tags, *tag, "value"), ""});
        } else if (isStart(*tag, "textarea")) {
            std::string text(tags.TakeRawText(*tag));
            // The line break right after the start tag is not part of the value.
            if (text.starts_with("\r\n"))
                text.erase(0, 2);
            else if (text.starts_with("\n") || text.starts_with("\r"))
                text.erase(0, 1);
            if (!has(*tag, "disabled"))
                form.rows.push_back({"textarea", get(tags, *tag, "name"), decoded(text), ""});
        } else if (isStart(*tag, "select")) {
            endSelect();
            select = FormField{"select", get(tags, *tag, "name"), "", ""};
            selectDisabled = has(*tag, "disabled");
        } else if (tag->endTag && tag->name == "select") {
            endSelect();
        } else if (isStart(*tag, "option") && select) {
            std::string value = has(*tag, "value") ? get(tags, *tag, "value")
                                                   : collapse(decoded(textAhead(formText, *tag)));
            if (!has(*tag, "disabled") || has(*tag, "selected"))
                options.emplace_back(std::move(value), has(*tag, "selected"));
        }
        rt::yieldToLoop();
    }
    endSelect();
    return form;
}

} // namespace forms
