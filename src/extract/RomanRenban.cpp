/*
 * Counts from one letter text to another by turning both into numbers, stepping through the
 * integers between them and writing each back as letters. Both directions pass through a
 * one-character base-26 digit, so k becomes "a" and then 10. Counting and expansion bound their
 * ends alike, so the count equals the number of entries appended.
 */
#include "extract/RomanRenban.h"

#include "runtime/Thread.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace RomanRenban {

namespace {

constexpr const char* kDigits = "0123456789abcdefghijklmnop";
constexpr double kMaxValue = std::numeric_limits<std::int32_t>::max();

int lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

// The letter value as the loop counts it: whole, from 0 to 2147483647.
std::int64_t clampedValue(double v) {
    if (!(v > 0))
        return 0;
    // Tested before the cast, because converting a double too large for the integer type, infinity
    // included, is undefined.
    if (v >= kMaxValue)
        return static_cast<std::int64_t>(kMaxValue);
    return static_cast<std::int64_t>(v);
}

} // namespace

std::string MP_ABCTo26n(const std::string& letter) {
    if (letter.size() != 1)
        return "";
    const int c = lower(static_cast<unsigned char>(letter[0]));
    if (c < 'a' || c > 'z')
        return "";
    return std::string(1, kDigits[c - 'a']);
}

// Expects a digit character, not a letter of the text: "a" is 10 here, while the letter a arrives
// as "0".
int MP_26nHenkan(const std::string& digit) {
    if (digit.size() != 1)
        return 0;
    const int c = lower(static_cast<unsigned char>(digit[0]));
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'p')
        return c - 'a' + 10;
    return 0;
}

std::string MP_26nHenkan2(int value) {
    if (value < 0 || value > 25)
        return "";
    return std::string(1, kDigits[value]);
}

std::string MP_26nToABC(const std::string& digit) {
    if (digit.size() != 1)
        return "";
    const int c = lower(static_cast<unsigned char>(digit[0]));
    if (c >= '0' && c <= '9')
        return std::string(1, static_cast<char>('a' + (c - '0')));
    if (c >= 'a' && c <= 'p')
        return std::string(1, static_cast<char>('k' + (c - 'a')));
    return "";
}

double MP_KanaToSuji(const std::string& text) {
    double value = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A byte that is no letter counts 0 but keeps its place, so "b1" is 1 * 26 + 0 = 26.
        const int digit = MP_26nHenkan(MP_ABCTo26n(std::string(1, text[i])));
        // A zero digit adds nothing; skipping it also keeps 0 * inf (a text
        // of hundreds of letters) from turning the value into NaN.
        if (digit != 0)
            value += digit * std::pow(26.0, static_cast<double>(n - 1 - i));
        rt::yieldToLoop();
    }
    return value;
}

std::string MP_SujiToKana(double value) {
    std::int64_t v = clampedValue(value);
    std::string text;
    // Digits come out lowest first, hence the insertion at the front: 27 gives b, leaves 1, gives
    // b again and ends as "bb". The exit test comes after a digit is written, so 0 still yields
    // "a".
    for (;;) {
        text.insert(0, MP_26nToABC(MP_26nHenkan2(static_cast<int>(v % 26))));
        v /= 26;
        if (v < 1)
            break;
        rt::yieldToLoop();
    }
    return text;
}

long long MG_RomaRenbanCount(const std::string& start, const std::string& end) {
    const double a = MP_KanaToSuji(start);
    // Only the end is capped; capping such a start as well could yield one entry for the maximum
    // itself.
    if (a > kMaxValue)
        return 0;
    const std::int64_t first = clampedValue(a);
    const std::int64_t last = clampedValue(MP_KanaToSuji(end));
    return last < first ? 0 : last - first + 1;
}

void MG_RomaRenban(std::vector<std::string>& list, const std::string& start, const std::string& end,
                   const std::string& prefix, const std::string& suffix, bool fill) {
    const double a = MP_KanaToSuji(start);
    if (a > kMaxValue)
        return;
    const std::int64_t first = clampedValue(a);
    const std::int64_t last = clampedValue(MP_KanaToSuji(end));
    const std::size_t width = fill ? end.size() : 0;
    for (std::int64_t v = first; v <= last; ++v) {
        std::string letters = MP_SujiToKana(static_cast<double>(v));
        // With the end "aac" the width is 3, so 1 is written "b" and becomes "aab".
        if (letters.size() < width)
            letters.insert(0, std::min<std::size_t>(width - letters.size(), 12), 'a');
        list.push_back(prefix + letters + suffix);
        rt::yieldToLoop();
    }
}

} // namespace RomanRenban
