#pragma once
#include <cstdint>
#include <string>

// The download windows' progress texts: speed, time left and the
// status line, from byte counts and the tick counter (60 a second). Counts
// are 64-bit, so files past 2 GiB show the right time.
namespace ProgressTexts {
// Whole KB per second of (size - resumed) bytes since startTicks, as decimal
// digits; "" when nothing is measured yet (no start, no time passed, or no
// speed above 0).
std::string SpeedCheck(double size, double resumed, double startTicks, double nowTicks);
// "残：" + the time to fetch (total - received) bytes at `speed` KB/s:
// seconds under a minute, minutes and seconds under an hour, hours and
// minutes up to 10000 hours; "残：---" beyond, when negative, or at speed 0.
std::string RemainTime(double total, double received, std::int64_t speed);
// Round(bytes / 1024) with its digits grouped by three, then " KB".
std::string KBText(double bytes);
// The status line: with a size, remain + four spaces + speed + " KB/s" + four
// spaces + KB of received + " / " + KB of total; without one (total -1 or
// less), speed + " KB/s" + four spaces + KB of received + " / サイズ不明".
std::string StatusLine(double total, double received, const std::string& speed);
} // namespace ProgressTexts
