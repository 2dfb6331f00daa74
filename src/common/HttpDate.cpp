#include "common/HttpDate.h"

#include "common/FieldCursor.h"
#include "runtime/Text.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace myglobal {

namespace {

constexpr std::int64_t kDaySeconds = 86400;

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar
// (year 0 is the year before year 1), for any month 1 to 12.
std::int64_t daysFromCivil(std::int64_t y, int m, std::int64_t d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The month (1 to 12) of the day that lies `days` after 1970-01-01.
int monthOfDay(std::int64_t days) {
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    return static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// The number at the start of a field, whole, held within [lo, hi].
std::int64_t fieldNumber(std::string_view field, double lo, double hi) {
    const double v = rt::Val(field);
    if (std::isnan(v))
        return 0;
    return static_cast<std::int64_t>(std::clamp(std::trunc(v), lo, hi));
}

int monthNumber(std::string_view name) {
    static constexpr std::array<std::string_view, 12> kMonths = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    for (std::size_t i = 0; i < kMonths.size(); ++i)
        if (kMonths[i] == name)
            return static_cast<int>(i) + 1;
    return 0;
}

} // namespace

int SystemLocalOffsetAt(std::int64_t utcSeconds) {
    return QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::LocalTime).offsetFromUtc();
}

QDateTime MG_GetGMT_Date(std::string_view value) {
    return MG_GetGMT_Date(value, SystemLocalOffsetAt, QDateTime::currentSecsSinceEpoch());
}

QDateTime MG_GetGMT_Date(std::string_view value, const LocalOffsetAt& offsetAt,
                         std::int64_t nowUtcSeconds) {
    myNTFCF::FieldCursor fields(rt::Lowercase(value), " ");
    // Day and clock fields may carry over a few thousand years at most, so
    // the sums below stay far inside what QDateTime holds.
    constexpr double kCarry = 1e6;
    const std::int64_t day = fieldNumber(fields.NthFieldView(2), -kCarry, kCarry);
    int month = monthNumber(fields.NthFieldView(3));
    const std::int64_t year = fieldNumber(fields.NthFieldView(4), 0, 9999);
    myNTFCF::FieldCursor clock(std::string(fields.NthFieldView(5)), ":");
    const std::int64_t hour = fieldNumber(clock.NthFieldView(1), -kCarry, kCarry);
    const std::int64_t minute = fieldNumber(clock.NthFieldView(2), -kCarry, kCarry);
    const std::int64_t second = fieldNumber(clock.NthFieldView(3), -kCarry, kCarry);

    if (month == 0) {
        const std::int64_t localNow = nowUtcSeconds + offsetAt(nowUtcSeconds);
        month = monthOfDay(floorDiv(localNow, kDaySeconds));
    }

    const std::int64_t utc = (daysFromCivil(year, month, 1) + day - 1) * kDaySeconds + hour * 3600 +
                             minute * 60 + second;
    return QDateTime::fromSecsSinceEpoch(utc, Qt::OffsetFromUTC, offsetAt(utc));
}

} // namespace myglobal
