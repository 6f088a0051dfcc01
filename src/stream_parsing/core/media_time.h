// Time and position conventions shared by every layer: presentation times are signed 64-bit counts of
// 100 ns, byte positions signed 64-bit offsets from the start of the input, and one value, TIME_NONE,
// means "no value" for both.
#pragma once

#include <cstdint>

namespace SPL {

using RefTime = int64_t;
using BytePos = int64_t;

inline constexpr int64_t TIME_NONE = INT64_MAX;
inline constexpr RefTime kUnitsPerSecond = 10'000'000;

// A 33-bit PTS, DTS, SCR or PCR base counts a 90 kHz clock (ISO/IEC 13818-1, 2.4.3.6).
constexpr RefTime PtsToTime(int64_t pts90k) { return pts90k * 1000 / 9; }
constexpr int64_t TimeToPts(RefTime t) { return t * 9 / 1000; }

}  // namespace SPL
