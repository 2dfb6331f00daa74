/*
 * Turns the rows of a form into what a browser would send. Submitter picks the button that counts
 * as pressed, and its index tells Data which button row to include; Data joins the rows into one
 * encoded string. That string is a POST body, or GetAddress appends it to the address that
 * ResolveAction gives. Charset settles the encoding, and no state is kept between calls.
 */
#include "forms/FormSubmission.h"

#include "common/WebURL.h"
#include "runtime/Text.h"
#include "runtime/TextEncoding.h"
#include "runtime/Thread.h"
#include "runtime/WebEncoding.h"

#include <cctype>

namespace forms {

namespace {

// The cast to unsigned char matters: tolower is undefined for negative values, which bytes from
// 0x80 up can give where char is signed.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Every CR, LF and CR LF as CR LF.
std::string crlf(std::string_view s) {
    // A CR followed by LF is taken as one break by skipping the LF, so "a\r\nb" stays as it is and
    // "a\r\r\nb" holds two breaks.
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            out += "\r\n";
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Line breaks are settled first, while they are still plain characters; a lone LF therefore goes
// out as %0D%0A.
std::string encode(std::string_view text, std::string_view charset) {
    return rt::PercentEncodeAfterEncoding(crlf(text), charset, rt::PercentSet::Form);
}

// A button row goes out only if it is the submitter, so with -1 none does. An image needs no name,
// because its coordinate pairs have names of their own.
bool sent(const FormField& row, int index, int submitter) {
    const std::string type = lower(row.type);
    if (FormSubmission::IsSubmitter(type))
        return index == submitter && (type == "image" || !row.name.empty());
    // A browser leaves out every field without a name.
    if (row.name.empty())
        return false;
    // An unticked box is marked by its empty value, whereas a radio button keeps its value and is
    // marked in elements.
    if (type == "checkbox")
        return !row.value.empty();
    if (type == "radio")
        return lower(row.elements) == "checked";
    // Other fields are sent even when their value is empty.
    return type != "reset" && type != "button";
}

} // namespace

bool FormSubmission::IsSubmitter(std::string_view type) {
    const std::string t = lower(type);
    return t == "submit" || t == "image";
}

// With rows text, submit, image, a selection of 2 gives 2, while 0 or -1 falls back to the first
// button, 1. The range is checked before the row is read.
int FormSubmission::Submitter(const std::vector<FormField>& rows, int selected) {
    if (selected >= 0 && static_cast<std::size_t>(selected) < rows.size() &&
        IsSubmitter(rows[static_cast<std::size_t>(selected)].type))
        return selected;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (IsSubmitter(rows[i].type))
            return static_cast<int>(i);
    return -1;
}

std::string FormSubmission::Data(const std::vector<FormField>& rows, int submitter,
                                 std::string_view charset) {
    // Lets callers pass the page's charset as it stands, even empty or UTF-16.
    const std::string cs = Charset("", charset);
    std::string data;
    // Each pair adds at least "=", so data is empty only before the first one and no "&" ever
    // leads.
    auto pair = [&](const std::string& name, const std::string& value) {
        if (!data.empty())
            data += "&";
        data += encode(name, cs) + "=" + encode(value, cs);
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FormField& row = rows[i];
        if (sent(row, static_cast<int>(i), submitter)) {
            if (lower(row.type) == "image") {
                // An image named "go" sends go.x=0&go.y=0, a nameless one x=0&y=0.
                const std::string prefix = row.name.empty() ? "" : row.name + ".";
                pair(prefix + "x", "0");
                pair(prefix + "y", "0");
            } else {
                // A file field without a chosen file sends its name alone.
                pair(row.name, lower(row.type) == "file" ? std::string() : row.value);
            }
        }
        rt::yieldToLoop();
    }
    return data;
}

std::string FormSubmission::ResolveAction(std::string_view page, std::string_view action,
                                          std::string_view pageCharset) {
    // The action is read as a browser reads it, the page's address as the
    // base: its path in UTF-8, its query in the page's encoding. The scheme
    // is sent in lower case, as a browser writes it.
    std::string resolved = WebURL::Sendable(WebURL::Resolve(page, action, pageCharset));
    // Only the characters before the first colon change, since letter case can matter in a path or
    // query.
    const std::size_t colon = resolved.find(':');
    if (colon != std::string::npos)
        for (std::size_t i = 0; i < colon; ++i)
            resolved[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(resolved[i])));
    return resolved;
}

std::string FormSubmission::GetAddress(std::string_view resolvedAction, std::string_view data) {
    std::string address(resolvedAction);
    // The action's own query and fragment are dropped: "/a?x=1#top" with data "q=2" gives
    // "/a?q=2". Empty data still leaves the "?".
    const std::size_t cut = address.find_first_of("?#");
    if (cut != std::string::npos)
        address.erase(cut);
    return address + "?" + std::string(data);
}

std::string FormSubmission::Charset(std::string_view acceptCharset, std::string_view pageCharset) {
    // A browser never sends a form in UTF-16: such pages send UTF-8.
    auto usable = [](std::string_view name) {
        // The prefix test also catches UTF-16LE and UTF-16BE.
        const std::string canonical = rt::CanonicalCharset(name);
        return canonical.empty() || canonical.starts_with("UTF-16") ? std::string() : canonical;
    };
    // The first usable name in the form's list wins, with commas and blanks both separating; then
    // comes the page's charset, then UTF-8, so the result is never empty.
    for (const std::string& name : rt::SplitFieldsB(rt::ReplaceAllB(acceptCharset, ",", " "), " "))
        if (const std::string cs = usable(name); !cs.empty())
            return cs;
    const std::string page = usable(pageCharset);
    return page.empty() ? std::string("UTF-8") : page;
}

} // namespace forms
