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

// Those counts wrap to 0 every 2^33 ticks, about 26.5 hours (ISO/IEC 13818-1, 2.4.2.2 and 2.4.3.7): the
// period in 100 ns units, to the nearest unit.
inline constexpr RefTime kClockPeriod = ((int64_t{1} << 33) * 1000 + 4) / 9;

// t, a time read from such a count, moved by whole periods to lie nearest reference: times read on both
// sides of a wrap keep their order and distance. t stays as it is when either is TIME_NONE, or lies so
// far out that the move could overflow.
constexpr RefTime NearestInClockPeriod(RefTime t, RefTime reference) {
  constexpr RefTime kFarOut = INT64_MAX / 4;
  if (t == TIME_NONE || reference == TIME_NONE || t > kFarOut || t < -kFarOut || reference > kFarOut ||
      reference < -kFarOut)
    return t;
  RefTime delta = t - reference;
  if (delta >= -kClockPeriod / 2 && delta < kClockPeriod / 2) return t;  // nearly always: no wrap between
  delta %= kClockPeriod;
  if (delta >= kClockPeriod / 2) {
    delta -= kClockPeriod;
  } else if (delta < -kClockPeriod / 2) {
    delta += kClockPeriod;
  }
  return reference + delta;
}

}  // namespace SPL
