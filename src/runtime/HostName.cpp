#include "runtime/HostName.h"

#include "runtime/Text.h"

#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace rt {

namespace {

// The mapper ICU keeps for these options: made once, used by any thread
// (ICU's UTS 46 object is immutable once made).
const UIDNA* mapper() {
    static const UIDNA* idna = [] {
        UErrorCode error = U_ZERO_ERROR;
        const UIDNA* made = uidna_openUTS46(UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                                UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                            &error);
        return U_SUCCESS(error) ? made : nullptr;
    }();
    return idna;
}

int hexValue(char c) {
    return HexDigit(static_cast<unsigned char>(c));
}

std::string percentDecoded(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hexValue(s[i + 1]);
            const int lo = hexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// The signs no domain may hold once mapped (the URL Standard's forbidden
// domain code points, all of them ASCII).
bool forbiddenInDomain(unsigned char c) {
    if (c <= 0x20 || c == 0x7F)
        return true;
    switch (c) {
    case '#':
    case '%':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
        return true;
    default:
        return false;
    }
}

// One part of an IPv4 address: decimal, "0x" hexadecimal or "0" octal; an
// empty one after "0x" is 0. Nothing for a part that is no such number.
std::optional<std::uint64_t> ipv4Number(std::string_view part) {
    if (part.empty())
        return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        radix = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        radix = 8;
        part.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (const char c : part) {
        const int digit = hexValue(c);
        if (digit < 0 || digit >= radix)
            return std::nullopt;
        // Past 2^32 every further digit keeps it too large.
        value = std::min<std::uint64_t>(value * static_cast<unsigned>(radix) +
                                            static_cast<unsigned>(digit),
                                        std::uint64_t(1) << 40);
    }
    return value;
}

// The right-to-left rule of IDNA (RFC 5893) for one mapped label that holds
// a right-to-left character; a label without one is not held to it, as
// browsers read "1.ي" (a number label before an Arabic one) as a host.
bool bidiLabelAllowed(std::string_view label) {
    std::vector<UCharDirection> classes;
    for (int32_t i = 0; i < static_cast<int32_t>(label.size());) {
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const uint8_t*>(label.data()), i,
                static_cast<int32_t>(label.size()), c);
        if (c < 0)
            return false;
        classes.push_back(u_charDirection(c));
    }
    const auto oneOf = [](UCharDirection d, std::initializer_list<UCharDirection> set) {
        return std::find(set.begin(), set.end(), d) != set.end();
    };
    const auto all = [&](std::initializer_list<UCharDirection> set) {
        return std::all_of(classes.begin(), classes.end(),
                           [&](UCharDirection d) { return oneOf(d, set); });
    };
    const auto has = [&](UCharDirection d) {
        return std::find(classes.begin(), classes.end(), d) != classes.end();
    };
    if (!has(U_RIGHT_TO_LEFT) && !has(U_RIGHT_TO_LEFT_ARABIC) && !has(U_ARABIC_NUMBER))
        return true;
    std::size_t last = classes.size();
    while (last > 0 && classes[last - 1] == U_DIR_NON_SPACING_MARK)
        --last;
    if (last == 0)
        return false;
    const UCharDirection first = classes.front();
    const UCharDirection end = classes[last - 1];
    if (oneOf(first, {U_RIGHT_TO_LEFT, U_RIGHT_TO_LEFT_ARABIC}))
        return all({U_RIGHT_TO_LEFT, U_RIGHT_TO_LEFT_ARABIC, U_ARABIC_NUMBER, U_EUROPEAN_NUMBER,
                    U_EUROPEAN_NUMBER_SEPARATOR, U_COMMON_NUMBER_SEPARATOR,
                    U_EUROPEAN_NUMBER_TERMINATOR, U_OTHER_NEUTRAL, U_BOUNDARY_NEUTRAL,
                    U_DIR_NON_SPACING_MARK}) &&
               !(has(U_EUROPEAN_NUMBER) && has(U_ARABIC_NUMBER)) &&
               oneOf(end,
                     {U_RIGHT_TO_LEFT, U_RIGHT_TO_LEFT_ARABIC, U_EUROPEAN_NUMBER, U_ARABIC_NUMBER});
    return first == U_LEFT_TO_RIGHT &&
           all({U_LEFT_TO_RIGHT, U_EUROPEAN_NUMBER, U_EUROPEAN_NUMBER_SEPARATOR,
                U_COMMON_NUMBER_SEPARATOR, U_EUROPEAN_NUMBER_TERMINATOR, U_OTHER_NEUTRAL,
                U_BOUNDARY_NEUTRAL, U_DIR_NON_SPACING_MARK}) &&
           oneOf(end, {U_LEFT_TO_RIGHT, U_EUROPEAN_NUMBER});
}

std::vector<std::string_view> dotParts(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t dot = s.find('.', from);
        parts.push_back(
            s.substr(from, dot == std::string_view::npos ? s.size() - from : dot - from));
        if (dot == std::string_view::npos)
            break;
        from = dot + 1;
    }
    return parts;
}

// Whether the name's last label (a final empty one left out) is a number,
// which makes the whole name an IPv4 address or nothing.
bool endsInANumber(std::string_view name) {
    std::vector<std::string_view> parts = dotParts(name);
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos)
        return true;
    return ipv4Number(last).has_value();
}

std::optional<std::string> ipv4(std::string_view name) {
    std::vector<std::string_view> parts = dotParts(name);
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (const std::string_view part : parts) {
        const std::optional<std::uint64_t> n = ipv4Number(part);
        if (!n)
            return std::nullopt;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255)
            return std::nullopt;
    const std::uint64_t lastLimit = std::uint64_t(1) << (8 * (5 - numbers.size()));
    if (numbers.back() >= lastLimit)
        return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) +
           "." + std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// The right-to-left rule over the domain's labels as UTS 46 maps them.
bool bidiAllowed(const std::string& domain) {
    std::string mapped(domain.size() * 2 + 64, '\0');
    UErrorCode error = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length =
        uidna_nameToUnicodeUTF8(mapper(), domain.data(), static_cast<int32_t>(domain.size()),
                                mapped.data(), static_cast<int32_t>(mapped.size()), &info, &error);
    if (error == U_BUFFER_OVERFLOW_ERROR) {
        mapped.assign(static_cast<std::size_t>(length) + 1, '\0');
        error = U_ZERO_ERROR;
        length = uidna_nameToUnicodeUTF8(mapper(), domain.data(),
                                         static_cast<int32_t>(domain.size()), mapped.data(),
                                         static_cast<int32_t>(mapped.size()), &info, &error);
    }
    if (U_FAILURE(error))
        return false;
    mapped.resize(static_cast<std::size_t>(length));
    for (const std::string_view label : dotParts(mapped))
        if (!bidiLabelAllowed(label))
            return false;
    return true;
}

} // namespace

std::optional<std::string> HostToAscii(std::string_view host) {
    if (!host.empty() && host.front() == '[')
        return std::string(host);
    std::string domain = percentDecoded(host);
    // "ẞ" maps to "ß" as UTS 46 has mapped it since 2023; the ICU here still
    // maps it to "ss".
    for (std::size_t at = domain.find("\xE1\xBA\x9E"); at != std::string::npos;
         at = domain.find("\xE1\xBA\x9E", at))
        domain.replace(at, 3, "\xC3\x9F");
    const UIDNA* idna = mapper();
    if (!idna || domain.empty())
        return std::nullopt;
    // What UTS 46 reports of hyphens, empty labels and lengths, which the URL
    // Standard leaves unchecked ("-x.ß", "x..ß" are hosts).
    constexpr std::uint32_t kUnchecked =
        UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
        UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    std::string ascii(domain.size() * 4 + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode error = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length =
            uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                   ascii.data(), static_cast<int32_t>(ascii.size()), &info, &error);
        if (error == U_BUFFER_OVERFLOW_ERROR) {
            ascii.assign(static_cast<std::size_t>(length) + 1, '\0');
            continue;
        }
        if (U_FAILURE(error) || (info.errors & ~kUnchecked) != 0)
            return std::nullopt;
        ascii.resize(static_cast<std::size_t>(length));
        break;
    }
    if (ascii.empty() || !bidiAllowed(domain))
        return std::nullopt;
    for (const char c : ascii)
        if (forbiddenInDomain(static_cast<unsigned char>(c)))
            return std::nullopt;
    if (endsInANumber(ascii))
        return ipv4(ascii);
    return ascii;
}

} // namespace rt
