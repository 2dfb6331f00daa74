#pragma once
#include <map>
#include <string>
#include <string_view>

// Where the credentials and cookies of one fetch may go while the fetch is
// redirected (by a Location, a page refresh or a restart for a cookie) on the
// same socket. An origin is scheme, host and port ("https://host:443").
//
//   - The owner's credentials belong to the origin of the first start; a URL
//     that carries "user:pass@", or the account saved for a URL, gives
//     credentials of the origin it names. A start at any other origin drops
//     them, so a redirect to another host, port or scheme (https to http
//     among them) never carries them.
//   - The owner's cookies, and the lines of the user's header set that carry
//     credentials (Authorization, Proxy-Authorization, Cookie), go only to
//     the origin of the first start.
//   - A cookie that an answer of the fetch set goes wherever its Set-Cookie
//     attributes let it (myglobal::MG_Cookie against the page that set it).
//
// The probe and the segment socket keep one each and clear it with their
// reset; the socket itself holds the values.
class OriginScope {
public:
    // "http://" or "https://", the host in lower case, ":" and the port.
    static std::string Origin(bool secure, std::string_view host, int port);

    void Reset();

    // Called at every start of the fetch with the origin started. False when
    // the credentials the socket holds must be dropped now. `given`: the start
    // brings credentials of its own (the URL carries them, or an account is
    // saved for it), which then belong to `origin`.
    bool CredentialsStay(const std::string& origin, bool given);

    // Whether the start under way (the last CredentialsStay) is at the
    // origin of the first start.
    bool AtFirstOrigin() const { return current_ == cookieOrigin_; }
    // The origin of the start under way.
    const std::string& Current() const { return current_; }

    // A response of the fetch at `pageURL` set this cookie.
    void NoteSetBy(std::string_view cookieName, const std::string& pageURL,
                   std::string_view setCookieText);

    // Whether the cookie named `cookieName` goes with a request for `url`,
    // whose origin is `origin`.
    bool CookieGoes(std::string_view cookieName, const std::string& origin,
                    const std::string& url) const;

private:
    std::string credentialOrigin_;
    std::string cookieOrigin_;
    std::string current_;
    // By lower-case cookie name: the page that set it, Chr(1), the Set-Cookie
    // text, as myglobal::MG_Cookie reads a cookie entry.
    std::map<std::string, std::string> setBy_;
};
