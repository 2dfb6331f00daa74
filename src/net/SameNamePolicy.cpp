/*
 * Turns an item's optional policy text into a number, or takes the fallback when there is none.
 */
#include "net/SameNamePolicy.h"

#include "runtime/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace SameNamePolicy {

int Effective(const std::optional<std::string>& own, int fallback) {
    if (!own)
        return fallback;
    const double v = rt::Val(*own);
    if (!std::isfinite(v))
        return 0;
    // Clamped while still a double, because casting a value outside int's range is undefined; 2.9
    // becomes 2.
    return static_cast<int>(std::clamp(std::trunc(v),
                                       static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

} // namespace SameNamePolicy
