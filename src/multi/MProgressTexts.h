#pragma once
#include <string>

// The texts a multi-download window shows for a running transfer: sizes in
// kilobytes, the mean speed, the time left and the bar's percentage. Pure;
// every quotient is guarded, so no size, time or speed divides by zero.
namespace multi {

// A byte count in kilobytes: bytes / 1024 rounded, digits grouped by three
// ("1,234,567"); "0" for less than half a kilobyte.
std::string KB(double bytes);

// The size text of a progress report: "1,234/5,678 KB" when the total is
// known (above -1), else "1,234 KB/サイズ不明".
std::string SizeText(double total, double saved);

// The mean speed in whole kilobytes per second of `bytes` fetched in
// `elapsedTicks` ticks (60 a second), as plain digits; "" while no time has
// passed or the speed rounds to 0.
std::string SpeedText(double elapsedTicks, double bytes);

// The time left for total - saved bytes at `speed` KB per second:
// "残：9秒", "残：1分40秒", "残：2時間46分"; "残：---" for an unknown total,
// no speed, a negative time or more than 10000 hours.
std::string RemainTime(double total, double saved, int speed);

// saved / total as a whole percentage from 0 to 100; 0 while the total is
// not above 0.
int Percent(double saved, double total);

} // namespace multi
