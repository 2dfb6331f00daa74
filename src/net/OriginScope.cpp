/*
 * Tracks one fetch across its redirects by comparing origin strings exactly. CredentialsStay runs
 * first at a start, as it records the first origin that CookieGoes falls back on until Reset.
 */
#include "net/OriginScope.h"

#include "common/CookieStore.h"
#include "common/HeaderValue.h"
#include "common/URIed.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    // Taken as unsigned char because tolower is undefined for negative values.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

} // namespace

std::string OriginScope::Origin(bool secure, std::string_view host, int port) {
    return std::string(secure ? "https://" : "http://") + lowerAscii(URIed::AceHost(host)) + ":" +
           std::to_string(port);
}

void OriginScope::Reset() {
    credentialOrigin_.clear();
    cookieOrigin_.clear();
    current_.clear();
    setBy_.clear();
}

bool OriginScope::CredentialsStay(const std::string& origin, bool given) {
    current_ = origin;
    if (cookieOrigin_.empty())
        cookieOrigin_ = origin;
    // After a start at A, one at B with given set moves the credentials to B; going back to A
    // without any then returns false, though cookieOrigin_ is still A.
    if (given || credentialOrigin_.empty()) {
        credentialOrigin_ = origin;
        return true;
    }
    return credentialOrigin_ == origin;
}

void OriginScope::NoteSetBy(std::string_view cookieName, const std::string& pageURL,
                            std::string_view setCookieText) {
    setBy_[lowerAscii(cookieName)] = pageURL + "\x01" + myglobal::StripHeaderBreaks(setCookieText);
}

bool OriginScope::CookieGoes(std::string_view cookieName, const std::string& origin,
                             const std::string& url) const {
    const auto set = setBy_.find(lowerAscii(cookieName));
    // An answer's cookie is judged by its latest Set-Cookie alone, even at the first origin.
    if (set != setBy_.end())
        return myglobal::MG_Cookie(url, set->second);
    return origin == cookieOrigin_;
}
