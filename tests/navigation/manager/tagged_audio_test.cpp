// Raw audio behind ID3v2 tags through the stream parser and navigation, as the filter drives them: the input
// connects, positions, the bit rate and times count from the first frame after the tag, so the duration
// lies within 1 % of FFmpeg's, a play from the start opens with that frame and joins to FFmpeg's elementary
// stream, and a seek restarts at the frame that FFmpeg times at the target.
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

INSTANTIATE_TEST_SUITE_P(Inputs, TaggedAudioNavigation, ::testing::ValuesIn(vqtest::TaggedAudioLabels()),
                         [](const auto& info) { return info.param; });

}  // namespace
