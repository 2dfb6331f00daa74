#include "single/SchemeRepair.h"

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
    // Any other four characters followed by "://" ("ttps://" among them).
    if (url.size() >= 7 && url.compare(4, 3, "://") == 0)
        return "http://" + url.substr(7);
    return url;
}

} // namespace SchemeRepair
