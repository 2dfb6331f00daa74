/*
 * Finds the file name a server proposes in its Content-Disposition header. FileName locates the
 * field in the head and passes the rest to FileNameOfValue, which cuts it to one line, makes it
 * UTF-8, splits it with parse and picks a name. The extended form, filename*, goes before the
 * plain filename, which steps in when the other cannot be decoded or leaves nothing after
 * cleaning. Names are returned as sent, not cleaned.
 */
#include "net/ContentDisposition.h"

#include "net/HeaderFields.h"
#include "net/NameCleaning.h"
#include "runtime/Text.h"
#include "runtime/TextEncoding.h"

#include <algorithm>
#include <optional>

namespace {

constexpr std::string_view kName = "Content-Disposition:";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
bool equalsCI(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y))
            return false;
    }
    return true;
}

// An absent parameter differs from an empty one: filename="" takes the slot, and a later filename
// is then ignored.
struct Parameters {
    std::optional<std::string> filename;
    std::optional<std::string> extended;
};

// Reads one parameter value from the start of `rest` and moves `rest` past
// it and its ";".
std::string readValue(std::string_view& rest) {
    rest = trimBlanks(rest);
    std::string value;
    if (!rest.empty() && rest.front() == '"') {
        std::size_t i = 1;
        // A backslash takes the next character literally, and a ";" inside the quotes belongs to
        // the name: "a\"b;c" reads as a"b;c.
        for (; i < rest.size() && rest[i] != '"'; ++i) {
            if (rest[i] == '\\' && i + 1 < rest.size())
                ++i;
            value += rest[i];
        }
        // Without a closing quote i + 1 would lie past the end, hence the min. Text between the
        // closing quote and the next ";" is dropped.
        rest.remove_prefix(std::min(i + 1, rest.size()));
        const std::size_t semi = rest.find(';');
        rest.remove_prefix(semi == std::string_view::npos ? rest.size() : semi + 1);
        return value;
    }
    const std::size_t semi = rest.find(';');
    value = std::string(trimBlanks(rest.substr(0, semi)));
    rest.remove_prefix(semi == std::string_view::npos ? rest.size() : semi + 1);
    return value;
}

Parameters parse(std::string_view line) {
    Parameters p;
    // The disposition type comes first; a value without one ("filename=x")
    // is read all the same.
    std::string_view rest = line;
    // In "attachment; filename=x" the first piece has no "=" and is skipped as the type; in
    // "filename=x" it has one and stays to be read.
    const std::size_t semi = rest.find(';');
    if (rest.substr(0, semi).find('=') == std::string_view::npos)
        rest.remove_prefix(semi == std::string_view::npos ? rest.size() : semi + 1);
    while (!trimBlanks(rest).empty()) {
        rest = trimBlanks(rest);
        // A ";" before the next "=" means that this piece has no value. Each pass removes at least
        // one character, so the loop ends on malformed input too.
        const std::size_t eq = rest.find('=');
        const std::size_t nextSemi = rest.find(';');
        if (eq == std::string_view::npos || (nextSemi != std::string_view::npos && nextSemi < eq)) {
            // A parameter without a value.
            rest.remove_prefix(nextSemi == std::string_view::npos ? rest.size() : nextSemi + 1);
            continue;
        }
        const std::string_view name = trimBlanks(rest.substr(0, eq));
        rest.remove_prefix(eq + 1);
        std::string value = readValue(rest);
        // The first of each counts: a later repetition is no override.
        if (equalsCI(name, "filename") && !p.filename)
            p.filename = std::move(value);
        else if (equalsCI(name, "filename*") && !p.extended)
            p.extended = std::move(value);
    }
    return p;
}

// An RFC 8187 value, charset'language'percent-encoded bytes, in UTF-8; ""
// when it has not that form.
std::string decodeExtended(std::string_view value) {
    const std::size_t q1 = value.find('\'');
    if (q1 == std::string_view::npos)
        return {};
    const std::size_t q2 = value.find('\'', q1 + 1);
    if (q2 == std::string_view::npos)
        return {};
    const std::string_view charset = trimBlanks(value.substr(0, q1));
    if (charset.empty())
        return {};
    const std::string_view encoded = value.substr(q2 + 1);
    std::string bytes;
    bytes.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        // An escape needs two hex digits within the value; a cut or wrong one such as "%4" at the
        // end is copied as it stands. UTF-8'en'%41b gives "Ab", the language being ignored.
        if (encoded[i] == '%' && i + 2 < encoded.size() &&
            rt::HexDigit(static_cast<unsigned char>(encoded[i + 1])) >= 0 &&
            rt::HexDigit(static_cast<unsigned char>(encoded[i + 2])) >= 0) {
            bytes +=
                static_cast<char>(rt::HexDigit(static_cast<unsigned char>(encoded[i + 1])) * 16 +
                                  rt::HexDigit(static_cast<unsigned char>(encoded[i + 2])));
            i += 2;
        } else {
            bytes += encoded[i];
        }
    }
    // A server that declares UTF-8 for bytes that are none (a cut escape, a
    // Shift_JIS name) gets the guess that a legacy name gets.
    if (equalsCI(charset, "UTF-8"))
        return rt::IsValidUTF8(bytes) ? bytes : NameSafety::ValidUTF8(rt::ConvertToUTF8(bytes));
    return NameSafety::ValidUTF8(rt::ToUTF8(bytes, charset));
}

// Cleaning is only a test here: a name of which nothing would remain counts as none, so that the
// next candidate gets its turn.
bool usable(const std::string& name) {
    return !name.empty() && !NameSafety::CleanName(name).empty();
}

} // namespace

ContentDisposition::Name ContentDisposition::FileName(std::string_view head) {
    Name n;
    // Find counts positions from 1, with 0 for not found. A field at the very start gives p = 1,
    // and its value begins at offset 0 + 20.
    const std::size_t p = HeaderFields::Find(head, kName);
    if (p == 0)
        return n;
    const std::size_t start = p - 1 + kName.size();
    n.fileName = FileNameOfValue(start < head.size() ? head.substr(start) : std::string_view());
    n.found = !n.fileName.empty();
    return n;
}

std::string ContentDisposition::FileNameOfValue(std::string_view value) {
    std::string_view line = value.substr(0, value.find("\r\n"));
    std::string converted;
    // Conversion must come before parsing: the second byte of a Shift_JIS character can equal a
    // backslash, which readValue would swallow as an escape. `line` then views `converted`, which
    // is declared outside the block to outlive it.
    if (!rt::IsValidUTF8(line)) {
        converted = NameSafety::ValidUTF8(rt::ConvertToUTF8(line));
        line = converted;
    }
    const Parameters p = parse(line);
    if (p.extended) {
        std::string name = decodeExtended(*p.extended);
        if (usable(name))
            return name;
    }
    if (p.filename && usable(*p.filename))
        return *p.filename;
    return {};
}
