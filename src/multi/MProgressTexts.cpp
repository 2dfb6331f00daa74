/*
 * Turns byte and tick counts into the texts and bar value of a running transfer, each from its
 * arguments alone. Guards written as !(x > 0) also send a NaN to the early return.
 */
#include "multi/MProgressTexts.h"

#include "common/ProgressTexts.h"

#include "runtime/Text.h"

#include <algorithm>
#include <cmath>

namespace multi {

std::string KB(double bytes) {
    return rt::Format(std::round(bytes / 1024.0), "###,###,###,##0");
}

std::string SizeText(double total, double saved) {
    if (total > -1)
        return KB(saved) + "/" + KB(total) + " KB";
    return KB(saved) + " KB/サイズ不明";
}

std::string SpeedText(double elapsedTicks, double bytes) {
    const double seconds = elapsedTicks / 60.0;
    if (!(seconds > 0))
        return {};
    // 1,048,576 bytes in 120 ticks: 2 seconds, 524,288 bytes a second, "512".
    const double speed = std::round(bytes / seconds / 1024.0);
    if (!(speed > 0))
        return {};
    return rt::Str(speed);
}

std::string RemainTime(double total, double saved, int speed) {
    // The single-download window words the time left the same way; only an
    // unknown total is this window's own case.
    if (total < 0)
        return "残：---";
    return ProgressTexts::RemainTime(total, saved, speed);
}

int Percent(double saved, double total) {
    if (!(total > 0))
        return 0;
    // Truncated, so 99.9 shows as 99; the clamp holds at 100 when saved exceeds total.
    const double p = std::trunc(saved / total * 100.0);
    return static_cast<int>(std::clamp(p, 0.0, 100.0));
}

} // namespace multi
