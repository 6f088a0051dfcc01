// The MPEG-1/2 video probe: FFmpeg's streams give what ffprobe reports of them; built streams show the
// probe's rules and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "stream_parsing/mpeg_video/ves_stream_detector.h"
#include "support/ffprobe_report.h"
#include "support/media.h"
#include "support/mpeg_es_builders.h"

namespace {

using SPL_VES::VESStreamDetector;
using vqtest::Concat;

struct FfmpegCase {
  const char* file;
  bool mpeg2;
  uint32_t bitRate;  // as the recipe asks; ffprobe reports it only for MPEG-1
  uint8_t aspectCode;
  int64_t frameDuration;
  uint32_t chromaFormat;
  uint32_t profile;
  uint32_t level;
};

double Ratio(const std::string& text) {
  const auto slash = text.find('/');
  return std::stod(text.substr(0, slash)) / std::stod(text.substr(slash + 1));
}

TEST(VesProbe, FfmpegStreamsMatchFfprobe) {
  for (const FfmpegCase& c : {
           FfmpegCase{"es_mpeg1", false, 400000, 1, 400000, 0, 0, 0},
           FfmpegCase{"es_mpeg2", true, 1500000, 3, 400000, 1, 2, 2},
           FfmpegCase{"es_mpeg2_r15", true, 300000, 1, 666666, 1, 2, 2},
           FfmpegCase{"es_mpeg2_interlaced", true, 2000000, 1, 400000, 1, 2, 2},
           // 4:2:2 at main level (0x85) is numbered as Main profile, level 5.
           FfmpegCase{"es_mpeg2_422", true, 800000, 1, 333667, 2, 2, 5},
       }) {
    SCOPED_TRACE(c.file);
    const std::string base = c.file;
    const auto bytes = vqtest::ReadFile(vqtest::Media(base + (c.mpeg2 ? ".m2v" : ".m1v")));
    auto probe = vqtest::ReadKeyValues(vqtest::Media(base + ".streams.txt"));
    VESStreamDetector d;
    ASSERT_TRUE(d.Detect(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_TRUE(d.IsDetected());
    EXPECT_EQ(d.IsMpeg2(), c.mpeg2);
    const auto& s = d.sequenceHeader;
    EXPECT_EQ(std::to_string(s.width), probe["width"]);
    EXPECT_EQ(std::to_string(s.height), probe["height"]);
    // The decimal rates (29.97 for 30000/1001) are within 0.01 % of the exact ones.
    EXPECT_NEAR(s.frameRate, Ratio(probe["r_frame_rate"]), Ratio(probe["r_frame_rate"]) * 1e-4);
    EXPECT_EQ(s.frameDuration, c.frameDuration);
    EXPECT_EQ(s.aspect_ratio_information, c.aspectCode);
    // ffprobe's reading of the code: square pels for code 1; for MPEG-2 codes 2 to 4 the display ratio.
    if (s.aspect_ratio_information == 1) {
      EXPECT_EQ(probe["sample_aspect_ratio"], "1:1");
      EXPECT_DOUBLE_EQ(s.pelAspectRatio, 1.0);
    } else if (c.mpeg2) {
      const char* display[] = {"", "", "4:3", "16:9", "221:100"};
      EXPECT_EQ(probe["display_aspect_ratio"], display[s.aspect_ratio_information]);
    }
    EXPECT_EQ(s.bitRate, c.bitRate);
    if (probe["bit_rate"] != "N/A") {
      EXPECT_EQ(std::to_string(s.bitRate), probe["bit_rate"]);
    }
    EXPECT_EQ(d.pictureHeader.pictureType, 1u);
    // The kept bytes run from the sequence header to the unit after it (or after its extension).
    ASSERT_GE(d.GetHeaderByteCount(), 12u);
    EXPECT_EQ(d.GetHeaderBytes()[3], 0xB3);
    EXPECT_EQ(d.resumePosition, bytes.data());
    if (!c.mpeg2) continue;
    EXPECT_EQ(d.sequenceExtension.chromaFormat, c.chromaFormat);
    EXPECT_EQ(d.sequenceExtension.profile, c.profile);
    EXPECT_EQ(d.sequenceExtension.level, c.level);
    EXPECT_EQ(d.GetHeaderByteCount(), 12u + 10u);
    ASSERT_TRUE(d.pictureCodingExtension.IsValid());
    const bool interlaced = probe["field_order"] == "tt";
    EXPECT_EQ(d.sequenceExtension.progressive_sequence, interlaced ? 0 : 1);
    EXPECT_EQ(d.pictureCodingExtension.top_field_first, interlaced ? 1 : 0);
    EXPECT_EQ(d.pictureCodingExtension.progressive_frame, interlaced ? 0 : 1);
  }
}

TEST(VesProbe, NeedsAnIOrPPictureAfterSequenceLevelUnits) {
  const auto seq = vqtest::SequenceHeader({.width = 176, .height = 144});
  const auto gop = vqtest::GopHeader(24, 0, 0, 0);  // out of range, yet passed over by the probe
  const auto user = Concat({{0, 0, 1, 0xB2}, std::vector<uint8_t>(6, 0x41)});
  const auto tail = vqtest::Slice(64);

  // MPEG-1: no extension, so the header bytes end at the GOP.
  auto stream = Concat({seq, gop, user, vqtest::PictureHeader(2), tail});
  VESStreamDetector d;
  ASSERT_TRUE(d.Detect(stream.data(), static_cast<uint32_t>(stream.size())));
  EXPECT_FALSE(d.IsMpeg2());
  EXPECT_EQ(d.GetHeaderByteCount(), seq.size());
  EXPECT_EQ(d.pictureHeader.pictureType, 2u);

  // A B picture first: detection waits for the next sequence header, whose bytes it then keeps.
  const auto seq2 = vqtest::SequenceHeader({.width = 352, .height = 288});
  stream = Concat({seq, vqtest::PictureHeader(3), tail, seq2, vqtest::SequenceExtension(),
                   vqtest::PictureHeader(1), tail, vqtest::PictureCodingExtension(), tail});
  VESStreamDetector late;
  ASSERT_TRUE(late.Detect(stream.data(), static_cast<uint32_t>(stream.size())));
  EXPECT_EQ(late.sequenceHeader.width, 352);
  EXPECT_TRUE(late.IsMpeg2());
  EXPECT_EQ(late.resumePosition, stream.data() + seq.size() + vqtest::PictureHeader(3).size() + tail.size());
  EXPECT_EQ(late.GetHeaderByteCount(), seq2.size() + 10);
  EXPECT_TRUE(late.pictureCodingExtension.IsValid());
}

TEST(VesProbe, RefusesNearMisses) {
  const auto seq = vqtest::SequenceHeader();
  const auto tail = vqtest::Slice(64);
  const std::vector<std::vector<uint8_t>> misses = {
      Concat({seq, tail, vqtest::PictureHeader(1), tail}),  // a slice before the picture
      Concat({vqtest::SequenceHeader({.marker = 0}), vqtest::PictureHeader(1), tail}),  // marker bit
      Concat({vqtest::SequenceHeader({.aspect = 0}), vqtest::PictureHeader(1), tail}),  // forbidden aspect
      Concat({seq, vqtest::PictureHeader(3), tail, vqtest::PictureHeader(1), tail}),    // only B after it
      Concat({seq, vqtest::PictureHeader(1)}),  // the picture is too close to the end to be looked at
      Concat({vqtest::GopHeader(0, 0, 0, 0), vqtest::PictureHeader(1), tail}),  // no sequence header
      std::vector<uint8_t>(4096, 0),
  };
  for (size_t i = 0; i < misses.size(); ++i) {
    VESStreamDetector d;
    EXPECT_FALSE(d.Detect(misses[i].data(), static_cast<uint32_t>(misses[i].size()))) << i;
    EXPECT_FALSE(d.IsDetected()) << i;
  }
  VESStreamDetector d;
  EXPECT_FALSE(d.Detect(seq.data(), 0));
  const auto longMiss = Concat({std::vector<uint8_t>(300, 0x77), tail});
  EXPECT_FALSE(d.Detect(longMiss.data(), static_cast<uint32_t>(longMiss.size())));
  EXPECT_EQ(d.resumePosition, longMiss.data() + longMiss.size() - 100);
}

TEST(VesProbe, CopiesCarryHeadersAndBytesButNotTheResumePosition) {
  const auto stream = Concat({vqtest::SequenceHeader({.width = 720}), vqtest::SequenceExtension(),
                              vqtest::PictureHeader(1), vqtest::Slice(64)});
  VESStreamDetector d;
  ASSERT_TRUE(d.Detect(stream.data(), static_cast<uint32_t>(stream.size())));
  VESStreamDetector copy(d);
  EXPECT_TRUE(copy.IsDetected());
  EXPECT_TRUE(copy.IsMpeg2());
  EXPECT_EQ(copy.sequenceHeader.width, 720);
  EXPECT_EQ(copy.GetHeaderByteCount(), d.GetHeaderByteCount());
  EXPECT_NE(copy.GetHeaderBytes(), d.GetHeaderBytes());
  EXPECT_EQ(copy.resumePosition, nullptr);
}

}  // namespace

namespace {

TEST(VesProbe, RefusesOtherFormats) {
  for (const char* file : {"es_mp2.mp2", "es_mp3_cover.mp3", "es_ac3_48k.ac3", "es_cover.jpg"}) {
    const auto bytes = vqtest::ReadFile(vqtest::Media(file));
    SPL_VES::VESStreamDetector d;
    EXPECT_FALSE(d.Detect(bytes.data(), static_cast<uint32_t>(bytes.size()))) << file;
  }
}

}  // namespace
