#pragma once
#include <string>
#include <vector>

// Counting with letters: base 26 with "a" as the zero digit, most significant
// letter first, so a = 0, z = 25, ba = 26, zz = 675, and leading "a" letters
// change nothing (aab, ab and b are all 1). Letters of either case are read,
// lower case is written; any other byte counts as the digit 0. A value is
// written back through a 32-bit signed integer, so values run from 0 to
// 2147483647 (gytisyx); larger values are taken as 2147483647.
//
// The loops yield to the event loop at every step.
namespace RomanRenban {

// One letter to its base-26 digit character: a-j give "0"-"9", k-z give
// "a"-"p"; any other text gives "".
std::string MP_ABCTo26n(const std::string& letter);
// A base-26 digit character to its value ("0"-"9" 0-9, "a"-"p" 10-25); any
// other text gives 0.
int MP_26nHenkan(const std::string& digit);
// A value 0-25 to its base-26 digit character; any other value gives "".
std::string MP_26nHenkan2(int value);
// A base-26 digit character to its letter ("0"-"9" give a-j, "a"-"p" k-z);
// any other text gives "".
std::string MP_26nToABC(const std::string& digit);

// The letter value of a text (the empty text is 0). A text of more than six
// letters may exceed 2147483647; the value is exact up to 2^53.
double MP_KanaToSuji(const std::string& text);
// The shortest letter text of a value (at least one letter: 0 gives "a").
std::string MP_SujiToKana(double value);

// The number of entries MG_RomaRenban appends for these texts, computed
// without making them (0 when the start is above the end).
long long MG_RomaRenbanCount(const std::string& start, const std::string& end);

// Appends prefix + letters + suffix for every value from that of start to
// that of end. With fill, the letters are led by "a" up to the byte length
// of the end text as written, at most twelve "a" being added.
void MG_RomaRenban(std::vector<std::string>& list, const std::string& start, const std::string& end,
                   const std::string& prefix, const std::string& suffix, bool fill);

} // namespace RomanRenban
