// MPEG-1/2 video in stream-type detection: a PES stream's payload, by hint or by its video stream_id, is
// recognised as MPEG-1/2 video with the probe's record; other payload is not.
#include <gtest/gtest.h>

#include "stream_parsing/detection/detect_streams.h"
#include "stream_parsing/mpeg_video/ves_stream_detector.h"
#include "support/media.h"
#include "support/mpeg_es_toy_system.h"

namespace {

// Cuts elementary streams into 2028-byte packets, feeds them to a detector and then forces the
// decision with Detect(true). The subclass's callback copies out the values the tests compare and
// counts its calls, so a test sees both that video was reported and that it was reported once. The
// last test goes on through a toy system stream to the units that the typed stream publishes.
class VideoDetector : public SPL::DetectStreams {
 public:
  using DetectStreams::DetectStreams;
  void OnVideo(const SPL_VES::VESStreamDetector* d) override {
    ++calls;
    width = d->sequenceHeader.width;
    frameDuration = d->sequenceHeader.frameDuration;
    mpeg2 = d->IsMpeg2();
  }
  int calls = 0;
  uint32_t width = 0;
  int64_t frameDuration = 0;
  bool mpeg2 = false;
};

// The last chunk is whatever remains, and empty input makes no call. The packet size must be above
// zero, or the position never advances.
void Feed(SPL::DetectStreams& d, const std::vector<uint8_t>& bytes, uint32_t packet) {
  for (size_t at = 0; at < bytes.size(); at += packet) {
    d.AddData(bytes.data() + at, static_cast<uint32_t>(std::min<size_t>(packet, bytes.size() - at)), true);
  }
}

TEST(VesDetection, RecognisedByHintAndByStreamId) {
  const auto bytes = vqtest::ReadFile(vqtest::Media("es_mpeg2_r15.m2v"));
  // The second pair has no hint, so only the video stream_id 0xE1 can lead to the video probe.
  for (auto [hint, streamId] : {std::pair{SPL::E_ESType::kMpegVideo, uint8_t{0xE0}},
                                std::pair{SPL::E_ESType::kNone, uint8_t{0xE1}}}) {
    VideoDetector d(SPL::StreamKey(0, streamId, 0, 0, 0), hint);
    Feed(d, bytes, 2028);
    EXPECT_TRUE(d.Detect(true));
    EXPECT_EQ(d.GetDetectedType(), SPL::E_ESType::kMpegVideo);
    EXPECT_EQ(d.calls, 1);
    EXPECT_EQ(d.width, 176u);
    // In 100 ns units: 10,000,000 / 15 = 666,666.67, cut to a whole number.
    EXPECT_EQ(d.frameDuration, 666666);
    EXPECT_TRUE(d.mpeg2);
  }
}

TEST(VesDetection, AudioPayloadUnderAVideoHintIsNotVideo) {
  const auto bytes = vqtest::ReadFile(vqtest::Media("es_mp2.mp2"));
  VideoDetector d(SPL::StreamKey(0, 0xE0, 0, 0, 0), SPL::E_ESType::kMpegVideo);
  Feed(d, bytes, 2028);
  EXPECT_FALSE(d.Detect(true));
  EXPECT_EQ(d.calls, 0);
}

}  // namespace

namespace {

TEST(VesDetection, DetectedStreamBecomesAVideoTypedStream) {
  const auto es = vqtest::ReadFile(vqtest::Media("es_mpeg1.m1v"));
  const auto run = vqtest::ThroughToySystem(es, 0xE0, SPL::E_ESType::kMpegVideo, 2028,
                                            [](const SPL::StreamStateHelper&) { return 0u; });
  EXPECT_TRUE(run.detected);
  ASSERT_EQ(run.typedStreams, 1u);
  // One picture header per frame: 2 s at 25 frames per second.
  const auto pictures =
      std::count_if(run.units.begin(), run.units.end(), [](const auto& u) { return u.state == 3; });
  EXPECT_EQ(pictures, 50);
  // State 0 is the sequence header, so publishing starts there and not at the first picture.
  EXPECT_EQ(run.units.front().state, 0);
}

}  // namespace
