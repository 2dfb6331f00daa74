/*
 * Checks the texts a download shows and logs, and the repair of damaged URL schemes. ProgressTexts
 * turns byte counts and speeds into the remaining time and the status line; DownloadMessages turns
 * result codes into messages, log lines and the decision to retry. SchemeRepair mends the front of
 * a URL without ever lowering a secure scheme to a plain one.
 */
#include "common/ProgressTexts.h"
#include "single/DownloadMessages.h"
#include "single/SchemeRepair.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sizes are in bytes and the speed is in KB per second; doubles hold sizes beyond the range of a
// 32-bit integer.
struct RemainCase {
    const char* name;
    double total;
    double received;
    long long speed;
    const char* text;
};

// 43750 KB at 350 KB/s is 125 seconds, shown as 2分5秒. From one hour up the seconds are dropped: 4
// GiB at 1024 KB/s is 4096 seconds, or 1時間8分. A speed of zero and a time too long to show both
// give the dashes.
const RemainCase kRemain[] = {
    {"Seconds", 1500 * 1024.0, 0, 50, "残：30秒"},
    {"MinutesAndSeconds", 43750 * 1024.0, 0, 350, "残：2分5秒"},
    {"HoursAndMinutes", 2000000 * 1024.0, 0, 1, "残：555時間33分"},
    {"BeyondTenThousandHours", 40000000000 * 1024.0, 0, 1, "残：---"},
    {"NoSpeed", 1000, 0, 0, "残：---"},
    {"Done", 1000, 1000, 10, "残：0秒"},
    // Past 2 GiB left the count must not wrap.
    {"FourGiBLeft", 4294967296.0, 0, 1024, "残：1時間8分"},
};

class RemainTimeCases : public ::testing::TestWithParam<RemainCase> {};

TEST_P(RemainTimeCases, Text) {
    const RemainCase& c = GetParam();
    EXPECT_EQ(ProgressTexts::RemainTime(c.total, c.received, c.speed), c.text);
}

INSTANTIATE_TEST_SUITE_P(ProgressTexts, RemainTimeCases, ::testing::ValuesIn(kRemain),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressTexts, SpeedAndStatusLine) {
    // 600 KB in 2 s (120 ticks), 100 KB of it resumed: 250 KB/s.
    EXPECT_EQ(ProgressTexts::SpeedCheck(600 * 1024.0, 100 * 1024.0, 1000, 1120), "250");
    EXPECT_EQ(ProgressTexts::SpeedCheck(1000, 0, 0, 120), "") << "no start recorded";
    EXPECT_EQ(ProgressTexts::SpeedCheck(1000, 0, 500, 500), "") << "no time passed";
    // An empty speed leaves its place blank and the remaining time as dashes. A total of -1 means
    // the size is unknown, and the remaining time is then left out.
    EXPECT_EQ(ProgressTexts::StatusLine(56095 * 1024.0, 12345 * 1024.0, ""),
              "残：---     KB/s    12,345 KB / 56,095 KB");
    EXPECT_EQ(ProgressTexts::StatusLine(-1, 2048, "3"), "3 KB/s    2 KB / サイズ不明");
}

TEST(DownloadMessages, TextsAndLines) {
    EXPECT_EQ(DownloadMessages::Message(11, "x"), "タイムアウト");
    // Code 9 passes on the text it is given, while code 11 has a fixed text and ignores the "x"
    // above.
    EXPECT_EQ(DownloadMessages::Message(9, "404 Not Found"), "404 Not Found");
    EXPECT_EQ(DownloadMessages::Message(5, ""), "");
    EXPECT_EQ(DownloadMessages::Message(17, ""), "Socket Error");
    EXPECT_EQ(DownloadMessages::RetryText("403 Forbidden", 3, 5), "403 Forbidden /リトライ3/5");
    EXPECT_EQ(DownloadMessages::ErrorLogLine("http://h/a", "タイムアウト"),
              "Download Error - http://h/a    タイムアウト");
    EXPECT_EQ(DownloadMessages::SegmentErrorLogLine(2, "http://h/a", "タイムアウト"),
              "Download Error - Segment(2)    http://h/a    タイムアウト");
    EXPECT_EQ(DownloadMessages::HistoryResult(""), "Error ");
    // The whole range is walked, so a code that starts or stops being retried by mistake shows up;
    // 8, 9 and 11 are the ones retried.
    for (int code = 0; code <= 17; ++code)
        EXPECT_EQ(DownloadMessages::Retried(code), code == 8 || code == 9 || code == 11) << code;
}

struct SchemeCase {
    const char* name;
    const char* in;
    const char* out;
};

// Any four characters before "://" count as a damaged http, so the real four-letter schemes sftp
// and ftps need to be exempt. "TTP" just gets an h in front and keeps its capitals. "tp:/" lacks
// the second slash and is left alone.
const SchemeCase kSchemes[] = {
    {"Right", "HTTP://h/a", "HTTP://h/a"},
    {"TtpGetsH", "TTP://h/a", "hTTP://h/a"},
    {"Hp", "hp://h/a", "http://h/a"},
    {"Htp", "htp://h/a", "http://h/a"},
    {"Htt", "htt://h/a", "http://h/a"},
    {"Tp", "tp://h/a", "http://h/a"},
    {"Masked", "h??p://h/a", "http://h/a"},
    {"MaskedTail", "ht??://h/a", "http://h/a"},
    {"AnyFour", "hxyp://h/a", "http://h/a"},
    {"Https", "https://h/a", "https://h/a"},
    {"Ftp", "ftp://h/a", "ftp://h/a"},
    {"Mms", "mms://h/a", "mms://h/a"},
    {"Short", "tp:/", "tp:/"},
    // A damaged scheme that names a secure transport is never made plain
    // http, which would send the user's credentials and tokens in clear: a
    // damaged "https" becomes "https", the secure schemes of other protocols
    // stay as written (and are refused as no URL the engines fetch).
    {"TtpsIsHttps", "ttps://u:p@h/a?token=1", "https://u:p@h/a?token=1"},
    {"TtpsInCapitals", "TTPS://h/a", "https://h/a"},
    {"HtpsIsHttps", "htps://h/a", "https://h/a"},
    {"MaskedSecure", "h??s://h/a", "https://h/a"},
    {"AnyFourEndingInS", "hxys://h/a", "https://h/a"},
    {"Tps", "tps://h/a", "tps://h/a"},
    {"Ps", "ps://h/a", "ps://h/a"},
    {"Sftp", "sftp://u:p@h/a", "sftp://u:p@h/a"},
    {"Ftps", "ftps://u:p@h/a", "ftps://u:p@h/a"},
    {"FtpsInCapitals", "FTPS://h/a", "FTPS://h/a"},
    {"MaskedTtps", "?tps://h/a", "https://h/a"},
    // Four characters that spell no https are a damaged http, as any other
    // four are.
    {"NewsIsNoHttps", "news://h/a", "http://h/a"},
    {"NewsInCapitals", "NEWS://h/a", "http://h/a"},
    {"FourEndingInSIsNoHttps", "wsss://h/a", "http://h/a"},
    {"TtpsWithAnotherLetter", "txps://h/a", "http://h/a"},
};

class SchemeRepairCases : public ::testing::TestWithParam<SchemeCase> {};

TEST_P(SchemeRepairCases, RepairsOnceAndStays) {
    const SchemeCase& c = GetParam();
    EXPECT_EQ(SchemeRepair::Repair(c.in), c.out);
    // A repaired URL may pass through again, so a second repair must change nothing: hTTP, made
    // from TTP, has to be accepted as it is.
    EXPECT_EQ(SchemeRepair::Repair(SchemeRepair::Repair(c.in)), c.out);
}

INSTANTIATE_TEST_SUITE_P(SchemeRepair, SchemeRepairCases, ::testing::ValuesIn(kSchemes),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
