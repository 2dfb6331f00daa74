#include "single/SchemeRepair.h"

#include "net/DownloadTarget.h"
#include "runtime/Text.h"

#include <string_view>

namespace SchemeRepair {

std::string Repair(const std::string& url) {
    if (rt::StartsWithCI(url, "http://"))
        return url;
    if (rt::StartsWithCI(url, "ttp://"))
        return "h" + url;
    for (const std::string_view pattern : {"hp://", "htp://", "htt://", "tp://", "h??p://",
                                           "h?tp://", "ht?p://", "ht??://", "htt?://"})
        if (rt::StartsWithCI(url, pattern))
            return "http://" + url.substr(pattern.size());
    // Any other four characters followed by "://". A damaged "https" is
    // made https, never plain http, which would send the credentials and
    // tokens of the URL in clear; "ftps" and "sftp" are secure schemes of
    // their own and stay as written, refused as every URL no engine fetches.
    // Any other ("news", "mms" with a letter more) is a damaged "http".
    if (url.size() >= 7 && url.compare(4, 3, "://") == 0) {
        const std::string_view scheme = std::string_view(url).substr(0, 4);
        if (DownloadTarget::DamagedHttps(scheme))
            return "https://" + url.substr(7);
        if (rt::EqualsCI(scheme, "ftps") || rt::EqualsCI(scheme, "sftp"))
            return url;
        return "http://" + url.substr(7);
    }
    return url;
}

} // namespace SchemeRepair
