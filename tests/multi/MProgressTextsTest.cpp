/*
 * Checks the texts and the percentage shown for a download's progress, including the inputs for
 * which no figure can be given.
 */
#include "multi/MProgressTexts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TextCase {
    const char* name;
    std::string got;
    std::string expected;
};

// SpeedText counts time in sixtieths of a second: 30 * 60 is 30 s, and 3072000 bytes are 3000 KB,
// hence 100. RemainTime takes total, fetched and KB/s: 102400000 bytes are 100000 KB, or 10000 s
// at 10 KB/s, shown as 2 hours 46 minutes with the 40 seconds dropped.
TEST(MProgressTexts, SizesSpeedsAndTimesLeft) {
    const TextCase cases[] = {
        {"1 MiB in KB", multi::KB(1048576), "1,024"},
        {"grouped by three", multi::KB(1234567.0 * 1024), "1,234,567"},
        {"under half a KB", multi::KB(400), "0"},
        {"known total", multi::SizeText(5678.0 * 1024, 1234.0 * 1024), "1,234/5,678 KB"},
        {"unknown total", multi::SizeText(-1, 1234.0 * 1024), "1,234 KB/サイズ不明"},
        {"100 KB/s after 30 s", multi::SpeedText(30 * 60, 3072000), "100"},
        {"no time passed", multi::SpeedText(0, 3072000), ""},
        {"nothing fetched yet", multi::SpeedText(60, 0), ""},
        {"fewer bytes than resumed", multi::SpeedText(60, -500), ""},
        {"seconds", multi::RemainTime(90000, 0, 10), "残：9秒"},
        {"minutes", multi::RemainTime(1024000, 0, 10), "残：1分40秒"},
        {"hours", multi::RemainTime(102400000, 0, 10), "残：2時間46分"},
        {"unknown total", multi::RemainTime(-1, 500, 10), "残：---"},
        {"no speed", multi::RemainTime(1000000, 0, 0), "残：---"},
        {"past the total", multi::RemainTime(1000, 200000, 10), "残：---"},
        {"over 10000 hours", multi::RemainTime(1e15, 0, 1), "残：---"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;
}

// 199 of 200 is 99.5 and shows 99, so 100 is not reached early. A total of 0 or less gives 0
// instead of a division.
TEST(MProgressTexts, PercentStaysWithinTheBar) {
    EXPECT_EQ(multi::Percent(50, 200), 25);
    EXPECT_EQ(multi::Percent(199, 200), 99);
    EXPECT_EQ(multi::Percent(10, 0), 0);
    EXPECT_EQ(multi::Percent(10, -1), 0);
    EXPECT_EQ(multi::Percent(300, 200), 100);
}

} // namespace
