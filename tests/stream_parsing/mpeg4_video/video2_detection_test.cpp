// Stream-type detection of PES payload reaches the MPEG-4 Part 2 and VC-1 probes under the hints that name
// them (and MPEG-4 Part 2 under the video hint and video stream_ids), and not under the others.
#include <gtest/gtest.h>

#include "stream_parsing/detection/detect_streams.h"
#include "stream_parsing/mpeg4_video/mpeg4_stream_descriptor.h"
#include "stream_parsing/vc1/vc1_stream_descriptor.h"
#include "support/media.h"
#include "support/video2_bits.h"
#include "support/video2_vc1.h"

namespace {

using SPL::E_ESType;

// Counts each callback, so a test can tell one report from none or several, and copies one parsed
// value out rather than keeping the descriptor pointer.
class Recorder : public SPL::DetectStreams {
 public:
  using DetectStreams::DetectStreams;
  void OnMPEG4(const SPL_MPEG4::MPEG4StreamDescriptor* d) override {
    ++mpeg4;
    width = d->videoObjectLayer.videoObjectLayerWidth;
  }
  void OnVC1(const SPL_VC1::VC1StreamDescriptor* d) override {
    ++vc1;
    duration = d->sequenceLayer.GetFrameDuration();
  }
  int mpeg4 = 0, vc1 = 0;
  uint32_t width = 0, duration = 0;
};

// Feeds the payload in PES-sized chunks, then asks as the end of a pre-scan does.
E_ESType Detect(Recorder& r, const std::vector<uint8_t>& payload) {
  for (size_t at = 0; at < payload.size(); at += 2024) {
    // The last chunk is whatever remains: a payload of 5000 bytes goes in as 2024, 2024 and 952.
    const size_t n = std::min<size_t>(2024, payload.size() - at);
    r.AddData(payload.data() + at, uint32_t(n), true);
  }
  r.Detect(true);
  return r.GetDetectedType();
}

std::vector<uint8_t> Vc1Payload() {
  namespace vc1 = vqtest::vc1;
  std::vector<uint8_t> out;
  for (int i = 0; i < 3; ++i) {
    out = vqtest::Concat(
        {out,
         vc1::SequenceHeader{.displayExt = true, .framerateFlag = true, .framerateNr = 3, .framerateDr = 2}
             .Build(),
         vc1::EntryPoint{}.Build(), vc1::Frame(vc1::Ptype::kI, false, 0, 900),
         vc1::Frame(vc1::Ptype::kP, false, 0, 300)});
  }
  return out;
}

TEST(Video2Detection, Mpeg4PartTwoUnderItsHintTheVideoHintAndVideoStreamIds) {
  const auto payload = vqtest::ReadFile(vqtest::Media("video2_qcif.m4v"));
  // The first two pairs rely on the hint. The third has no hint, so the video stream_id 0xE3 has
  // to be enough.
  for (const auto& [streamId, hint] :
       {std::pair{0xE0, E_ESType::kMpeg4Video}, std::pair{0xE0, E_ESType::kMpegVideo},
        std::pair{0xE3, E_ESType::kNone}}) {
    Recorder r(SPL::StreamKey(0, uint8_t(streamId), 0, 0, 0), hint);
    EXPECT_EQ(Detect(r, payload), E_ESType::kMpeg4Video) << int(hint);
    EXPECT_EQ(r.mpeg4, 1);
    EXPECT_EQ(r.width, 176u);
  }
  // The stream_id is still a video one here, so these cases show that a hint naming another format
  // outweighs it.
  for (E_ESType hint : {E_ESType::kVC1, E_ESType::kH264, E_ESType::kMpegAudio}) {
    Recorder r(SPL::StreamKey(0, 0xE0, 0, 0, 0), hint);
    EXPECT_EQ(Detect(r, payload), E_ESType::kNone) << int(hint);
    EXPECT_EQ(r.mpeg4, 0);
  }
}

TEST(Video2Detection, Vc1OnlyUnderItsHint) {
  const auto payload = Vc1Payload();
  {
    Recorder r(SPL::StreamKey(0, 0xFD, 0, 0x1011, 1), E_ESType::kVC1);
    EXPECT_EQ(Detect(r, payload), E_ESType::kVC1);
    EXPECT_EQ(r.vc1, 1);
    // Rate code 3 is 30 and divisor code 2 is 1001, giving 30000/1001 frames per second. In 100 ns
    // units that is 10,000,000 x 1001 / 30000 = 333,666.67, cut to 333,666.
    EXPECT_EQ(r.duration, 333'666u);
  }
  // The same payload that was just detected is now refused, even under the general video hint or a
  // video stream_id with no hint.
  for (E_ESType hint : {E_ESType::kMpegVideo, E_ESType::kMpeg4Video, E_ESType::kNone}) {
    Recorder r(SPL::StreamKey(0, 0xE0, 0, 0, 0), hint);
    EXPECT_EQ(Detect(r, payload), E_ESType::kNone) << int(hint);
    EXPECT_EQ(r.vc1, 0);
  }
}

}  // namespace
