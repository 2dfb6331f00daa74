#include "net/RedirectResolver.h"

#include "runtime/Text.h"

#include <algorithm>
#include <vector>

namespace {

// The host part and path of the base, without scheme, query or fragment, cut
// at "/": the fields P of the base.
std::vector<std::string_view> baseFields(std::string_view base) {
    if (rt::StartsWithCI(base, "http://"))
        base.remove_prefix(7);
    else if (rt::StartsWithCI(base, "https://"))
        base.remove_prefix(8);
    base = base.substr(0, base.find_first_of("?#"));
    std::vector<std::string_view> fields;
    while (true) {
        const std::size_t at = base.find('/');
        fields.push_back(base.substr(0, at));
        if (at == std::string_view::npos)
            break;
        base.remove_prefix(at + 1);
    }
    return fields;
}

// The first n fields, each followed by "/"; never fewer than the host.
std::string folders(const std::vector<std::string_view>& fields, long n) {
    n = std::clamp<long>(n, 1, static_cast<long>(fields.size()));
    std::string out;
    for (long i = 0; i < n; ++i) {
        out += fields[static_cast<std::size_t>(i)];
        out += '/';
    }
    return out;
}

} // namespace

std::string RedirectResolver::Resolve(std::string_view value, std::string_view base, bool secure) {
    if (rt::StartsWithCI(value, "http://") || rt::StartsWithCI(value, "https://") ||
        rt::StartsWithCI(value, "ftp://"))
        return std::string(value);
    const std::string scheme = secure ? "https://" : "http://";
    const std::vector<std::string_view> p = baseFields(base);
    const long f = static_cast<long>(p.size());
    if (value.starts_with("./"))
        return scheme + folders(p, f - 1) + std::string(value.substr(2));
    if (value.starts_with("../")) {
        long steps = 0;
        while (value.starts_with("../")) {
            value.remove_prefix(3);
            ++steps;
        }
        return scheme + folders(p, f - 1 - steps) + std::string(value);
    }
    if (value.starts_with("/"))
        return scheme + folders(p, 1) + std::string(value.substr(1));
    return scheme + folders(p, f - 1) + std::string(value);
}
