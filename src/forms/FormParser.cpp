#include "forms/FormParser.h"

#include "common/HtmlEntities.h"
#include "common/URIed.h"
#include "runtime/Thread.h"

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

struct Tag {
    std::string name; // lower case; "/name" for an end tag
    std::vector<std::pair<std::string, std::string>> attributes;
    std::size_t end = 0; // the byte after ">"

    // The first attribute of that (lower-case) name wins, as in HTML.
    const std::string* find(std::string_view attr) const {
        for (const auto& [n, v] : attributes)
            if (n == attr)
                return &v;
        return nullptr;
    }
    std::string get(std::string_view attr) const {
        const std::string* v = find(attr);
        return v ? *v : std::string();
    }
    bool has(std::string_view attr) const { return find(attr) != nullptr; }
};

// A small tolerant tokenizer over the form's text.
class Scanner {
public:
    explicit Scanner(std::string_view text) : s_(text) {}

    // The next start or end tag from pos on, or nullopt at the end. Comments
    // and declarations are passed over.
    std::optional<Tag> next() {
        while (pos_ < s_.size()) {
            const std::size_t lt = s_.find('<', pos_);
            if (lt == std::string_view::npos) {
                pos_ = s_.size();
                break;
            }
            pos_ = lt + 1;
            if (s_.substr(lt, 4) == "<!--") {
                const std::size_t close = s_.find("-->", lt + 4);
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
            const std::size_t nameStart = p;
            while (p < s_.size() && std::isalnum(static_cast<unsigned char>(s_[p])))
                ++p;
            if (p == nameStart)
                continue; // a lone "<" of the text
            Tag tag;
            tag.name = (endTag ? "/" : "") + lower(s_.substr(nameStart, p - nameStart));
            p = attributes(p, tag);
            tag.end = p;
            pos_ = p;
            return tag;
        }
        return std::nullopt;
    }

    // The raw text from the current position up to the end tag `name` (in
    // any letter case), the position moved past that end tag.
    std::string rawUntilEnd(std::string_view name) {
        const std::string want = "</" + std::string(name);
        std::size_t p = pos_;
        while (true) {
            const std::size_t lt = s_.find("</", p);
            if (lt == std::string_view::npos) {
                std::string out(s_.substr(pos_));
                pos_ = s_.size();
                return out;
            }
            if (lower(s_.substr(lt, want.size())) == want) {
                std::string out(s_.substr(pos_, lt - pos_));
                const std::size_t gt = s_.find('>', lt);
                pos_ = gt == std::string_view::npos ? s_.size() : gt + 1;
                return out;
            }
            p = lt + 2;
        }
    }

    // The text from the current position to the next "<", position kept.
    std::string textAhead() const {
        const std::size_t lt = s_.find('<', pos_);
        return std::string(
            s_.substr(pos_, lt == std::string_view::npos ? s_.size() - pos_ : lt - pos_));
    }

private:
    std::size_t attributes(std::size_t p, Tag& tag) {
        while (p < s_.size()) {
            while (p < s_.size() && (isSpace(s_[p]) || s_[p] == '/'))
                ++p;
            if (p >= s_.size())
                break;
            if (s_[p] == '>')
                return p + 1;
            const std::size_t nameStart = p;
            while (p < s_.size() && !isSpace(s_[p]) && s_[p] != '=' && s_[p] != '>' &&
                   !(s_[p] == '/' && p > nameStart))
                ++p;
            if (p == nameStart) {
                ++p;
                continue;
            }
            std::string name = lower(s_.substr(nameStart, p - nameStart));
            std::size_t q = p;
            while (q < s_.size() && isSpace(s_[q]))
                ++q;
            std::string value;
            if (q < s_.size() && s_[q] == '=') {
                ++q;
                while (q < s_.size() && isSpace(s_[q]))
                    ++q;
                if (q < s_.size() && (s_[q] == '"' || s_[q] == '\'')) {
                    const char quote = s_[q];
                    const std::size_t close = s_.find(quote, q + 1);
                    const std::size_t stop = close == std::string_view::npos ? s_.size() : close;
                    value = std::string(s_.substr(q + 1, stop - q - 1));
                    q = close == std::string_view::npos ? s_.size() : close + 1;
                } else {
                    const std::size_t start = q;
                    while (q < s_.size() && !isSpace(s_[q]) && s_[q] != '>')
                        ++q;
                    value = std::string(s_.substr(start, q - start));
                }
                p = q;
            }
            tag.attributes.emplace_back(std::move(name), URIed::HtmlAttributeText(value));
            rt::yieldToLoop();
        }
        return s_.size();
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

std::string decoded(std::string_view text) {
    return URIed::MG_DecodeEscapeHTML(text);
}

FormField inputRow(const Tag& tag) {
    FormField f;
    const std::string type = lower(trim(tag.get("type")));
    f.name = tag.get("name");
    const std::string value = tag.get("value");
    if (type == "checkbox" || type == "radio") {
        // A browser sends "on" for a box or button written without a value.
        const std::string sent = tag.has("value") ? value : std::string("on");
        f.type = type;
        if (type == "checkbox") {
            f.elements = sent;
            f.value = tag.has("checked") ? sent : std::string();
        } else {
            f.value = sent;
            f.elements = tag.has("checked") ? "checked" : "";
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
    Scanner scan(formText);
    std::optional<Tag> tag = scan.next();
    while (tag && tag->name != "form")
        tag = scan.next();
    if (!tag)
        return std::nullopt;

    ParsedForm form;
    form.action = trim(tag->get("action"));
    form.isGet = lower(trim(tag->get("method"))) != "post";
    form.acceptCharset = trim(tag->get("accept-charset"));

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

    while ((tag = scan.next())) {
        const std::string& name = tag->name;
        if (name == "form" || name == "/form")
            break; // a nested or next form ends this one, as in a browser
        if (name == "input") {
            if (!tag->has("disabled"))
                form.rows.push_back(inputRow(*tag));
        } else if (name == "button") {
            const std::string type = lower(trim(tag->get("type")));
            if (!tag->has("disabled") && (type.empty() || type == "submit"))
                form.rows.push_back({"submit", tag->get("name"), tag->get("value"), ""});
        } else if (name == "textarea") {
            std::string text = scan.rawUntilEnd("textarea");
            // The line break right after the start tag is not part of the value.
            if (text.starts_with("\r\n"))
                text.erase(0, 2);
            else if (text.starts_with("\n") || text.starts_with("\r"))
                text.erase(0, 1);
            if (!tag->has("disabled"))
                form.rows.push_back({"textarea", tag->get("name"), decoded(text), ""});
        } else if (name == "select") {
            endSelect();
            select = FormField{"select", tag->get("name"), "", ""};
            selectDisabled = tag->has("disabled");
        } else if (name == "/select") {
            endSelect();
        } else if (name == "option" && select) {
            std::string value =
                tag->has("value") ? tag->get("value") : collapse(decoded(scan.textAhead()));
            if (!tag->has("disabled") || tag->has("selected"))
                options.emplace_back(std::move(value), tag->has("selected"));
        }
        rt::yieldToLoop();
    }
    endSelect();
    return form;
}

} // namespace forms
