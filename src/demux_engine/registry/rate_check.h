// The arithmetic shared by the registry entries' bit-rate checks: rates from a time span over the input
// length, how far two rates lie apart, and the limits that decide when a rate is believed. Plain functions;
// the entries' UpdateRate rules (sr_stream_*.cpp) combine them.
#pragma once

#include <cstdint>

#include "stream_parsing/core/media_time.h"

namespace DMX {

// A declared rate at or above this is taken as implausible.
inline constexpr uint32_t kImplausibleRate = 104'857'200;
// 0 and all bits set mean that no rate was given.
inline constexpr uint32_t kRateNotGiven = 0xFFFFFFFF;
// What a video entry falls back to when it has no rate at all.
inline constexpr uint32_t kFallbackVideoRate = 3000;
// What an MPEG video entry assumes when its sequence header declares none.
inline constexpr uint32_t kDefaultMpegVideoRate = 3'000'000;
// What an audio entry assumes when nothing declares or measures its rate.
inline constexpr uint32_t kDefaultAudioRate = 100'000;
// A unit time more than this before the previous one is a jump back (10 s).
inline constexpr SPL::RefTime kTimestampJumpBack = 100'000'000;

constexpr bool IsRateGiven(uint32_t rate) { return rate != 0 && rate != kRateNotGiven; }

// A time span from first to last; 0 when either end is missing.
constexpr SPL::RefTime SpanOf(SPL::RefTime first, SPL::RefTime last) {
  if (first == SPL::TIME_NONE || last == SPL::TIME_NONE) return 0;
  SPL::RefTime span = 0;
  return __builtin_sub_overflow(last, first, &span) ? 0 : span;
}

// Bits per second of totalBytes over span; 1.0 when span is 0 or the result is exactly 0, so that its
// deviation from any real rate is large.
double SpanRate(int64_t totalBytes, SPL::RefTime span);

// ratio(x, R) - 1: how far x lies from R in either direction; infinite when R is 0.
double Deviation(double x, uint32_t rate);

// A rate in double precision truncated to the registry's u32, clamped to its range.
uint32_t TruncateRate(double rate);

// A rate and the duration it gives, as a rule settles them.
struct RateResult {
  uint32_t rate = 0;
  double duration = 0.0;  // seconds
};

// R and the duration that totalBytes gives at R (0 when R is 0).
RateResult FromRate(uint32_t rate, int64_t totalBytes);
// A span's rate and its own duration.
RateResult FromSpan(double spanRate, SPL::RefTime span);

}  // namespace DMX
