// MPEG audio in stream-type detection: a PES stream's payload, by hint or by its audio stream_id, is
// recognised as MPEG audio with the probe's record; AC-3 payload is not.
#include <gtest/gtest.h>

#include "stream_parsing/detection/detect_streams.h"
#include "stream_parsing/mpeg_audio/aes_stream_descriptor.h"
#include "stream_parsing/mpeg_audio/frame_header.h"
#include "support/ffprobe_report.h"
#include "support/media.h"
#include "support/mpeg_es_builders.h"
#include "support/mpeg_es_toy_system.h"

namespace {

// Counts the reports and copies the sampling rate out of the descriptor during the callback, so
// the tests need not hold on to the pointer.
class AudioDetector : public SPL::DetectStreams {
 public:
  using DetectStreams::DetectStreams;
  void OnAudio(const SPL_AES::AESStreamDescriptor* d) override {
    ++calls;
    samplingRate = d->header.samplingRate;
  }
  int calls = 0;
  uint32_t samplingRate = 0;
};

// Cuts the payload into packets without regard to frame boundaries; the min() keeps the last one
// from running past the end of the buffer.
void Feed(SPL::DetectStreams& d, const std::vector<uint8_t>& bytes, uint32_t packet) {
  for (size_t at = 0; at < bytes.size(); at += packet) {
    d.AddData(bytes.data() + at, static_cast<uint32_t>(std::min<size_t>(packet, bytes.size() - at)), true);
  }
}

TEST(AesDetection, RecognisedByHintAndByStreamId) {
  for (const char* file : {"es_mp2.mp2", "es_mp3_cover.mp3"}) {
    const auto bytes = vqtest::ReadFile(vqtest::Media(file));
    // Either the hint or the stream_id is enough: 0xC0 comes with the audio hint, while 0xC3 has
    // no hint and must be recognised by its range.
    for (auto [hint, streamId] : {std::pair{SPL::E_ESType::kMpegAudio, uint8_t{0xC0}},
                                  std::pair{SPL::E_ESType::kNone, uint8_t{0xC3}}}) {
      AudioDetector d(SPL::StreamKey(0, streamId, 0, 0, 0), hint);
      Feed(d, bytes, 2016);
      EXPECT_TRUE(d.Detect(true)) << file;
      EXPECT_EQ(d.GetDetectedType(), SPL::E_ESType::kMpegAudio) << file;
      // The stream is reported once, although the payload spans many packets and Detect(true) asks
      // again at the end.
      EXPECT_EQ(d.calls, 1) << file;
      EXPECT_NE(d.samplingRate, 0u) << file;
    }
  }
}

// Both the hint and the stream_id say MPEG audio here, so only the payload itself can lead to the
// refusal.
TEST(AesDetection, Ac3PayloadUnderAnAudioHintIsNotMpegAudio) {
  const auto bytes = vqtest::ReadFile(vqtest::Media("es_ac3_48k.ac3"));
  AudioDetector d(SPL::StreamKey(0, 0xC0, 0, 0, 0), SPL::E_ESType::kMpegAudio);
  Feed(d, bytes, 2016);
  EXPECT_FALSE(d.Detect(true));
  EXPECT_EQ(d.calls, 0);
}

}  // namespace

namespace {

TEST(AesDetection, DetectedStreamBecomesAnAudioTypedStream) {
  const auto es = vqtest::ReadFile(vqtest::Media("es_mp2.mp2"));
  const auto packets = vqtest::ReadRawPackets(vqtest::Media("es_mp2.packets.csv"));
  // The lambda tells the toy system how to read a unit's size from its event. It is generic, so
  // the type of s is dependent and the call needs the template keyword before As.
  const auto run = vqtest::ThroughToySystem(es, 0xC0, SPL::E_ESType::kMpegAudio, 2016, [](const auto& s) {
    return s.GetEvent()->template As<SPL_AES::AESHdr>()->header->frameSize;
  });
  EXPECT_TRUE(run.detected);
  ASSERT_EQ(run.typedStreams, 1u);
  // Must hold before the loop, which indexes both lists with the same i.
  ASSERT_EQ(run.units.size(), packets.size());
  // Equal sizes at every index mean that the 2016-byte packets neither split nor merged a frame.
  for (size_t i = 0; i < packets.size(); ++i) EXPECT_EQ(run.units[i].size, packets[i].size) << i;
}

}  // namespace
