// The audio output after a (re)start: untimed payload waits for a timed one, and the first payload is
// realigned to a complete frame header of FFmpeg-made MPEG audio, AAC (ADTS) and AC-3, keeping the
// payload's byte position and stamped 0; from any byte inside a frame that is the next frame FFmpeg reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demux_engine/output/output_stream.h"
#include "support/audio2_media.h"
#include "support/media.h"

namespace {

using namespace DMX;
using SPL::TIME_NONE;

struct Range {
  int64_t bytePos;
  const uint8_t* data;
  uint32_t len;
  SPL::RefTime time;
  bool discontinuity;
};

class RangeSink final : public OutputSink {
 public:
  bool IsConnected() const override { return true; }
  SPL::Result SendRange(int64_t bytePos, const uint8_t* data, uint32_t len, SPL::RefTime time,
                        bool discontinuity) override {
    ranges.push_back({bytePos, data, len, time, discontinuity});
    return SPL::rc::kOk;
  }
  void SendNewSegment(SPL::RefTime, SPL::RefTime, double) override { ++segments; }
  void SendEndOfStream() override {}
  RetainedRange* Retain(int64_t, const uint8_t*, uint32_t) override { return nullptr; }
  const uint8_t* RetainedData(const RetainedRange*, uint32_t*) const override { return nullptr; }
  void SendRetained(RetainedRange*) override {}
  void DropRetained(RetainedRange*) override {}
  RetainedLag LagOf(const RetainedRange*) const override { return {}; }

  std::vector<Range> ranges;
  int segments = 0;
};

struct Case {
  const char* file;
  AudioKind kind;
  const char* frames;     // FFmpeg's frames of the file
  size_t positionColumn;  // where their positions are
};

class AudioOutputTest : public ::testing::TestWithParam<Case> {};

TEST_P(AudioOutputTest, RealignsTheFirstPayloadToAFrameHeader) {
  const auto bytes = vqtest::ReadFile(vqtest::Media(GetParam().file));
  ASSERT_GT(bytes.size(), 4000u);
  const auto find = FrameHeaderFinderFor(GetParam().kind);
  ASSERT_NE(find, nullptr);
  ASSERT_EQ(find(bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.data());
  const uint8_t* second = find(bytes.data() + 1, static_cast<uint32_t>(bytes.size() - 1));
  ASSERT_NE(second, nullptr);

  RangeSink sink;
  OutputStreamAudio out(&sink, SPL::StreamKey(1, 0xC0, 0, 0, 0), 0, nullptr, GetParam().kind);
  out.Activate(false);
  const uint8_t* payload = second - 37;  // the previous frame's last 37 bytes come first
  const auto len = static_cast<uint32_t>(bytes.data() + 3000 - payload);
  // Untimed payload before any time has been seen is dropped.
  EXPECT_EQ(out.DeliverData(100, payload, len, 0, false, 1.0), SPL::rc::kFalse);
  // Zeros hold no frame: nothing goes out and the output keeps waiting.
  const std::vector<uint8_t> zeros(500, 0);
  EXPECT_EQ(out.DeliverData(200, zeros.data(), 500, 4'000'000, true, 1.0), 1);
  EXPECT_TRUE(out.IsDiscontinuityPending());
  // An untimed payload now borrows the remembered time and is realigned.
  EXPECT_EQ(out.DeliverData(300, payload, len, 0, false, 1.0), SPL::rc::kOk);
  ASSERT_EQ(sink.ranges.size(), 1u);
  EXPECT_EQ(sink.ranges[0].data, second);
  EXPECT_EQ(sink.ranges[0].len, len - 37);
  EXPECT_EQ(sink.ranges[0].bytePos, 300);
  EXPECT_EQ(sink.ranges[0].time, 0);
  EXPECT_TRUE(sink.ranges[0].discontinuity);
  // From then on payload passes unchanged, untimed when it has no time.
  out.DeliverData(400, payload, 10, 0, false, 1.0);
  ASSERT_EQ(sink.ranges.size(), 2u);
  EXPECT_EQ(sink.ranges[1].data, payload);
  EXPECT_EQ(sink.ranges[1].time, TIME_NONE);
  EXPECT_EQ(sink.segments, 1);
}

// A restart lands anywhere in a frame, whose data may hold sync patterns, and ADTS headers that parse
// alone are common in coded AAC: the frame found is the next one FFmpeg reads.
TEST_P(AudioOutputTest, FromInsideAFrameTheNextFrameIsFound) {
  const auto bytes = vqtest::ReadFile(vqtest::Media(GetParam().file));
  std::vector<int64_t> frames;
  for (const auto& row : vqtest::ReadCsv(vqtest::Media(GetParam().frames)))
    frames.push_back(std::stoll(row.at(GetParam().positionColumn)));
  ASSERT_GT(frames.size(), 20u);
  const auto find = FrameHeaderFinderFor(GetParam().kind);
  for (size_t k = 0; k + 1 < frames.size(); ++k) {
    for (int64_t at = frames[k] + 1; at < frames[k + 1]; at += 7) {
      const uint8_t* found = find(bytes.data() + at, static_cast<uint32_t>(bytes.size() - size_t(at)));
      ASSERT_EQ(found - bytes.data(), frames[k + 1]) << "from " << at;
    }
  }
}

TEST_P(AudioOutputTest, PesOutputsPassThroughUncut) {
  const auto bytes = vqtest::ReadFile(vqtest::Media(GetParam().file));
  ASSERT_GT(bytes.size(), 100u);
  RangeSink sink;
  OutputStreamAudio out(&sink, SPL::StreamKey(1, 0xC0, 0, 0, 0), 0, nullptr, GetParam().kind);
  out.Activate(true);
  out.DeliverData(0, bytes.data() + 5, 90, 7, true, 1.0);
  ASSERT_EQ(sink.ranges.size(), 1u);
  EXPECT_EQ(sink.ranges[0].data, bytes.data() + 5);
  EXPECT_EQ(sink.ranges[0].time, 7);
}

INSTANTIATE_TEST_SUITE_P(
    FFmpegStreams, AudioOutputTest,
    ::testing::Values(Case{"es_mp2.mp2", AudioKind::kMpegAudio, "es_mp2.packets.csv", 1},
                      Case{"adts_48k_2ch.aac", AudioKind::kAAC, "adts_48k_2ch.frames.csv", 3},
                      Case{"es_ac3_48k.ac3", AudioKind::kAC3, "es_ac3_48k.packets.csv", 1}),
    [](const auto& info) { return std::string(info.param.file).substr(0, 5); });

}  // namespace
