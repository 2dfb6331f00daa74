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
    // Any other four characters followed by "://". A scheme that names a
    // secure transport is never made plain http, which would send the
    // credentials and tokens of the URL in clear: one that ends in "s"
    // ("ttps", "htps", "h??s") is a damaged "https"; "ftps" and "sftp" are
    // schemes of their own and stay as written, refused as every URL no
    // engine fetches.
    if (url.size() >= 7 && url.compare(4, 3, "://") == 0) {
        const std::string_view scheme = std::string_view(url).substr(0, 4);
        if (!DownloadTarget::NamesSecureTransport(scheme))
            return "http://" + url.substr(7);
        if (rt::EqualsCI(scheme, "ftps") || rt::EqualsCI(scheme, "sftp"))
            return url;
        return "https://" + url.substr(7);
    }
    return url;
}

} // namespace SchemeRepair
