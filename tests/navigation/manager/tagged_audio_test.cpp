// Raw audio behind ID3v2 tags through the stream parser and navigation, as the filter drives them: the input
// connects, positions, the bit rate and times count from the first frame after the tag, so the duration
// lies within 1 % of FFmpeg's, a play from the start opens with that frame and joins to FFmpeg's elementary
// stream, and a seek restarts at the frame that FFmpeg times at the target, whether it is given as a time or
// as the bytes of that time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "navigation/support/nav_driver.h"
#include "support/id3_inputs.h"
#include "support/media.h"

namespace {

using vqtest::MakeTaggedAudio;
using vqtest::TaggedAudio;
using vqtest::TaggedFrame;

constexpr double kSecond = 1e7;

// The frame whose first bytes the range begins with: the first match at or after the range's position,
// which is where the payload it was cut from began.
const TaggedFrame* FrameOf(const TaggedAudio& a, const vqtest::DriverOutput& out,
                           const vqtest::RecordedRange& r) {
  const uint8_t* bytes = out.sink.Joined().data() + r.offset;
  const uint32_t n = std::min<uint32_t>(r.length, 32);
  const auto at = std::search(a.bytes.begin() + r.position, a.bytes.end(), bytes, bytes + n);
  const int64_t position = at - a.bytes.begin();
  for (const TaggedFrame& f : a.frames) {
    if (f.position == position) return &f;
  }
  return nullptr;
}

class TaggedAudioNavigation : public ::testing::TestWithParam<std::string> {};

TEST_P(TaggedAudioNavigation, CountsFromTheFirstFrameAfterTheTag) {
  const TaggedAudio a = MakeTaggedAudio(GetParam());
  ASSERT_GT(a.frames.size(), 100u);
  vqtest::MemoryByteSource source(a.bytes);
  vqtest::NavDriver driver(true);
  ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
  EXPECT_EQ(driver.Registry().DataStart, a.tagSize);

  int64_t duration = 0;
  ASSERT_EQ(driver.Seeking().GetDuration(&duration), SPL::rc::kOk);
  EXPECT_NEAR(duration / kSecond, a.Duration(), a.Duration() / 100)
      << "bit rate " << driver.Registry().Bitrate;

  driver.Start();
  const vqtest::DriverOutput& out = *driver.Output(0);
  ASSERT_FALSE(out.sink.Ranges().empty());
  EXPECT_EQ(FrameOf(a, out, out.sink.Ranges().front()), &a.frames.front());
  EXPECT_TRUE(out.sink.Joined() == a.elementary);

  // The restart lies within 1 % of the duration and two frames of the target: the bit rate is measured.
  const double tolerance = a.Duration() / 100 + 2 * a.frames.front().duration;
  for (const double share : {0.0, 0.05, 0.3, 0.55, 0.9}) {
    const double target = share * a.Duration();
    SCOPED_TRACE(target);
    ASSERT_EQ(driver.SeekTo(int64_t(target * kSecond)), SPL::rc::kOk);
    ASSERT_FALSE(out.sink.Ranges().empty());
    const TaggedFrame* restart = FrameOf(a, out, out.sink.Ranges().front());
    ASSERT_NE(restart, nullptr) << "the restart is no frame: " << out.sink.Ranges().front().position;
    EXPECT_NEAR(restart->time - a.frames.front().time, target, tolerance);
  }
}

// An application that works in bytes sees the input's own bytes, tag and all: a time converted to bytes is
// the byte a seek to that time restarts from, so a seek there by bytes restarts at the same frame, also
// when streaming starts again; the duration, the current position and the available length in bytes are
// the input's.
TEST_P(TaggedAudioNavigation, BytePositionsAgreeWithTimes) {
  using DMX::NavTimeFormat;
  const TaggedAudio a = MakeTaggedAudio(GetParam());
  vqtest::MemoryByteSource source(a.bytes);
  vqtest::NavDriver driver(true);
  ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
  DMX::NavSeeking& seeking = driver.Seeking();
  driver.Start();
  const vqtest::DriverOutput& out = *driver.Output(0);

  int64_t duration = 0;
  int64_t latest = 0;
  ASSERT_EQ(seeking.GetDuration(&duration), SPL::rc::kOk);
  seeking.GetAvailable(nullptr, &latest);
  EXPECT_EQ(latest, duration);

  const int64_t hundredthOfAFrame = int64_t(a.frames.front().duration * kSecond / 100);
  for (const double share : {0.0, 0.3, 0.8}) {
    const int64_t target = int64_t(share * a.Duration() * kSecond);
    SCOPED_TRACE(target);
    ASSERT_EQ(seeking.ChangeTimeFormat(NavTimeFormat::kMediaTime), SPL::rc::kOk);
    ASSERT_EQ(driver.SeekTo(target), SPL::rc::kOk);
    ASSERT_FALSE(out.sink.Ranges().empty());
    const TaggedFrame* byTime = FrameOf(a, out, out.sink.Ranges().front());
    ASSERT_NE(byTime, nullptr);
    int64_t timeNow = 0;
    ASSERT_EQ(seeking.GetCurrentPosition(&timeNow), SPL::rc::kOk);

    int64_t bytes = 0;
    ASSERT_EQ(seeking.ConvertTimeFormat(&bytes, NavTimeFormat::kByte, target, NavTimeFormat::kMediaTime),
              SPL::rc::kOk);
    ASSERT_EQ(seeking.ChangeTimeFormat(NavTimeFormat::kByte), SPL::rc::kOk);
    ASSERT_EQ(driver.SeekTo(bytes), SPL::rc::kOk);
    ASSERT_FALSE(out.sink.Ranges().empty());
    EXPECT_EQ(FrameOf(a, out, out.sink.Ranges().front()), byTime);
    // Streaming that starts again re-applies that start: the same byte, not one of the time's.
    driver.ClearPasses();
    driver.Start();
    ASSERT_FALSE(driver.Passes().empty());
    EXPECT_EQ(driver.Passes().front().start, bytes);

    int64_t bytesNow = 0;
    ASSERT_EQ(seeking.GetCurrentPosition(&bytesNow), SPL::rc::kOk);
    EXPECT_NEAR(bytesNow, bytes, 8);
    int64_t back = 0;
    ASSERT_EQ(seeking.ConvertTimeFormat(&back, NavTimeFormat::kMediaTime, bytesNow, NavTimeFormat::kByte),
              SPL::rc::kOk);
    EXPECT_NEAR(back, timeNow, hundredthOfAFrame);
    int64_t length = 0;
    ASSERT_EQ(seeking.GetDuration(&length), SPL::rc::kOk);
    EXPECT_NEAR(length, int64_t(a.bytes.size()), 8);
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, TaggedAudioNavigation, ::testing::ValuesIn(vqtest::TaggedAudioLabels()),
                         [](const auto& info) { return info.param; });

}  // namespace
