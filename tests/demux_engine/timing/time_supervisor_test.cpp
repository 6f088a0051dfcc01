// Time supervision over scripted timestamp sequences: continuity across jumps and wraps, rebasing to the
// media clock, navigation's anchors, alignment of the streams of one program (also of one that jumped alone),
// and the live threshold.
#include "demux_engine/timing/time_supervisor.h"

#include <gtest/gtest.h>

namespace {

using DMX::OutputStream;
using DMX::TimeSupervisorCommon;
using SPL::StreamKey;
using SPL::TIME_NONE;

const StreamKey kVideo(1, 0xE0, 0, 0, 0);
const StreamKey kAudio(1, 0xC0, 0, 0, 0);
const StreamKey kSubpicture(1, 0xBD, 0x20, 0, 0);

// Distinct pin identities; the supervision never looks behind them.
const OutputStream* Pin(int n) {
  static char pins[8];
  return reinterpret_cast<const OutputStream*>(&pins[n]);
}

class TimeSupervisorTest : public ::testing::Test {
 protected:
  int64_t threshold = 15'000'000;
  TimeSupervisorCommon supervisor{&threshold};
};

TEST_F(TimeSupervisorTest, RebasesJumpsWithoutAClock) {
  struct Step {
    int64_t pts;
    int64_t expected;
  };
  const Step steps[] = {
      {900'000'000, 0},                        // the first PTS of a stream maps to 0
      {900'400'000, 400'000},                  // an ordinary step
      {300'000'000, 400'000},                  // a jump beyond the threshold continues at the last output
      {300'400'000, 800'000},                  //
      {300'400'000 + 15'000'000, 15'800'000},  // exactly the threshold is still in range
  };
  for (const Step& s : steps)
    EXPECT_EQ(supervisor.MapTime(&kVideo, s.pts, TIME_NONE, Pin(0)), s.expected) << s.pts;
  EXPECT_EQ(supervisor.MapTime(&kVideo, TIME_NONE, TIME_NONE, Pin(0)), TIME_NONE);
}

TEST_F(TimeSupervisorTest, RebasesToTheMediaClock) {
  EXPECT_EQ(supervisor.MapTime(&kVideo, 900'000'000, 0, Pin(0)), 0);
  EXPECT_EQ(supervisor.MapTime(&kVideo, 900'400'000, 400'000, Pin(0)), 400'000);
  // A jump while the clock advanced by 400,000: the output goes where the clock says.
  EXPECT_EQ(supervisor.MapTime(&kVideo, 300'000'000, 800'000, Pin(0)), 800'000);
  // In range, but 8,000,000 away from the clock's prediction (more than half the threshold): rebased.
  EXPECT_EQ(supervisor.MapTime(&kVideo, 300'000'000 + 400'000 + 8'000'000, 1'200'000, Pin(0)), 1'200'000);
  // Within half of the prediction: the PTS rules.
  EXPECT_EQ(supervisor.MapTime(&kVideo, 308'400'000 + 1'000'000, 1'600'000, Pin(0)), 2'200'000);
}

TEST_F(TimeSupervisorTest, AnchorPlacesTheFirstPayloadAfterASeek) {
  // The anchor creates the state even before the stream's first mapping.
  ASSERT_EQ(supervisor.SetStreamTimes(&kVideo, Pin(0), 900'000'000, 20'000'000), SPL::rc::kOk);
  EXPECT_EQ(supervisor.MapTime(&kVideo, 900'300'000, TIME_NONE, Pin(0)), 20'300'000);

  supervisor.Reset();
  supervisor.SetStreamTimes(&kVideo, Pin(0), 900'000'000, 20'000'000);
  // Two seconds away: the anchor is dropped and the ordinary rules apply.
  EXPECT_EQ(supervisor.MapTime(&kVideo, 920'000'000, TIME_NONE, Pin(0)), 0);
  EXPECT_EQ(supervisor.MapTime(&kVideo, 920'400'000, TIME_NONE, Pin(0)), 400'000);
}

TEST_F(TimeSupervisorTest, AlignsTheStreamsOfAProgramToAudio) {
  EXPECT_EQ(supervisor.MapTime(&kAudio, 100'000'000, TIME_NONE, Pin(1)), 0);
  EXPECT_EQ(supervisor.MapTime(&kVideo, 105'000'000, TIME_NONE, Pin(0)), 0);
  // At the audio stream's next mapping it is the reference, and video takes its offset.
  EXPECT_EQ(supervisor.MapTime(&kAudio, 100'240'000, TIME_NONE, Pin(1)), 240'000);
  EXPECT_EQ(supervisor.MapTime(&kVideo, 105'400'000, TIME_NONE, Pin(0)), 5'400'000);

  // A subpicture near the video's last PTS takes the first nearby stream's offset and keeps no state of its
  // own that could disturb the others.
  EXPECT_EQ(supervisor.MapTime(&kSubpicture, 105'400'000 + 7'000'000, TIME_NONE, Pin(2)), 12'400'000);
  EXPECT_EQ(supervisor.MapTime(&kVideo, 105'800'000, TIME_NONE, Pin(0)), 5'800'000);
}

// A hole in the data took 1.7 s of the audio's timestamps but only 1.4 s of the video's (its packets lie
// elsewhere): the audio alone jumps beyond the threshold. Its program puts it back on the common offset, and
// the sample that showed the jump already has its true time, not the one continued from before the hole.
TEST_F(TimeSupervisorTest, AStreamThatJumpsAloneIsBackOnItsProgramsTimeFromTheSampleThatShowsIt) {
  EXPECT_EQ(supervisor.MapTime(&kVideo, 100'000'000, TIME_NONE, Pin(0)), 0);
  EXPECT_EQ(supervisor.MapTime(&kAudio, 100'000'000, TIME_NONE, Pin(1)), 0);
  EXPECT_EQ(supervisor.MapTime(&kAudio, 100'240'000, TIME_NONE, Pin(1)), 240'000);
  EXPECT_EQ(supervisor.MapTime(&kVideo, 100'400'000, TIME_NONE, Pin(0)), 400'000);
  EXPECT_EQ(supervisor.MapTime(&kVideo, 114'400'000, TIME_NONE, Pin(0)), 14'400'000);
  EXPECT_EQ(supervisor.MapTime(&kAudio, 117'240'000, TIME_NONE, Pin(1)), 17'240'000);
  EXPECT_EQ(supervisor.MapTime(&kAudio, 117'480'000, 480'000, Pin(1)), 17'480'000);
  EXPECT_EQ(supervisor.MapTime(&kVideo, 114'800'000, TIME_NONE, Pin(0)), 14'800'000);
}

// The 33-bit clock wraps 2^33 ticks after 0 (ISO/IEC 13818-1, 2.4.3.7); a PTS is placed in the period next to
// the stream's last, or its program's, before any jump test. B-pictures come without a media clock: taken
// for a jump, one after the wrap would have rebased onto the last output time.
TEST_F(TimeSupervisorTest, AWrapOfTheClockIsNoJumpForPicturesOutOfOrderOrForTheProgramsOtherStreams) {
  constexpr int64_t kWrap = SPL::kClockPeriod;
  struct Step {
    const StreamKey* key;
    int pin;
    int64_t pts;
    int64_t clock;
    int64_t expected;
  };
  // Decode order I P B B P B B P, a picture every 400,000, the wrap between the second P-picture's two
  // B-pictures; only I- and P-pictures carry the media clock. The audio begins after the wrap while the
  // video's last PTS lies before it, and is aligned with the video.
  const Step steps[] = {
      {&kVideo, 0, kWrap - 1'800'000, 0, 0},
      {&kVideo, 0, kWrap - 600'000, 400'000, 1'200'000},
      {&kVideo, 0, kWrap - 1'400'000, TIME_NONE, 400'000},
      {&kVideo, 0, kWrap - 1'000'000, TIME_NONE, 800'000},
      {&kAudio, 1, 40'000, TIME_NONE, 1'840'000},
      {&kVideo, 0, 600'000, 1'600'000, 2'400'000},
      {&kVideo, 0, kWrap - 200'000, TIME_NONE, 1'600'000},
      {&kAudio, 1, 280'000, TIME_NONE, 2'080'000},
      {&kVideo, 0, 200'000, TIME_NONE, 2'000'000},
      {&kVideo, 0, 1'800'000, 2'800'000, 3'600'000},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(supervisor.MapTime(s.key, s.pts, s.clock, Pin(s.pin)), s.expected) << s.pts;
  }
}

// Navigation's anchor is read from the clock as it stands; the first PTS after the seek may lie on the other
// side of a wrap.
TEST_F(TimeSupervisorTest, AnAnchorAcrossAWrapPlacesTheFirstPayload) {
  constexpr int64_t kWrap = SPL::kClockPeriod;
  struct Case {
    int64_t anchorPts;
    int64_t pts;
    int64_t expected;
  };
  for (const Case& c :
       {Case{kWrap - 200'000, 200'000, 20'400'000}, Case{100'000, kWrap - 300'000, 19'600'000}}) {
    supervisor.Reset();
    ASSERT_EQ(supervisor.SetStreamTimes(&kVideo, Pin(0), c.anchorPts, 20'000'000), SPL::rc::kOk);
    EXPECT_EQ(supervisor.MapTime(&kVideo, c.pts, TIME_NONE, Pin(0)), c.expected) << c.anchorPts;
  }
}

TEST_F(TimeSupervisorTest, ReadsTheThresholdLiveAndSurvivesHugeValues) {
  supervisor.MapTime(&kVideo, 900'000'000, TIME_NONE, Pin(0));
  threshold = 5'000'000;
  // 6,000,000 is now a jump.
  EXPECT_EQ(supervisor.MapTime(&kVideo, 906'000'000, TIME_NONE, Pin(0)), 0);
  threshold = INT64_MAX;
  EXPECT_EQ(supervisor.MapTime(&kVideo, 100, TIME_NONE, Pin(0)), 100 - 906'000'000);
}

TEST_F(TimeSupervisorTest, ASecondPinWithTheSameKeyGetsNoState) {
  EXPECT_EQ(supervisor.MapTime(&kVideo, 1000, TIME_NONE, Pin(0)), 0);
  EXPECT_EQ(supervisor.MapTime(&kVideo, 1000, TIME_NONE, Pin(3)), TIME_NONE);
  supervisor.Clear();
  EXPECT_EQ(supervisor.SetStreamTimes(&kVideo, nullptr, 1, 2), SPL::rc::kFail);
  EXPECT_EQ(supervisor.MapTime(&kVideo, 5000, TIME_NONE, Pin(3)), 0);
}

}  // namespace
