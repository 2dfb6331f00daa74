/*
 * Cuts a string at a separator by repeated forward searches and keeps no state between calls.
 */
#include "common/myNTFCF.h"

#include "runtime/Thread.h"

#include <limits>

namespace myNTFCF {

std::string MG_nthField(std::string_view s, std::string_view sep, int n) {
    if (n < 1)
        return std::string(s);
    if (sep.empty())
        return n == 1 ? std::string(s) : std::string();
    std::size_t start = 0;
    for (int i = 1;; ++i) {
        const std::size_t at = s.find(sep, start);
        // The rest after the last separator is field i: "a,b" with n = 3 fails here at i = 2 and
        // gives "".
        if (at == std::string_view::npos)
            return i == n ? std::string(s.substr(start)) : std::string();
        // s and sep are views read again after this, so their text must outlive the yield
        // unchanged.
        rt::yieldToLoop();
        if (i == n)
            return std::string(s.substr(start, at - start));
        start = at + sep.size();
    }
}

int MG_countFields(std::string_view s, std::string_view sep) {
    if (sep.empty())
        return 1;
    int count = 1;
    for (std::size_t at = s.find(sep); at != std::string_view::npos;
         at = s.find(sep, at + sep.size())) {
        // Stops at the largest int, as signed overflow is undefined.
        if (count < std::numeric_limits<int>::max())
            ++count;
        rt::yieldToLoop();
    }
    return count;
}

} // namespace myNTFCF
