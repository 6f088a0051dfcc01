// The PVA road: a file packed here from FFmpeg-made MPEG video and MPEG audio gives one output per stream
// id, whose bytes are those elementary streams and whose times are the PTS packed with them: the PVA
// header's for video, the leading PES header's for audio.
#include <gtest/gtest.h>

#include <optional>

#include "support/container_check.h"
#include "support/engine_driver.h"
#include "support/media.h"
#include "support/ps_builders.h"

namespace {

using namespace vqtest;

struct PvaFile {
  Bytes file;
  std::vector<SPL::RefTime> videoTimes;
  std::vector<SPL::RefTime> audioTimes;
};

// Video in pieces of 1500 bytes with a PTS on every fourth, audio as one PES packet of three MPEG audio
// frames each, in turn.
PvaFile BuildPva() {
  const Bytes video = ReadFile(Media("pva_video.m2v"));
  const Bytes audio = ReadFile(Media("pva_audio.mp2"));
  constexpr size_t kVideoPiece = 1500;
  constexpr size_t kAudioPiece = 3 * 384;  // 128 kbit/s at 48 kHz: 384-byte frames of 1152 samples
  PvaFile out;
  size_t v = 0;
  size_t a = 0;
  uint8_t counter = 0;
  for (uint32_t i = 0; v < video.size() || a < audio.size(); ++i) {
    if (v < video.size()) {
      const size_t n = std::min(kVideoPiece, video.size() - v);
      const Bytes piece(video.begin() + static_cast<ptrdiff_t>(v),
                        video.begin() + static_cast<ptrdiff_t>(v + n));
      std::optional<uint32_t> pts;
      if (i % 4 == 0) {
        pts = 90'000 + i * 1800;
        out.videoTimes.push_back(SPL::PtsToTime(*pts));
      }
      AppendPva(out.file, 1, counter++, pts, piece);
      v += n;
    }
    if (a < audio.size()) {
      const size_t n = std::min(kAudioPiece, audio.size() - a);
      const Bytes piece(audio.begin() + static_cast<ptrdiff_t>(a),
                        audio.begin() + static_cast<ptrdiff_t>(a + n));
      const uint64_t pts = 90'000 + (a / kAudioPiece) * 6480;
      out.audioTimes.push_back(SPL::PtsToTime(static_cast<int64_t>(pts)));
      Bytes pes;
      AppendPes(pes, PesSpec{0xC0, pts}, piece);
      AppendPva(out.file, 2, counter++, std::nullopt, pes);
      a += n;
    }
  }
  return out;
}

TEST(PvaTest, StreamsComeOutWholeWithThePtsTheyWerePackedWith) {
  const PvaFile pva = BuildPva();
  MemoryByteSource source(pva.file);
  EngineDriver driver;
  ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
  EXPECT_EQ(driver.Host().reportedType, DMX::ST_PVA);
  ASSERT_TRUE(driver.Play(source));
  ASSERT_EQ(driver.Outputs().size(), 2u);

  const DriverOutput* video = driver.Find("Video (ID 1 @ Prog# 0)");
  const DriverOutput* audio = driver.Find("Audio (ID 2 @ Prog# 0)");
  ASSERT_NE(video, nullptr);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(video->codec, "MPEG video");
  EXPECT_EQ(audio->codec, "MPEG audio");
  // PVA outputs offer no PES form.
  EXPECT_FALSE(video->offerPESType);
  EXPECT_FALSE(audio->offerPESType);
  EXPECT_TRUE(video->sink.Joined() == ReadFile(Media("pva_video.m2v")));
  EXPECT_TRUE(audio->sink.Joined() == ReadFile(Media("pva_audio.mp2")));
  ExpectTimesFollowPts(*video, pva.videoTimes);
  ExpectTimesFollowPts(*audio, pva.audioTimes);
}

}  // namespace
