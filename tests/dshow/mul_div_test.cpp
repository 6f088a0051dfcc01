#include "dshow/mul_div.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct Case {
  int64_t a, b, c, d, expected;
};

// Expected values computed with exact integer arithmetic: (a * b + d) / c truncated toward zero,
// saturated when it does not fit (or c is 0).
constexpr Case kCases[] = {
    {10, 20, 3, 0, 66},
    {-10, 20, 3, 0, -66},
    {10, -20, 3, 0, -66},
    {-10, -20, 3, 0, 66},
    {10, 20, -3, 0, -66},
    {INT64_MAX, INT64_MAX, INT64_MAX, 0, INT64_MAX},
    {INT64_MAX, 2, 4, 0, 4611686018427387903LL},
    {4611686018427387904LL, 4, 8, 0, 2305843009213693952LL},
    {INT64_MIN, 1, 1, 0, INT64_MIN},
    {INT64_MIN, -1, 1, 0, INT64_MAX},
    {INT64_MIN, 1, -1, 0, INT64_MAX},
    {INT64_MAX, INT64_MAX, 1, 0, INT64_MAX},
    {-INT64_MAX, INT64_MAX, 1, 0, INT64_MIN},
    // A 90 kHz timestamp to 100 ns and back, with and without rounding.
    {123456789012345LL, 10000000, 90000, 0, 13717421001371666LL},
    {1234567890123LL, 90000, 10000000, 5000000, 11111111011LL},
    {7, 3, 2, 1, 11},
    {7, 3, 2, -1, 10},
    {0, 5, 3, -7, -2},
    {3, -5, 4, 20, 1},
    {3, -5, 4, 14, 0},
    // Division by zero saturates by the sign of the dividend.
    {1, 0, 0, 0, INT64_MAX},
    {-1, 1, 0, 0, INT64_MIN},
    {0, 0, 0, -1, INT64_MIN},
    // 2^80 / 2^17 = 2^63 overflows; -2^63 exactly fits.
    {1099511627776LL, 1099511627776LL, 131072, 0, INT64_MAX},
    {-1099511627776LL, 1099511627776LL, 131072, 0, INT64_MIN},
    {-1099511627776LL, 1099511627776LL, 131072, -1099511627776LL, INT64_MIN},
    {-1099511627776LL, 1099511627776LL, 131072, 131072, INT64_MIN + 1},
};

TEST(MulDiv, MatchesExactArithmetic) {
  for (const Case& c : kCases) {
    EXPECT_EQ(llMulDiv(c.a, c.b, c.c, c.d), c.expected)
        << c.a << " * " << c.b << " + " << c.d << " / " << c.c;
  }
}

TEST(MulDiv, ThirtyTwoBitForm) {
  EXPECT_EQ(Int64x32Div32(8589934592LL, 90000, 27000000, 0), 28633115LL);
  EXPECT_EQ(Int64x32Div32(-8589934592LL, 90000, 27000000, 13500000), -28633114LL);
  EXPECT_EQ(Int64x32Div32(INT64_MAX, 2, 1, 0), INT64_MAX);
}

}  // namespace
