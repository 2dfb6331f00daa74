#include "common/URLPassword.h"

#include <QtCore/QByteArray>

#include <algorithm>

namespace URLPassword {

namespace {

// Where the user information of url lies: [begin, at), at being its "@";
// false when it has none.
bool userInfo(std::string_view url, std::size_t& begin, std::size_t& at) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return false;
    begin = scheme + 3;
    const std::size_t end = url.find_first_of("/?#", begin);
    const std::string_view host =
        url.substr(begin, end == std::string_view::npos ? end : end - begin);
    const std::size_t last = host.rfind('@');
    if (last == std::string_view::npos)
        return false;
    at = begin + last;
    return true;
}

// Where the password of url lies: [begin, begin + length); false when the
// URL has user information without ":" or none at all.
bool passwordAt(std::string_view url, std::size_t& begin, std::size_t& length) {
    std::size_t info = 0;
    std::size_t at = 0;
    if (!userInfo(url, info, at))
        return false;
    const std::size_t colon = url.substr(info, at - info).find(':');
    if (colon == std::string_view::npos)
        return false;
    begin = info + colon + 1;
    length = at - begin;
    return true;
}

} // namespace

Parts Take(std::string_view url) {
    std::size_t begin = 0;
    std::size_t at = 0;
    if (!userInfo(url, begin, at))
        return {std::string(url), {}};
    const std::size_t colon = url.substr(begin, at - begin).find(':');
    if (colon == std::string_view::npos || begin + colon + 1 == at)
        return {std::string(url), {}};
    return {std::string(url.substr(0, begin + colon)) + std::string(url.substr(at)),
            std::string(url.substr(begin + colon + 1, at - begin - colon - 1))};
}

bool AwaitsPassword(std::string_view url) {
    std::size_t begin = 0;
    std::size_t at = 0;
    return userInfo(url, begin, at) &&
           url.substr(begin, at - begin).find(':') == std::string_view::npos;
}

std::string PutBack(std::string_view url, std::string_view password) {
    std::size_t begin = 0;
    std::size_t at = 0;
    if (password.empty() || !AwaitsPassword(url) || !userInfo(url, begin, at))
        return std::string(url);
    return std::string(url.substr(0, at)) + ":" + std::string(password) +
           std::string(url.substr(at));
}

std::string Masked(std::string_view url) {
    const Parts parts = Take(url);
    return parts.password.empty() ? std::string(url) : PutBack(parts.url, kMask);
}

std::string Unmasked(std::string_view shown, std::string_view original) {
    const Parts parts = Take(shown);
    const std::string password = Take(original).password;
    if (parts.password != kMask || password.empty())
        return std::string(shown);
    return PutBack(parts.url, password);
}

std::string Copied(std::string_view shown, std::string_view original, std::size_t from,
                   std::size_t to) {
    to = std::min(to, shown.size());
    from = std::min(from, to);
    const std::string_view selected = shown.substr(from, to - from);
    const std::string password = Take(original).password;
    std::size_t begin = 0;
    std::size_t length = 0;
    if (password.empty() || !passwordAt(shown, begin, length) ||
        shown.substr(begin, length) != kMask || from > begin || to < begin + length)
        return std::string(selected);
    return std::string(shown.substr(from, begin - from)) + password +
           std::string(shown.substr(begin + length, to - begin - length));
}

std::string SecretText(const Named& passwords) {
    std::string secret;
    for (const auto& [name, password] : passwords)
        secret += name + "\t" + QByteArray::fromStdString(password).toBase64().toStdString() + "\n";
    return secret;
}

Named FromSecretText(std::string_view secret) {
    Named out;
    std::size_t at = 0;
    while (at < secret.size()) {
        std::size_t end = secret.find_first_of("\r\n", at);
        if (end == std::string_view::npos)
            end = secret.size();
        const std::string_view line = secret.substr(at, end - at);
        const std::size_t tab = line.find('\t');
        if (tab != std::string_view::npos)
            out[std::string(line.substr(0, tab))] =
                QByteArray::fromBase64(
                    QByteArray::fromRawData(line.data() + tab + 1,
                                            static_cast<qsizetype>(line.size() - tab - 1)))
                    .toStdString();
        at = end + 1;
    }
    return out;
}

} // namespace URLPassword
