/*
 * Checks that the text of curl's progress meter is turned into the percent, amounts, time left and
 * speed that the windows show. The table rows go through ReadLine one line at a time, so they test
 * the columns without any parser state. The Feed tests hand a parser longer output in pieces,
 * where a carriage return or a line feed has to end a line before Current changes. The last test
 * goes the other way and turns shown amounts back into byte counts.
 */
#include "transfer/CurlProgress.h"

#include <gtest/gtest.h>

namespace {

struct LineRow {
    const char* name;
    const char* line;
    int percent;
    const char* sizes;
    // The third time column, in upper case: the row whose columns have moved up by one finds y
    // there and expects Y.
    const char* timeLeft;
    // The average download speed, not the current one in the last column: the gigabyte row holds
    // 112M and 113M and expects 112MB/s.
    const char* speed;
    const char* received;
    // Exact where the shown text is rounded: 900 bytes show as 1KB but stay 900 here.
    double receivedBytes;
    double totalBytes;
};

// GoogleTest finds this through the namespace of LineRow and prints the row's name instead of its
// raw bytes.
void PrintTo(const LineRow& row, std::ostream* os) {
    *os << row.name;
}

// Lines as curl 7.88 prints them, and the odd forms the column rules meet.
const LineRow kLines[] = {
    {"StartOfTransfer",
     "  0     0    0     0    0     0      0      0 --:--:-- --:--:-- --:--:--     0", 0,
     "0KB / 0KB", "--:--:--", "0KB/s", "0KB", 0, 0},
    {"MidTransferInKilobytes",
     " 45 20.0M   45 9216k    0     0  8192k      0  0:00:02  0:00:01  0:00:01 8192k", 45,
     "9216KB / 20.0MB", "0:00:01", "8192KB/s", "9216KB", 9216.0 * 1024, 20.0 * 1024 * 1024},
    {"Finished", "100 20.0M  100 20.0M    0     0   150M      0 --:--:-- --:--:-- --:--:--  150M",
     100, "20.0MB / 20.0MB", "--:--:--", "150MB/s", "20.0MB", 20.0 * 1024 * 1024,
     20.0 * 1024 * 1024},
    {"PlainBytesRoundUpToWholeKilobytes",
     " 50  1025    50   900    0     0    512      0  0:00:01  0:00:01 --:--:--   512", 50,
     "1KB / 2KB", "--:--:--", "1KB/s", "1KB", 900, 1025},
    {"GigabytesAreReadAsSuch",
     " 12 20.0G   12 2457M    0     0  112M      0  0:03:02  0:00:21  0:02:41  113M", 12,
     "2457MB / 20.0GB", "0:02:41", "112MB/s", "2457MB", 2457.0 * 1024 * 1024,
     20.0 * 1024 * 1024 * 1024},
    {"TerabytesAreReadAsSuch",
     "  3 1.50T    3 46.0G    0     0  1.1G      0  0:23:13  0:00:41  0:22:32 1.1G", 3,
     "46.0GB / 1.50TB", "0:22:32", "1.1GB/s", "46.0GB", 46.0 * 1024 * 1024 * 1024,
     1.5 * 1024 * 1024 * 1024 * 1024},
    {"LineWithoutLeadingBlank",
     "100 1953k  100 1953k    0     0   548M      0 --:--:-- --:--:-- --:--:--  635M", 100,
     "1953KB / 1953KB", "--:--:--", "548MB/s", "1953KB", 1953.0 * 1024, 1953.0 * 1024},
    // Three passes that halve runs of blanks leave two of a run of nine: an
    // empty column, and every later one moves up by one.
    {"NineBlanksLeaveAnEmptyColumn", " 10         1000   10   100    0     0    100      0 x y z",
     10, "1KB / 0KB", "Y", "0KB/s", "1KB", 10, 0},
    {"EmptyLine", "", 0, "0KB / 0KB", "", "0KB/s", "0KB", 0, 0},
};

class CurlProgressLines : public ::testing::TestWithParam<LineRow> {};

TEST_P(CurlProgressLines, ColumnsAreReadAsTheWindowsShowThem) {
    const LineRow& row = GetParam();
    const CurlProgress::Reading r = CurlProgress::ReadLine(row.line);
    EXPECT_EQ(r.percent, row.percent);
    EXPECT_EQ(r.sizes, row.sizes);
    EXPECT_EQ(r.timeLeft, row.timeLeft);
    EXPECT_EQ(r.speed, row.speed);
    EXPECT_EQ(r.received, row.received);
    EXPECT_DOUBLE_EQ(r.receivedBytes, row.receivedBytes);
    EXPECT_DOUBLE_EQ(r.totalBytes, row.totalBytes);
}

// The row names become part of the test names, so they have to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, CurlProgressLines, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

// What curl writes to its error stream during a resumed download.
const std::string kMeterOutput =
    "** Resuming transfer from byte position 1000000\n"
    "  % Total    % Received % Xferd  Average Speed   Time    Time     Time  Current\n"
    "                                 Dload  Upload   Total   Spent    Left  Speed\n"
    "\r  0     0    0     0    0     0      0      0 --:--:-- --:--:-- --:--:--     0"
    "\r 37 1953k   37  736k    0     0   700k      0  0:00:02  0:00:01  0:00:01  700k"
    "\r100 1953k  100 1953k    0     0   548M      0 --:--:-- --:--:-- --:--:--  635M\n";

TEST(CurlProgress, TheFinalLineIsReadOnceItsLineFeedArrivesHoweverTheOutputIsCut) {
    // Cuts at 0 and at size() are included, which leaves one of the two pieces empty. Each cut
    // gets a new parser, so no reading is left over from the one before.
    for (std::size_t cut = 0; cut <= kMeterOutput.size(); ++cut) {
        SCOPED_TRACE(cut);
        CurlProgress p;
        p.Feed(std::string_view(kMeterOutput).substr(0, cut));
        p.Feed(std::string_view(kMeterOutput).substr(cut));
        ASSERT_TRUE(p.HasReading());
        EXPECT_EQ(p.Current().percent, 100);
        EXPECT_EQ(p.Current().received, "1953KB");
    }
}

TEST(CurlProgress, AHalfReceivedUpdateIsNotReadAndHeadingsAreNoMeterLines) {
    CurlProgress p;
    const std::size_t fullLines = kMeterOutput.find("\r100");
    // The four added characters are the carriage return and "100". That return ends the 37 percent
    // line, while the "100" has no end yet and must not show.
    p.Feed(kMeterOutput.substr(0, fullLines + 4));
    EXPECT_EQ(p.Current().percent, 37);
    EXPECT_EQ(p.Current().speed, "700KB/s");

    // Three lines complete with their line feeds, which still give no reading; the texts stay at
    // zero amounts.
    CurlProgress headings;
    headings.Feed(kMeterOutput.substr(0, kMeterOutput.find('\r')));
    EXPECT_FALSE(headings.HasReading());
    EXPECT_EQ(headings.Current().sizes, "0KB / 0KB");
    EXPECT_EQ(headings.Current().speed, "0KB/s");

    CurlProgress failure;
    failure.Feed("curl: (7) Failed to connect to 127.0.0.1 port 9: Connection refused\n");
    EXPECT_FALSE(failure.HasReading());
}

// Each unit is a further factor of 1024. A number without a unit counts as 0, not as bytes, as
// "512" shows.
TEST(CurlProgress, ShownAmountsTurnBackIntoBytes) {
    EXPECT_DOUBLE_EQ(CurlProgress::BytesOfText("560KB"), 560.0 * 1024);
    EXPECT_DOUBLE_EQ(CurlProgress::BytesOfText("1.5MB"), 1.5 * 1024 * 1024);
    EXPECT_DOUBLE_EQ(CurlProgress::BytesOfText("20.0GB"), 20.0 * 1024 * 1024 * 1024);
    EXPECT_DOUBLE_EQ(CurlProgress::BytesOfText("2TB"), 2.0 * 1024 * 1024 * 1024 * 1024);
    EXPECT_DOUBLE_EQ(CurlProgress::BytesOfText("0KB"), 0);
    EXPECT_DOUBLE_EQ(CurlProgress::BytesOfText("512"), 0);
    EXPECT_DOUBLE_EQ(CurlProgress::BytesOfText(""), 0);
}

} // namespace
