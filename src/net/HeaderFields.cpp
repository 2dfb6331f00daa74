#include "net/HeaderFields.h"

#include "runtime/Text.h"

#include <QtCore/QDateTime>

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

constexpr std::string_view kCRLF = "\r\n";

char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool equalsAt(std::string_view text, std::size_t at, std::string_view name) {
    if (text.size() - at < name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (lower(text[at + i]) != lower(name[i]))
            return false;
    return true;
}

// `count` bytes of `s` from the 1-based position `pos` on.
std::string_view window(std::string_view s, std::size_t pos, std::size_t count) {
    if (pos < 1 || pos > s.size())
        return {};
    return s.substr(pos - 1, count);
}

// Field `n` of `s` cut at `sep` (n counted from 1; "" past the last field).
std::string_view field(std::string_view s, std::string_view sep, int n) {
    for (int i = 1; i < n; ++i) {
        const std::size_t at = s.find(sep);
        if (at == std::string_view::npos)
            return {};
        s.remove_prefix(at + sep.size());
    }
    return s.substr(0, s.find(sep));
}

std::string valueAfter(std::string_view head, std::string_view name, std::size_t count) {
    const std::size_t p = HeaderFields::Find(head, name);
    if (p == 0)
        return {};
    return rt::Trim(field(window(head, p + name.size(), count), kCRLF, 1));
}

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

// Calls each(value) with what follows "name:" on every line of the head
// after its status line that names the field (name given in lower case,
// with its colon), until each returns false.
template <typename F> void forEachFieldLine(std::string_view head, std::string_view name, F each) {
    std::size_t at = head.find(kCRLF);
    while (at != std::string_view::npos) {
        const std::size_t start = at + kCRLF.size();
        const std::size_t end = head.find(kCRLF, start);
        const std::string_view line = head.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        at = end;
        if (equalsAt(line, 0, name) && !each(line.substr(name.size())))
            return;
    }
}

// Whether every Content-Length line of the head names one and the same
// length in decimal digits (see HeaderFields::Number::invalid).
bool lengthsAgree(std::string_view head) {
    std::string seen;
    bool any = false;
    bool agree = true;
    forEachFieldLine(head, "content-length:", [&](std::string_view values) {
        while (true) {
            const std::size_t comma = values.find(',');
            std::string_view v = trimBlanks(values.substr(0, comma));
            if (v.empty() ||
                !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return agree = false;
            while (v.size() > 1 && v.front() == '0')
                v.remove_prefix(1);
            if (any && v != seen)
                return agree = false;
            seen = std::string(v);
            any = true;
            if (comma == std::string_view::npos)
                return true;
            values.remove_prefix(comma + 1);
        }
    });
    return agree;
}

} // namespace

std::string HeaderFields::Fold(std::string_view text, std::string_view name) {
    std::string out(text);
    if (name.empty())
        return out;
    std::size_t at = 0;
    while (at + name.size() <= out.size()) {
        if (equalsAt(out, at, name)) {
            for (std::size_t i = 0; i < name.size(); ++i)
                out[at + i] = lower(name[i]);
            at += name.size();
        } else {
            ++at;
        }
    }
    return out;
}

std::size_t HeaderFields::Find(std::string_view head, std::string_view name) {
    std::string lowerName(name);
    std::transform(lowerName.begin(), lowerName.end(), lowerName.begin(), lower);
    const std::size_t at = Fold(head, name).find(lowerName);
    return at == std::string::npos ? 0 : at + 1;
}

HeaderFields::Number HeaderFields::ContentLength(std::string_view head) {
    Number n;
    const std::size_t p = Find(head, "Content-Length:");
    if (p == 0)
        return n;
    n.found = true;
    n.value = rt::Val(field(field(window(head, p, 30), " ", 2), kCRLF, 1));
    n.invalid = !lengthsAgree(head);
    return n;
}

bool HeaderFields::Chunked(std::string_view head) {
    return Find(head, "Transfer-Encoding: chunked") > 0;
}

HeaderFields::Range HeaderFields::ContentRange(std::string_view head) {
    Range r;
    const std::size_t p = Find(head, "Content-Range:");
    if (p == 0)
        return r;
    r.found = true;
    // The whole line: the numbers of a file past 1 GB need more than the
    // 50 bytes after the name that a shorter one fits in.
    const std::string_view rangeText =
        field(field(field(window(head, p, head.size()), kCRLF, 1), " ", 3), kCRLF, 1);
    r.total = rt::Val(field(rangeText, "/", 2));
    r.first = rt::Val(field(rangeText, "-", 1));
    r.last = rt::Val(field(field(rangeText, "/", 1), "-", 2));
    return r;
}

std::string HeaderFields::ContentType(std::string_view head) {
    return valueAfter(head, "Content-Type:", 256);
}

std::string HeaderFields::LastModified(std::string_view head) {
    return valueAfter(head, "Last-Modified:", 128);
}

namespace {

// The trimmed value of the first header line that begins with `name`
// (letter case free, the colon included in `name`); `found` false when none.
HeaderFields::Text lineValue(std::string_view head, std::string_view name) {
    std::size_t at = 0;
    while (at < head.size()) {
        std::size_t end = head.find(kCRLF, at);
        if (end == std::string_view::npos)
            end = head.size();
        if (at > 0 && equalsAt(head.substr(0, end), at, name))
            return {true,
                    std::string(trimBlanks(head.substr(at + name.size(), end - at - name.size())))};
        at = end + kCRLF.size();
    }
    return {};
}

// An HTTP date ("Thu, 17 Dec 2026 10:00:00 GMT"); the older forms HTTP
// allows are not read, which leaves such a date without a validator.
std::optional<QDateTime> httpDate(std::string value) {
    // Qt reads RFC 2822 dates with a numeric zone only.
    if (value.size() > 4 && rt::EqualsCI(std::string_view(value).substr(value.size() - 4), " GMT"))
        value.replace(value.size() - 3, 3, "+0000");
    const QDateTime d = QDateTime::fromString(QString::fromStdString(value), Qt::RFC2822Date);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

} // namespace

std::string HeaderFields::RangeValidator(std::string_view head) {
    const Text etag = lineValue(head, "ETag:");
    // A weak tag may name two versions; a range request never sends one.
    if (etag.found && !etag.value.empty() && !rt::StartsWithCI(etag.value, "W/"))
        return etag.value;
    const Text modified = lineValue(head, "Last-Modified:");
    const Text date = lineValue(head, "Date:");
    if (!modified.found || !date.found)
        return {};
    const std::optional<QDateTime> m = httpDate(modified.value);
    const std::optional<QDateTime> d = httpDate(date.value);
    if (!m || !d || m->secsTo(*d) < 1)
        return {};
    return modified.value;
}

HeaderFields::Text HeaderFields::Location(std::string_view head) {
    Text t;
    std::size_t best = std::string_view::npos;
    for (const std::string_view form : {"Location:", "location:", "LOCATION:"}) {
        // Only at the start of a header line, so neither "Content-Location:"
        // nor a word inside another header's value is taken for it.
        std::size_t from = 0;
        while (true) {
            const std::size_t at = head.find(form, from);
            if (at == std::string_view::npos)
                break;
            if (at >= 2 && head.substr(at - 2, 2) == kCRLF &&
                (best == std::string_view::npos || at > best))
                best = at;
            from = at + 1;
        }
    }
    if (best == std::string_view::npos)
        return t;
    t.found = true;
    t.value = std::string(trimBlanks(field(head.substr(best + 9), kCRLF, 1)));
    return t;
}

std::vector<std::string> HeaderFields::SetCookieValues(std::string_view head) {
    std::vector<std::string> out;
    const std::string folded = Fold(head, "Set-Cookie:");
    std::string_view rest = folded;
    while (!rest.empty()) {
        const std::size_t end = rest.find(kCRLF);
        const std::string_view line = rest.substr(0, end);
        if (line.substr(0, 11) == "set-cookie:")
            out.emplace_back(line.size() > 12 ? line.substr(12) : std::string_view());
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + kCRLF.size());
    }
    return out;
}

std::string HeaderFields::ChallengeRealm(std::string_view value) {
    constexpr std::string_view kRealm = "realm=";
    for (std::size_t i = 0; i + kRealm.size() <= value.size(); ++i) {
        // A parameter's name begins the value or follows a blank or a comma.
        if (!equalsAt(value, i, kRealm) || (i > 0 && !isBlank(value[i - 1]) && value[i - 1] != ','))
            continue;
        const std::string_view rest = value.substr(i + kRealm.size());
        std::string realm;
        if (!rest.empty() && rest.front() == '"') {
            for (std::size_t k = 1; k < rest.size() && rest[k] != '"'; ++k) {
                if (rest[k] == '\\' && k + 1 < rest.size())
                    ++k;
                realm.push_back(rest[k]);
            }
        } else {
            realm = std::string(trimBlanks(rest.substr(0, rest.find(','))));
        }
        return realm;
    }
    return {};
}

std::string HeaderFields::Realm(std::string_view head) {
    std::string realm;
    forEachFieldLine(head, "www-authenticate:", [&](std::string_view value) {
        realm = ChallengeRealm(value);
        return realm.empty();
    });
    return realm;
}
