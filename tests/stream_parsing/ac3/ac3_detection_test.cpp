// AC-3 in stream-type detection: a private_stream_1 or AC-3-hinted PES stream's payload is recognised as
// AC-3 with the probe's record, 44.1 kHz frames of two sizes included; MPEG audio payload is not.
#include <gtest/gtest.h>

#include "stream_parsing/ac3/ac3_stream_descriptor.h"
#include "stream_parsing/ac3/sync_frame_header.h"
#include "stream_parsing/detection/detect_streams.h"
#include "support/ffprobe_report.h"
#include "support/media.h"
#include "support/mpeg_es_builders.h"
#include "support/mpeg_es_toy_system.h"

namespace {

// Keeps the two ways a detector can report AC-3 apart: a whole stream counts in calls, while a
// substream adds its id to substreams, so a test can tell which callback ran.
class Ac3Detector : public SPL::DetectStreams {
 public:
  using DetectStreams::DetectStreams;
  void OnAC3(const SPL_AC3::AC3StreamDescriptor* d) override {
    ++calls;
    samplingRate = d->header.samplingRate;
    channels = d->header.channels;
  }
  // Leaves calls and channels untouched, so after a substream report both still hold 0 and only
  // samplingRate describes the header.
  void OnSubstreamAC3(const SPL_AC3::AC3StreamDescriptor* d, const SPL::StreamKey& key) override {
    substreams.push_back(key.sub_stream_id);
    samplingRate = d->header.samplingRate;
  }
  int calls = 0;
  uint32_t samplingRate = 0;
  uint32_t channels = 0;
  std::vector<uint8_t> substreams;
};

// Hands the bytes over in slices of at most packet bytes, the last one cut to what remains: 5000
// bytes with packet 2016 go in as 2016, 2016 and 968. It draws no verdict, so the caller runs
// Detect afterwards. A packet of 0 would never advance the loop.
void Feed(SPL::DetectStreams& d, const std::vector<uint8_t>& bytes, uint32_t packet) {
  for (size_t at = 0; at < bytes.size(); at += packet) {
    d.AddData(bytes.data() + at, static_cast<uint32_t>(std::min<size_t>(packet, bytes.size() - at)), true);
  }
}

TEST(Ac3Detection, RecognisedByHintAndByStreamId) {
  struct Case {
    const char* file;
    uint32_t samplingRate, channels;
  };
  for (const Case& c : {Case{"es_ac3_48k.ac3", 48000, 2}, Case{"es_ac3_44k.ac3", 44100, 6}}) {
    const auto bytes = vqtest::ReadFile(vqtest::Media(c.file));
    // Both rounds use stream id 0xBD; the second gives no hint, so there the AC-3 verdict has to
    // come without one.
    for (auto [hint, streamId] :
         {std::pair{SPL::E_ESType::kAC3, uint8_t{0xBD}}, std::pair{SPL::E_ESType::kNone, uint8_t{0xBD}}}) {
      Ac3Detector d(SPL::StreamKey(0, streamId, 0, 0, 0), hint);
      Feed(d, bytes, 2016);
      EXPECT_TRUE(d.Detect(true)) << c.file;
      EXPECT_EQ(d.GetDetectedType(), SPL::E_ESType::kAC3) << c.file;
      EXPECT_EQ(d.calls, 1) << c.file;
      EXPECT_EQ(d.samplingRate, c.samplingRate) << c.file;
      EXPECT_EQ(d.channels, c.channels) << c.file;
    }
  }
}

// The hint says AC-3 here, yet the payload decides: a hint alone must neither give a verdict nor
// fire the callback.
TEST(Ac3Detection, MpegAudioPayloadIsNotAc3) {
  const auto bytes = vqtest::ReadFile(vqtest::Media("es_mp2.mp2"));
  Ac3Detector d(SPL::StreamKey(0, 0xBD, 0, 0, 0), SPL::E_ESType::kAC3);
  Feed(d, bytes, 2016);
  EXPECT_FALSE(d.Detect(true));
  EXPECT_EQ(d.calls, 0);
}

}  // namespace

namespace {

TEST(Ac3Detection, DetectedStreamBecomesAnAc3TypedStream) {
  const auto es = vqtest::ReadFile(vqtest::Media("es_ac3_44k.ac3"));
  const auto packets = vqtest::ReadRawPackets(vqtest::Media("es_ac3_44k.packets.csv"));
  // The lambda is generic, so the type of s is dependent and As needs the template keyword to
  // parse as a template call.
  const auto run = vqtest::ThroughToySystem(es, 0xBD, SPL::E_ESType::kAC3, 2016, [](const auto& s) {
    return uint32_t{s.GetEvent()->template As<SPL_AC3::AC3Hdr>()->header->frameSize};
  });
  EXPECT_TRUE(run.detected);
  ASSERT_EQ(run.typedStreams, 1u);
  // Must stop the test on a mismatch, because the loop below indexes run.units by the packet
  // count.
  ASSERT_EQ(run.units.size(), packets.size());
  for (size_t i = 0; i < packets.size(); ++i) EXPECT_EQ(run.units[i].size, packets[i].size) << i;
}

}  // namespace

namespace {

// A DVD-style substream: each packet's payload opens with the substream id, the frame count and the first
// access unit pointer, which sit between the frames in the bytes the AC-3 probe sees.
TEST(Ac3Detection, DvdSubstreamBehindItsSubstreamHeaders) {
  const auto es = vqtest::ReadFile(vqtest::Media("es_ac3_44k.ac3"));
  Ac3Detector d(SPL::StreamKey(0, 0xBD, 0, 0, 0), SPL::E_ESType::kPrivateStream1);
  for (size_t at = 0; at < es.size(); at += 2000) {
    // The same four bytes precede every 2000-byte slice, wherever frames begin in it, so they can
    // also fall inside a frame.
    std::vector<uint8_t> packet = {0x81, 1, 0, 1};
    packet.insert(packet.end(), es.begin() + static_cast<std::ptrdiff_t>(at),
                  es.begin() + static_cast<std::ptrdiff_t>(std::min(es.size(), at + 2000)));
    d.AddData(packet.data(), static_cast<uint32_t>(packet.size()), true);
  }
  EXPECT_TRUE(d.Detect(true));
  // The detected type stays the private stream hint; AC-3 shows only through the substream
  // callback, which runs once although every packet repeats the id.
  EXPECT_EQ(d.GetDetectedType(), SPL::E_ESType::kPrivateStream1);
  EXPECT_EQ(d.substreams, std::vector<uint8_t>{0x81});
  EXPECT_EQ(d.samplingRate, 44100u);
}

}  // namespace
