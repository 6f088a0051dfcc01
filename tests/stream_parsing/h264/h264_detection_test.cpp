// H.264 in stream-type detection: payload handed over in packet-sized chunks is recognised under the
// H.264 hint and under a video stream_id, and other video is not taken for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "stream_parsing/core/stream_key.h"
#include "stream_parsing/detection/detect_streams.h"
#include "stream_parsing/h264/h264_stream_descriptor.h"
#include "support/media.h"

namespace SPL_H264 {
namespace {

// Feeds whole elementary streams through stream-type detection and captures the outcome. Detector
// counts the H.264 notifications and copies the descriptor, so the tests can read it after the
// callback has returned. DetectAll pushes the payload, runs a closing detection and returns the
// type found.
class Detector : public SPL::DetectStreams {
 public:
  using DetectStreams::DetectStreams;
  void OnH264(const H264StreamDescriptor* descriptor) override {
    ++notified;
    kept = *descriptor;
  }
  int notified = 0;
  H264StreamDescriptor kept;
};

SPL::E_ESType DetectAll(Detector& detector, const std::vector<uint8_t>& payload) {
  // A payload of 4500 bytes goes in as 2000, 2000 and 500, so a NAL unit may be cut by a chunk
  // border.
  for (size_t at = 0; at < payload.size(); at += 2000) {
    const uint32_t n = uint32_t(std::min<size_t>(2000, payload.size() - at));
    detector.AddData(payload.data() + at, n, true);
  }
  detector.Detect(true);
  return detector.GetDetectedType();
}

TEST(H264Detection, RecognisedUnderItsHintAndUnderAVideoStreamId) {
  const auto payload = vqtest::ReadFile(vqtest::Media("h264_high.264"));
  // A fitting hint, no hint and a hint for another video type must all end in the same single
  // notification.
  for (SPL::E_ESType hint : {SPL::E_ESType::kH264, SPL::E_ESType::kNone, SPL::E_ESType::kMpegVideo}) {
    Detector detector(SPL::StreamKey(0, 0xE0, 0, 0, 0), hint);
    EXPECT_EQ(DetectAll(detector, payload), SPL::E_ESType::kH264) << int(hint);
    EXPECT_EQ(detector.notified, 1);
    EXPECT_TRUE(detector.kept.IsDetected());
    EXPECT_EQ(H264HdrSeqParSet::GetWidth(detector.kept.sps), 200u);
    EXPECT_GT(detector.kept.GetHeaderByteCount(), 0u);
  }
}

TEST(H264Detection, OtherVideoIsNotTakenForH264) {
  for (const char* name : {"h264_refuse_mpeg2.m2v", "h264_refuse_mpeg4.m4v"}) {
    // The hint alone must not decide the type.
    Detector detector(SPL::StreamKey(0, 0xE0, 0, 0, 0), SPL::E_ESType::kH264);
    EXPECT_EQ(DetectAll(detector, vqtest::ReadFile(vqtest::Media(name))), SPL::E_ESType::kNone) << name;
    EXPECT_EQ(detector.notified, 0);
  }
}

}  // namespace
}  // namespace SPL_H264
