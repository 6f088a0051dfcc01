// Conversions between media time, frames and bytes through the bit rate and the frame duration.
#include "navigation/seek/nav_seek_format.h"

#include <gtest/gtest.h>

namespace {

using namespace DMX;
using F = NavTimeFormat;

NavSeekFormat Format(uint32_t bitRate, uint32_t frameDuration) {
  NavSeekFormat f;
  f.bitRate = bitRate;
  f.frameDuration = frameDuration;
  return f;
}

struct Conversion {
  F target;
  F source;
  int64_t value;
  int64_t expected;
};

TEST(NavSeekFormat, ConvertsBetweenTheThreeUnits) {
  // 8 Mbit/s and 25 frames a second: a second is 1,000,000 bytes and 25 frames.
  const NavSeekFormat f = Format(8'000'000, 400'000);
  const Conversion table[] = {
      {F::kByte, F::kMediaTime, 10'000'000, 1'000'000}, {F::kFrame, F::kMediaTime, 10'000'000, 25},
      {F::kMediaTime, F::kFrame, 25, 10'000'000},       {F::kByte, F::kFrame, 25, 1'000'000},
      {F::kMediaTime, F::kByte, 1'000'000, 10'000'000}, {F::kFrame, F::kByte, 1'000'000, 25},
      {F::kFrame, F::kMediaTime, 399'999, 0},           {F::kMediaTime, F::kByte, -1'000'000, -10'000'000},
  };
  for (const Conversion& c : table) {
    int64_t out = -7;
    EXPECT_EQ(f.ConvertTimeFormat(&out, c.target, c.value, c.source), SPL::rc::kOk);
    EXPECT_EQ(out, c.expected) << int(c.target) << " <- " << int(c.source) << " " << c.value;
  }
}

TEST(NavSeekFormat, ConversionsThatNeedAMissingRateFail) {
  const NavSeekFormat noFrames = Format(8'000'000, 0);
  const NavSeekFormat noRate = Format(0, 400'000);
  int64_t out = 5;
  EXPECT_EQ(noFrames.ConvertTimeFormat(&out, F::kFrame, 1, F::kMediaTime), SPL::rc::kInvalidArg);
  EXPECT_EQ(noFrames.ConvertTimeFormat(&out, F::kFrame, 1, F::kByte), SPL::rc::kInvalidArg);
  EXPECT_EQ(noRate.ConvertTimeFormat(&out, F::kFrame, 1, F::kByte), SPL::rc::kInvalidArg);
  EXPECT_EQ(noRate.ConvertTimeFormat(&out, F::kMediaTime, 1, F::kByte), SPL::rc::kInvalidArg);
  EXPECT_EQ(out, 5);
  // Without a rate the byte side of a time is 0, not a failure.
  EXPECT_EQ(noRate.ConvertTimeFormat(&out, F::kByte, 10'000'000, F::kMediaTime), SPL::rc::kOk);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(noRate.ConvertTimeFormat(nullptr, F::kByte, 1, F::kMediaTime), SPL::rc::kPointer);
  // The same format on both sides copies, even an unsupported one.
  EXPECT_EQ(noRate.ConvertTimeFormat(&out, F::kOther, 42, F::kOther), SPL::rc::kOk);
  EXPECT_EQ(out, 42);
  EXPECT_EQ(noRate.ConvertTimeFormat(&out, F::kOther, 42, F::kMediaTime), SPL::rc::kInvalidArg);
}

TEST(NavSeekFormat, CurrentFormatAndTheMediaTimeRoundTrip) {
  NavSeekFormat f = Format(8'000'000, 400'000);
  EXPECT_EQ(NavSeekFormat::QueryPreferredFormat(), F::kMediaTime);
  EXPECT_TRUE(f.IsUsingTimeFormat(F::kMediaTime));
  EXPECT_EQ(f.SetTimeFormat(F::kOther), SPL::rc::kInvalidArg);
  EXPECT_TRUE(f.IsUsingTimeFormat(F::kMediaTime));
  ASSERT_EQ(f.SetTimeFormat(F::kFrame), SPL::rc::kOk);
  EXPECT_EQ(f.FromMediaTime(10'000'000), 25);
  EXPECT_EQ(f.ToMediaTime(25), 10'000'000);
  f.frameDuration = 0;  // a duration in frames before any frame duration is known is 0
  EXPECT_EQ(f.FromMediaTime(10'000'000), 0);
}

}  // namespace
