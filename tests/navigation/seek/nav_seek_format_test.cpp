// Conversions between media time, frames and bytes through the bit rate and the frame duration.
#include "navigation/seek/nav_seek_format.h"

#include <gtest/gtest.h>

#include "navigation/calculators/nav_seek_position.h"

namespace {

using namespace DMX;
using F = NavTimeFormat;

NavSeekFormat Format(uint32_t bitRate, uint32_t frameDuration, int64_t dataStart = 0) {
  NavSeekFormat f;
  f.bitRate = bitRate;
  f.frameDuration = frameDuration;
  f.dataStart = dataStart;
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

// Behind a leading tag of 4096 bytes, time 0 and frame 0 lie at byte 4096, as they do for a seek: each
// conversion gives what completing a seek position set in its source unit gives.
TEST(NavSeekFormat, BytesBehindADataStartCountFromIt) {
  constexpr int64_t kTag = 4096;
  const NavSeekFormat f = Format(8'000'000, 400'000, kTag);
  const Conversion table[] = {
      {F::kByte, F::kMediaTime, 10'000'000, kTag + 1'000'000},
      {F::kByte, F::kFrame, 25, kTag + 1'000'000},
      {F::kMediaTime, F::kByte, kTag + 1'000'000, 10'000'000},
      {F::kFrame, F::kByte, kTag + 1'039'999, 25},
      {F::kByte, F::kMediaTime, 0, kTag},
      {F::kMediaTime, F::kByte, kTag - 1, 0},  // inside the tag: the first frame
      {F::kFrame, F::kByte, 0, 0},
      {F::kMediaTime, F::kFrame, 25, 10'000'000},
  };
  const NavSeekKind kinds[] = {kSeekByTime, kSeekByFrame, kSeekByByte};
  for (const Conversion& c : table) {
    int64_t out = -7;
    EXPECT_EQ(f.ConvertTimeFormat(&out, c.target, c.value, c.source), SPL::rc::kOk);
    EXPECT_EQ(out, c.expected) << int(c.target) << " <- " << int(c.source) << " " << c.value;
    NavSeekPosition p;
    p.Set(kinds[int(c.source)], c.value);
    p.Complete(400'000, 8'000'000, kTag);
    const int64_t completed[] = {p.time, p.frame, p.bytePosition};
    EXPECT_EQ(completed[int(c.target)], c.expected)
        << int(c.target) << " <- " << int(c.source) << " " << c.value;
  }
  NavSeekFormat bytes = f;
  ASSERT_EQ(bytes.SetTimeFormat(F::kByte), SPL::rc::kOk);
  EXPECT_EQ(bytes.FromMediaTime(0), kTag);
  EXPECT_EQ(bytes.ToMediaTime(kTag + 500'000), 5'000'000);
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
