// 64-bit multiply-divide without intermediate overflow, for converting times between clocks and units:
// the product is held in 128 bits.
#pragma once

#include <cstdint>

// (a * b + d) / c, the quotient truncated toward zero. When the true result does not fit in 64 bits, or
// c is 0, the result saturates: INT64_MAX when it is positive, INT64_MIN when it is negative.
int64_t llMulDiv(int64_t a, int64_t b, int64_t c, int64_t d);

// (a * b + d) / c with a 32-bit multiplier, divisor and rounding term; saturates like llMulDiv.
int64_t Int64x32Div32(int64_t a, int32_t b, int32_t c, int32_t d);
