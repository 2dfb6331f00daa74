/*
 * Checks how an HTTP date becomes a QDateTime in local time. The reader takes the date text, a
 * function that gives the local offset for a UTC moment, and the current time. Most tests pass all
 * three, so their results depend neither on the computer's zone nor on its clock. The last test
 * passes only the text and compares the result with Qt's own local conversion.
 */
#include "common/HttpDate.h"

#include <QtCore/QTimeZone>
#include <gtest/gtest.h>
#include <string>

namespace {

using myglobal::MG_GetGMT_Date;

constexpr std::int64_t kUtc19941106 = 784111777; // Sun, 06 Nov 1994 08:49:37 GMT

// Seconds since the epoch for a UTC calendar time, so expected moments can be written as dates.
std::int64_t utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch();
}

// Gives the same offset for every moment. The seconds are captured by value because the returned
// function outlives this call.
myglobal::LocalOffsetAt fixedOffset(int seconds) {
    return [seconds](std::int64_t) {
        return seconds;
    };
}

// The wall clock expected after the offset is added, not the GMT fields of the input.
struct Local {
    int year, month, day, hour, minute, second;
};

// The offset is in seconds, positive to the east, and now is a UTC moment in seconds.
struct DateCase {
    const char* name;
    const char* value;
    int offset;
    std::int64_t now;
    Local want;
};

// The "now" of every row lies in March 2024 (local March for every offset
// used), which only rows with an unknown month name read.
const std::int64_t kNow = utc(2024, 3, 15, 12);

// The table copies kNow while it is initialised, so kNow must stay defined above it. With 32400
// seconds, 08:49:37 reads as 17:49:37. In CurrentMonthIsTheLocalOne, now is 31 January 20:00 UTC,
// which is already 1 February at that offset, so the unknown month becomes February. Fields out of
// range carry over: 25:00:61 on the 6th is 01:01:01 on the 7th.
const DateCase kDateCases[] = {
    {"EastOffset", "Sun, 06 Nov 1994 08:49:37 GMT", 32400, kNow, {1994, 11, 6, 17, 49, 37}},
    {"WestOffset", "Sun, 06 Nov 1994 08:49:37 GMT", -18000, kNow, {1994, 11, 6, 3, 49, 37}},
    {"NoOffset", "Sun, 06 Nov 1994 08:49:37 GMT", 0, kNow, {1994, 11, 6, 8, 49, 37}},
    {"CarriesIntoTheNextYear",
     "Fri, 31 Dec 1999 23:30:00 GMT",
     32400,
     kNow,
     {2000, 1, 1, 8, 30, 0}},
    {"CarriesBackIntoTheYearBefore",
     "Sat, 01 Jan 2000 02:00:00 GMT",
     -18000,
     kNow,
     {1999, 12, 31, 21, 0, 0}},
    {"CarriesIntoTheNextMonth",
     "Tue, 31 Jan 2023 20:00:00 GMT",
     32400,
     kNow,
     {2023, 2, 1, 5, 0, 0}},
    {"LeapDay", "Wed, 28 Feb 2024 22:00:00 GMT", 7200, kNow, {2024, 2, 29, 0, 0, 0}},
    {"MonthNameInUpperCase", "SUN, 06 NOV 1994 08:49:37 GMT", 0, kNow, {1994, 11, 6, 8, 49, 37}},
    {"MonthNameCapitalised", "sun, 06 Nov 1994 08:49:37 gmt", 0, kNow, {1994, 11, 6, 8, 49, 37}},
    {"ZoneNameNotRead", "Sun, 06 Nov 1994 08:49:37 +0900", 0, kNow, {1994, 11, 6, 8, 49, 37}},
    {"UnknownMonthKeepsTheCurrentOne",
     "Sun, 06 November 1994 08:49:37 GMT",
     0,
     kNow,
     {1994, 3, 6, 8, 49, 37}},
    {"CurrentMonthIsTheLocalOne",
     "x, 10 ??? 2001 00:00:00 GMT",
     32400,
     utc(2024, 1, 31, 20),
     {2001, 2, 10, 9, 0, 0}},
    {"MissingTimeIsMidnight", "Sun, 06 Nov 1994", 0, kNow, {1994, 11, 6, 0, 0, 0}},
    {"DayZeroIsTheLastOfTheMonthBefore",
     "x, 0 Mar 2023 10:00:00 GMT",
     0,
     kNow,
     {2023, 2, 28, 10, 0, 0}},
    {"HourPast23CarriesIntoTheNextDay",
     "x, 06 Nov 1994 25:00:61 GMT",
     0,
     kNow,
     {1994, 11, 7, 1, 1, 1}},
    {"YearHeldAt9999", "x, 01 Jan 20000 00:00:00 GMT", 0, kNow, {9999, 1, 1, 0, 0, 0}},
};

class GmtDateTable : public testing::TestWithParam<DateCase> {};

TEST_P(GmtDateTable, GivesTheLocalReading) {
    const DateCase& c = GetParam();
    const QDateTime d = MG_GetGMT_Date(c.value, fixedOffset(c.offset), c.now);
    // Stops the test here, since comparing the fields of an invalid date would say nothing.
    ASSERT_TRUE(d.isValid());
    EXPECT_EQ(d.date(), QDate(c.want.year, c.want.month, c.want.day));
    EXPECT_EQ(d.time(), QTime(c.want.hour, c.want.minute, c.want.second));
    // The result must carry its offset as well as the shifted clock, or converting it back would
    // give another moment.
    EXPECT_EQ(d.offsetFromUtc(), c.offset);
}

INSTANTIATE_TEST_SUITE_P(HttpDate, GmtDateTable, testing::ValuesIn(kDateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The offsets run from twelve hours west to fourteen east. Only the clock reading may change with
// them, not the moment.
TEST(HttpDate, TheMomentIsTheGmtOneWhateverTheOffset) {
    for (const int offset : {-43200, -18000, 0, 32400, 50400})
        EXPECT_EQ(MG_GetGMT_Date("Sun, 06 Nov 1994 08:49:37 GMT", fixedOffset(offset), kNow)
                      .toSecsSinceEpoch(),
                  kUtc19941106);
}

// Covers a form with a full day name and dashes, one without commas, and plain garbage. Only a
// valid date that differs from the true moment is required; which date comes out is left open.
TEST(HttpDate, OlderDateFormsAreNotRecognisedButStillGiveADate) {
    for (const char* value : {"Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994", "",
                              "garbage", "a b c d e f g"}) {
        const QDateTime d = MG_GetGMT_Date(value, fixedOffset(0), kNow);
        EXPECT_TRUE(d.isValid()) << value;
        EXPECT_NE(d.toSecsSinceEpoch(), kUtc19941106) << value;
    }
}

// Each date is moved by the offset in force at its own moment, not by one
// offset for the whole run: a summer date and a winter date differ by an hour
// in a zone with daylight saving.
TEST(HttpDate, EachDateTakesTheOffsetOfItsOwnMoment) {
    // The switch is at 01:00 UTC. One second earlier, 00:59:59 plus 3600 reads 01:59:59; at the
    // switch, 01:00:00 plus 7200 reads 03:00:00, so the local hour from two to three never
    // appears.
    const std::int64_t switchAt = utc(2024, 3, 31, 1);
    const myglobal::LocalOffsetAt rules = [switchAt](std::int64_t t) {
        return t < switchAt ? 3600 : 7200;
    };
    const QDateTime before = MG_GetGMT_Date("Sun, 31 Mar 2024 00:59:59 GMT", rules, kNow);
    const QDateTime after = MG_GetGMT_Date("Sun, 31 Mar 2024 01:00:00 GMT", rules, kNow);
    EXPECT_EQ(before.time(), QTime(1, 59, 59));
    EXPECT_EQ(before.offsetFromUtc(), 3600);
    EXPECT_EQ(after.time(), QTime(3, 0, 0));
    EXPECT_EQ(after.offsetFromUtc(), 7200);
}

TEST(HttpDate, RealZoneRulesMoveWinterAndSummerDatesApart) {
    const QTimeZone berlin("Europe/Berlin");
    // Zone data comes from the system or from Qt's build, so a computer without it skips the test
    // instead of failing.
    if (!berlin.isValid())
        GTEST_SKIP() << "no time zone data for Europe/Berlin";
    const myglobal::LocalOffsetAt rules = [&berlin](std::int64_t t) {
        return berlin.offsetFromUtc(QDateTime::fromSecsSinceEpoch(t, Qt::UTC));
    };
    // Berlin is one hour ahead of UTC in January and two in July, so noon GMT reads 13:00 and
    // 14:00.
    EXPECT_EQ(MG_GetGMT_Date("Mon, 15 Jan 2024 12:00:00 GMT", rules, kNow).time(), QTime(13, 0));
    EXPECT_EQ(MG_GetGMT_Date("Mon, 15 Jul 2024 12:00:00 GMT", rules, kNow).time(), QTime(14, 0));
}

TEST(HttpDate, WithoutInjectionTheComputersZoneReadsTheDate) {
    // One moment in November and one in July, so a computer whose zone has daylight saving is
    // tested on both sides of it.
    for (const std::int64_t moment : {kUtc19941106, utc(2024, 7, 15, 12)}) {
        const QString value =
            QDateTime::fromSecsSinceEpoch(moment, Qt::UTC).toString("ddd, dd MMM yyyy hh:mm:ss") +
            " GMT";
        const QDateTime d = MG_GetGMT_Date(value.toStdString());
        const QDateTime local = QDateTime::fromSecsSinceEpoch(moment, Qt::LocalTime);
        // The moment must match in whatever zone the test runs; the date and time then show that
        // the clock reading is the local one.
        EXPECT_EQ(d.toSecsSinceEpoch(), moment);
        EXPECT_EQ(d.date(), local.date());
        EXPECT_EQ(d.time(), local.time());
    }
}

} // namespace
