// MPEG-4 SL-packetised streams of a transport stream: an H.264 and an AAC stream announced by object
// descriptors get the outputs "H264" (AVC configuration form) and "AAC" (raw access units, passed through
// without ADTS realignment); their bytes are the access units behind the SL headers, and their times the
// composition time stamps read at the resolution the SLConfigDescriptor gives.
#include <gtest/gtest.h>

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
constexpr uint32_t kResolution = 1000;  // time stamps in milliseconds
constexpr uint8_t kStampLength = 32;

TEST(SLStreamsTest, SLStreamsComeOutAsTheirAccessUnitsAtTheirCompositionTimes) {
  const SLTransportFile sl =
      SLTransportStream(ReadFile(Media("ts_sl_source.264")), kResolution, kStampLength);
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

}  // namespace
