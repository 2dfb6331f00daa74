/*
 * Turns byte counts and ticks into the texts of a transfer's progress display. SpeedCheck's digits
 * are handed back to StatusLine as text, which reads them as a number for RemainTime and also
 * prints them unchanged. The functions keep no state.
 */
#include "common/ProgressTexts.h"

#include "runtime/Text.h"

#include <cmath>
#include <cstdlib>

namespace ProgressTexts {

std::string SpeedCheck(double size, double resumed, double startTicks, double nowTicks) {
    if (startTicks <= 0 || nowTicks <= startTicks)
        return {};
    // From tick 60 to 180 is 2 seconds; 2048000 bytes in that time give 1000 KB/s.
    const double seconds = (nowTicks - startTicks) / 60.0;
    const double speed = std::round((size - resumed) / seconds / 1024.0);
    // Rounding comes first, so less than half a KB/s counts as no speed. The negated test also
    // catches NaN.
    if (!(speed > 0))
        return {};
    return std::to_string(static_cast<std::int64_t>(speed));
}

std::string RemainTime(double total, double received, std::int64_t speed) {
    if (speed <= 0)
        return "残：---";
    const auto bytes = static_cast<std::int64_t>(total - received);
    const auto kb = static_cast<std::int64_t>(std::llround(static_cast<double>(bytes) / 1024.0));
    // 10240 KB at 100 KB/s is 102.4, rounded to 102 seconds: 1 minute 42.
    const auto seconds = static_cast<std::int64_t>(
        std::llround(static_cast<double>(kb) / static_cast<double>(speed)));
    // Floor, not integer division: -1 second must give minute -1 for the check below, where
    // division would give 0 and show a negative time.
    const std::int64_t minutes =
        static_cast<std::int64_t>(std::floor(static_cast<double>(seconds) / 60.0));
    if (minutes < 0)
        return "残：---";
    if (minutes == 0)
        return "残：" + std::to_string(seconds) + "秒";
    if (minutes < 60)
        return "残：" + std::to_string(minutes) + "分" + std::to_string(seconds % 60) + "秒";
    const std::int64_t hours = minutes / 60;
    if (hours > 10000)
        return "残：---";
    return "残：" + std::to_string(hours) + "時間" + std::to_string(minutes % 60) + "分";
}

std::string KBText(double bytes) {
    return rt::Format(std::round(bytes / 1024.0), "###,###,###,###") + " KB";
}

std::string StatusLine(double total, double received, const std::string& speed) {
    if (total <= -1)
        return speed + " KB/s    " + KBText(received) + " / サイズ不明";
    const std::int64_t n = speed.empty() ? 0 : std::atoll(speed.c_str());
    return RemainTime(total, received, n) + "    " + speed + " KB/s    " + KBText(received) +
           " / " + KBText(total);
}

} // namespace ProgressTexts
