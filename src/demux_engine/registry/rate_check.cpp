/*
 * Turns byte counts and 100-ns spans into bit rates and durations, with 1.0, infinity or 0
 * standing in where a zero divisor would arise.
 */
#include "demux_engine/registry/rate_check.h"

#include <cmath>
#include <limits>

namespace DMX {

double SpanRate(int64_t totalBytes, SPL::RefTime span) {
  if (span == 0) return 1.0;
  const double rate = double(totalBytes) * 8.0 / (double(span) * 1e-7);
  return rate == 0.0 ? 1.0 : rate;
}

double Deviation(double x, uint32_t rate) {
  if (rate == 0) return std::numeric_limits<double>::infinity();
  const double r = double(rate);
  // Example: 8000 against 4000 gives 1.0, and so does 2000 against 4000.
  if (x >= r) return x / r - 1.0;
  if (x == 0.0) return std::numeric_limits<double>::infinity();
  return r / x - 1.0;
}

uint32_t TruncateRate(double rate) {
  // The negated test also catches NaN, whose conversion to an integer would be undefined.
  if (!(rate > 0.0)) return 0;
  if (rate >= 4294967295.0) return 0xFFFFFFFF;
  return uint32_t(rate);
}

RateResult FromRate(uint32_t rate, int64_t totalBytes) {
  return {rate, rate == 0 ? 0.0 : double(totalBytes) * 8.0 / double(rate)};
}

RateResult FromSpan(double spanRate, SPL::RefTime span) {
  return {TruncateRate(spanRate), double(span) / double(SPL::kUnitsPerSecond)};
}

}  // namespace DMX
