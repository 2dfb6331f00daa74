#pragma once
#include <algorithm>
#include <cmath>

// The write buffer of a download, in KB: the bytes an engine holds before it
// writes them. The settings page, the preferences and the item sheet take it
// in fields of three characters, so 999 is the most a plain number there
// says; a larger one ("9e9", or a settings file edited by hand) would let a
// transfer hold the whole file in memory.
namespace BufferSize {

inline constexpr double kMostKB = 999;

// Whether a typed buffer is taken: above 0 and at most kMostKB.
inline bool Acceptable(double kb) {
    return kb > 0 && kb <= kMostKB;
}

// A buffer as a download uses it, in KB, whatever was stored: at most
// kMostKB; below 0, or not a number, 0.
inline double Held(double kb) {
    return std::isnan(kb) ? 0 : std::clamp(kb, 0.0, kMostKB);
}

} // namespace BufferSize
