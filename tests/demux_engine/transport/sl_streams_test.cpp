// MPEG-4 SL-packetised streams of a transport stream: an H.264 and an AAC stream announced by object
// descriptors get the outputs "H264" (AVC configuration form) and "AAC" (raw access units, passed through
// without ADTS realignment); their bytes are the access units behind the SL headers, and their times the
// composition time stamps read at the resolution the SLConfigDescriptor gives.
#include <gtest/gtest.h>

#include "demux_engine/carriers/pes_carrier_sl.h"
#include "demux_engine/registry/sr_stream_video.h"
#include "stream_parsing/h264/h264_seq_par_set.h"
#include "support/container_check.h"
#include "support/engine_driver.h"
#include "support/media.h"
#include "support/sl_builders.h"
#include "support/ts_builder.h"

namespace {

using namespace vqtest;

constexpr uint16_t kVideoPid = 0x102;
constexpr uint16_t kAudioPid = 0x103;
constexpr uint32_t kResolution = 1000;  // time stamps in milliseconds
constexpr uint8_t kStampLength = 32;

struct SLFile {
  Bytes file;
  Bytes sps;
  Bytes videoUnits;  // what the H.264 output must carry: each slice behind its 4-byte length
  Bytes audioUnits;
  std::vector<SPL::RefTime> videoTimes;
  std::vector<SPL::RefTime> audioTimes;
};

SLFile BuildSL() {
  SLFile out;
  Bytes pps;
  std::vector<Bytes> slices;
  for (const Bytes& n : NalUnits(ReadFile(Media("ts_sl_source.264")))) {
    const int type = n[0] & 0x1F;
    if (type == 7) out.sps = n;
    if (type == 8) pps = n;
    if (type == 1 || type == 5) slices.push_back(n);
  }
  const Bytes sl = SLConfig(kResolution, kStampLength);
  const Bytes video = EsDescriptor(3, 4, 0x21, AvcRecord(out.sps, pps), sl);
  const Bytes audio = EsDescriptor(4, 5, 0x40, {0x11, 0x90}, sl);  // AAC LC, 48 kHz, two channels
  const Bytes iod = IodDescriptor(EsDescriptor(1, 1, 0x01, {}));
  const std::vector<PmtEntry> entries{{0x13, 0x101, {0x1E, 0x02, 0x00, 0x01}},
                                      {0x12, kVideoPid, {0x1E, 0x02, 0x00, 0x03}},
                                      {0x12, kAudioPid, {0x1E, 0x02, 0x00, 0x04}}};
  TsBuilder ts;
  ts.Sections(0, PatSection(1, {{1, 0x1000}}));
  ts.Sections(0x1000, PmtSection(1, kVideoPid, iod, entries));
  ts.Sections(0x101,
              ObjectDescriptorSection(Cat({ObjectDescriptor(10, video), ObjectDescriptor(11, audio)})));
  ts.Sections(0x1000, PmtSection(1, kVideoPid, iod, entries));
  for (size_t i = 0; i < slices.size(); ++i) {
    const uint64_t cts = 100 + 40 * i;
    Bytes unit;
    const uint32_t n = static_cast<uint32_t>(slices[i].size());
    Append(unit, {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                  static_cast<uint8_t>(n)});
    Append(unit, slices[i]);
    Append(out.videoUnits, unit);
    out.videoTimes.push_back(static_cast<SPL::RefTime>(cts) * SPL::kUnitsPerSecond / kResolution);
    ts.Pes(kVideoPid, PesPacket(0xFA, std::nullopt, Cat({SLHeader(cts, kStampLength), unit})));

    // A raw AAC access unit of its own bytes; none of them could start an ADTS header.
    Bytes frame(300 + 17 * i);
    for (size_t k = 0; k < frame.size(); ++k) frame[k] = static_cast<uint8_t>((k * 7 + i) & 0x7F);
    Append(out.audioUnits, frame);
    const uint64_t audioCts = 110 + 21 * i;
    out.audioTimes.push_back(static_cast<SPL::RefTime>(audioCts) * SPL::kUnitsPerSecond / kResolution);
    ts.Pes(kAudioPid, PesPacket(0xFA, std::nullopt, Cat({SLHeader(audioCts, kStampLength), frame})));
  }
  ts.Null();
  ts.Null();
  out.file = ts.bytes();
  return out;
}

TEST(SLStreamsTest, SLStreamsComeOutAsTheirAccessUnitsAtTheirCompositionTimes) {
  const SLFile sl = BuildSL();
  ASSERT_FALSE(sl.videoTimes.empty());
  MemoryByteSource source(sl.file);
  EngineDriver driver;
  ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
  ASSERT_TRUE(driver.Play(source));
  ASSERT_EQ(driver.Outputs().size(), 2u);

  const DriverOutput* video = driver.Find("H264");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->codec, "AVC1");
  EXPECT_EQ(video->pinKind, DMX::OutputPinKind::kSimple);
  EXPECT_FALSE(video->offerPESType);
  EXPECT_EQ(video->key.PID, kVideoPid);
  EXPECT_EQ(video->key.stream_id, 0xE0);
  EXPECT_TRUE(video->sink.Joined() == sl.videoUnits);
  ExpectTimesFollowPts(*video, sl.videoTimes);
  // The entry's frame duration is the parameter set's, and its declared rate the parameter set's bit rate.
  SPL_H264::H264HdrSeqParSet sps;
  ASSERT_TRUE(sps.ParseNALU(sl.sps.data(), static_cast<uint32_t>(sl.sps.size())));
  EXPECT_EQ(video->entry->GetFrameDuration(), SPL_H264::H264HdrSeqParSet::GetFrameDuration(sps));
  EXPECT_EQ(video->entry->DeclaredBitrate, SPL_H264::H264HdrSeqParSet::GetBitRate(sps));

  const DriverOutput* audio = driver.Find("AAC");
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->codec, "AAC raw");
  EXPECT_EQ(audio->pinKind, DMX::OutputPinKind::kSimple);
  EXPECT_EQ(audio->key.stream_id, 0xC0);
  EXPECT_TRUE(audio->sink.Joined() == sl.audioUnits);
  ExpectTimesFollowPts(*audio, sl.audioTimes);
  EXPECT_EQ(audio->entry->DeclaredBitrate, 100'000u);
  EXPECT_FALSE(audio->entry->DeclaredByStream);
}

// A resolution of 0 stands for the 90 kHz of the systems clock.
TEST(SLStreamsTest, TimeStampsAreReadAtTheirResolution) {
  EXPECT_EQ(DMX::DPSPESStreamSL::SLTimeToTime(90'000, 0), SPL::kUnitsPerSecond);
  EXPECT_EQ(DMX::DPSPESStreamSL::SLTimeToTime(1'500, 1'000), 15'000'000);
  EXPECT_EQ(DMX::DPSPESStreamSL::SLTimeToTime(3, 30), 1'000'000);
  // A 64-bit stamp does not overflow on the way.
  EXPECT_EQ(DMX::DPSPESStreamSL::SLTimeToTime(uint64_t{1} << 40, 1u << 20), (int64_t{1} << 20) * 10'000'000);
}

}  // namespace
