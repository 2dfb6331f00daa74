#include "common/MultiCookies.h"

#include "common/CookieStore.h"
#include "runtime/Text.h"

namespace MultiCookies {

std::string Origin(std::string_view entry) {
    return std::string(entry.substr(0, entry.find('\x01')));
}

std::string Text(std::string_view entry) {
    const std::size_t first = entry.find('\x01');
    if (first == std::string_view::npos)
        return {};
    const std::string_view rest = entry.substr(first + 1);
    return std::string(rest.substr(0, rest.find('\x01')));
}

std::string WithoutUserInfo(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return std::string(url);
    const std::size_t start = scheme + 3;
    const std::size_t end = url.find_first_of("/?#", start);
    const std::string_view host =
        url.substr(start, end == std::string_view::npos ? end : end - start);
    const std::size_t at = host.rfind('@');
    if (at == std::string_view::npos)
        return std::string(url);
    return std::string(url.substr(0, start)) + std::string(url.substr(start + at + 1));
}

std::vector<std::string> Received(const std::string& pageURL, const std::string& setCookies) {
    const std::string origin = WithoutUserInfo(pageURL);
    std::vector<std::string> entries;
    for (const std::string& line : rt::SplitFieldsB(setCookies, "\r\n")) {
        const std::string value = rt::ReplaceAllB(rt::ReplaceAllB(line, "\x01", ""), "\x02", "");
        if (value.empty())
            continue;
        std::string entry = origin + "\x01" + value;
        if (myglobal::CookieMaySet(entry))
            entries.push_back(std::move(entry));
    }
    return entries;
}

bool Remove(std::vector<std::string>& entries, const std::string& text) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const std::size_t first = it->find('\x01');
        const std::string part = first == std::string::npos ? std::string() : it->substr(first + 1);
        if (rt::EqualsCI(part, text)) {
            entries.erase(it);
            return true;
        }
    }
    return false;
}

std::string MP_HTMLsep(std::string_view text, std::string_view attribute) {
    const std::size_t at = text.find(attribute);
    if (at == std::string_view::npos || attribute.empty())
        return {};
    std::size_t pos = at + attribute.size();
    const bool quoted = pos < text.size() && text[pos] == '"';
    if (quoted)
        ++pos;
    std::string value;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '"' || c == '>' || (!quoted && c == ' '))
            break;
        value += c;
    }
    return value;
}

std::string NormaliseForms(const std::string& forms) {
    static const char* const kWords[][2] = {
        {" Action", " action"},     {" Method", " method"}, {"<Input ", "<input "},
        {" Type=", " type="},       {"<Select", "<select"}, {"</Select>", "</select>"},
        {"<Textarea", "<textarea"}, {"<Option", "<option"}, {" Name", " name"},
        {" Value", " value"},       {" Radio", " radio"},   {" Checked", " checked"},
    };
    std::string text = forms;
    for (const auto& word : kWords)
        text = rt::ReplaceAll(text, word[0], word[1]);
    return text;
}

bool OffersForm(const std::string& normalisedForms) {
    if (MP_HTMLsep(normalisedForms, "action=").empty())
        return false;
    const std::string method = MP_HTMLsep(normalisedForms, "method=");
    return rt::EqualsCI(method, "post") || rt::EqualsCI(method, "get");
}

} // namespace MultiCookies
