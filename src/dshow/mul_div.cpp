#include "dshow/mul_div.h"

#include <limits>

namespace {

// An unsigned 128-bit value as two 64-bit halves; only what the multiply-divide needs.
struct U128 {
  uint64_t hi = 0;
  uint64_t lo = 0;
};

U128 Multiply(uint64_t a, uint64_t b) {
  const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  U128 r;
  r.lo = (middle << 32) | (p00 & 0xFFFFFFFFu);
  r.hi = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
  return r;
}

U128 Add(U128 x, uint64_t y) {
  x.lo += y;
  if (x.lo < y) ++x.hi;
  return x;
}

// |x| - y for x >= y.
U128 Subtract(U128 x, uint64_t y) {
  if (x.lo < y) --x.hi;
  x.lo -= y;
  return x;
}

// Quotient of x / d when it fits in 64 bits (x.hi < d); bit-serial long division.
uint64_t Divide(U128 x, uint64_t d) {
  uint64_t rem = x.hi;
  uint64_t q = 0;
  for (int i = 63; i >= 0; --i) {
    const bool carry = (rem >> 63) != 0;
    rem = (rem << 1) | ((x.lo >> i) & 1);
    q <<= 1;
    if (carry || rem >= d) {
      rem -= d;
      q |= 1;
    }
  }
  return q;
}

uint64_t Magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

}  // namespace

int64_t llMulDiv(int64_t a, int64_t b, int64_t c, int64_t d) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // The sign of a * b + d: the product's sign unless it is zero or d outweighs it.
  const bool productNegative = (a < 0) != (b < 0) && a != 0 && b != 0;
  U128 p = Multiply(Magnitude(a), Magnitude(b));
  bool negative = productNegative;
  const uint64_t dm = Magnitude(d);
  if ((d < 0) == productNegative || (p.hi == 0 && p.lo == 0)) {
    if (p.hi == 0 && p.lo == 0) negative = d < 0;
    p = Add(p, dm);  // both magnitudes are below 2^63: the sum stays below 2^127
  } else if (p.hi != 0 || p.lo >= dm) {
    p = Subtract(p, dm);
  } else {
    p.lo = dm - p.lo;
    negative = !productNegative;
  }
  if (c < 0) negative = !negative;
  const uint64_t cm = Magnitude(c);
  if (cm == 0 || p.hi >= cm) return negative ? kMin : kMax;
  const uint64_t q = Divide(p, cm);
  if (negative) {
    if (q > static_cast<uint64_t>(kMax) + 1) return kMin;
    return static_cast<int64_t>(0 - q);
  }
  if (q > static_cast<uint64_t>(kMax)) return kMax;
  return static_cast<int64_t>(q);
}

int64_t Int64x32Div32(int64_t a, int32_t b, int32_t c, int32_t d) { return llMulDiv(a, b, c, d); }
