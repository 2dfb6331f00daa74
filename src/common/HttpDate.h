#pragma once
#include <QtCore/QDateTime>

#include <cstdint>
#include <functional>
#include <string_view>

namespace myglobal {

// The local offset from GMT, in seconds east, that a time zone's rules give
// at a moment (seconds since 1970-01-01 00:00 GMT).
using LocalOffsetAt = std::function<int(std::int64_t utcSeconds)>;

// The offset of the computer's time zone at that moment, daylight saving
// included.
int SystemLocalOffsetAt(std::int64_t utcSeconds);

// A Last-Modified value (the HTTP date "Wdy, DD Mon YYYY hh:mm:ss GMT", as
// received after the header name and trimmed) as local time: the result's
// date() and time() are the local wall-clock reading and its offsetFromUtc()
// the offset the zone's rules give for that very moment, so a summer date and
// a winter date are each moved by their own offset.
//
// The value is lower-cased and cut at every single space: field 2 is the day,
// 3 the month name ("jan" to "dec"), 4 the year, 5 the time as hh:mm:ss; the
// weekday and the zone name are not read (a date ending in "+0900" is still
// taken as GMT). Numbers are read from the start of their field, 0 when there
// is none; an unknown month name keeps the month of the current local date.
// Out-of-range fields carry (day 0 is the last day of the month before, hour
// 25 the next day). Never fails: any text gives a valid date, the year read
// being held within 0 to 9999.
QDateTime MG_GetGMT_Date(std::string_view value);

// The same with the zone rules and the current moment given, for tests and
// for callers that know them.
QDateTime MG_GetGMT_Date(std::string_view value, const LocalOffsetAt& offsetAt,
                         std::int64_t nowUtcSeconds);

} // namespace myglobal
