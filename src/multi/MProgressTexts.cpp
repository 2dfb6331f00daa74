#include "multi/MProgressTexts.h"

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
    const double speed = std::round(bytes / seconds / 1024.0);
    if (!(speed > 0))
        return {};
    return rt::Str(speed);
}

std::string RemainTime(double total, double saved, int speed) {
    const std::string none = "残：---";
    if (total < 0 || speed <= 0)
        return none;
    const double remainKB = std::round(std::trunc(total - saved) / 1024.0);
    const double s = std::round(remainKB / speed);
    const double m = std::floor(s / 60.0);
    if (m < 0)
        return none;
    if (m == 0)
        return "残：" + rt::Str(s) + "秒";
    if (m < 60)
        return "残：" + rt::Str(m) + "分" + rt::Str(std::fmod(s, 60.0)) + "秒";
    const double h = std::floor(m / 60.0);
    if (h > 10000)
        return none;
    return "残：" + rt::Str(h) + "時間" + rt::Str(std::fmod(m, 60.0)) + "分";
}

int Percent(double saved, double total) {
    if (!(total > 0))
        return 0;
    const double p = std::trunc(saved / total * 100.0);
    return static_cast<int>(std::clamp(p, 0.0, 100.0));
}

} // namespace multi
