// The MPEG audio probe and pipeline: FFmpeg's mp2 and mp3 files (the default mp3 opens with an info
// frame whose header differs in one flag, another carries cover art) give ffprobe's parameters, and the
// pipeline publishes ffprobe's frames whatever the cuts; built streams show the seven-frame rule.
#include <gtest/gtest.h>

#include <string>

#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/core/parser_processor_in_place.h"
#include "stream_parsing/mpeg_audio/aes_parser.h"
#include "stream_parsing/mpeg_audio/aes_parser_consumer.h"
#include "stream_parsing/mpeg_audio/aes_stream.h"
#include "stream_parsing/mpeg_audio/aes_stream_descriptor.h"
#include "support/ffprobe_report.h"
#include "support/media.h"
#include "support/mpeg_es_builders.h"
#include "support/mpeg_es_driver.h"

namespace {

using namespace SPL_AES;

constexpr uint32_t kLayer3 = 0xFFFB9064;  // MPEG-1 layer III, 128 kbit/s, 44.1 kHz: 417 bytes

std::vector<uint8_t> Frames(uint32_t header, int count) {
  std::vector<uint8_t> out;
  for (int i = 0; i < count; ++i) {
    const auto f = vqtest::MpegAudioFrame(header);
    out.insert(out.end(), f.begin(), f.end());
  }
  return out;
}

bool Detect(AESStreamDescriptor& d, const std::vector<uint8_t>& s, bool strict) {
  return d.Detect(s.data(), static_cast<uint32_t>(s.size()), strict);
}

uint32_t FrameSizeOf(const SPL::StreamStateHelper& s) {
  return s.GetEvent()->As<AESHdr>()->header->frameSize;
}

TEST(MpegAudioProbe, FfmpegFilesMatchFfprobe) {
  for (const char* name : {"es_mp2", "es_mp3", "es_mp3_cover", "es_mp3_png"}) {
    SCOPED_TRACE(name);
    const std::string base = name;
    const auto bytes = vqtest::ReadFile(vqtest::Media(base + (base == "es_mp2" ? ".mp2" : ".mp3")));
    auto probe = vqtest::ReadKeyValues(vqtest::Media(base + ".streams.txt"));
    const auto packets = vqtest::ReadRawPackets(vqtest::Media(base + ".packets.csv"));
    ASSERT_FALSE(packets.empty());
    for (bool strict : {true, false}) {
      AESStreamDescriptor d;
      ASSERT_TRUE(Detect(d, bytes, strict));
      EXPECT_EQ(std::to_string(d.header.samplingRate), probe["sample_rate"]);
      EXPECT_EQ(std::to_string(d.header.bitRate), probe["bit_rate"]);
      EXPECT_EQ(d.header.mode == 3 ? "1" : "2", probe["channels"]);
      // The frame the probe settled on is one that ffprobe delivers, and of its size.
      const auto at = d.resumePosition - bytes.data();
      const auto it =
          std::find_if(packets.begin(), packets.end(), [&](const auto& p) { return p.pos == at; });
      ASSERT_NE(it, packets.end()) << at;
      EXPECT_EQ(it->size, d.header.frameSize);
    }
  }
}

TEST(MpegAudioProcessor, PublishesFfprobesFramesWhateverTheCuts) {
  for (const char* file : {"es_mp2.mp2", "es_mp3_cover.mp3", "es_mp3_png.mp3"}) {
    SCOPED_TRACE(file);
    const auto input = vqtest::ReadFile(vqtest::Media(file));
    const auto packets = vqtest::ReadRawPackets(
        vqtest::Media(std::string(file).substr(0, std::string(file).find('.')) + ".packets.csv"));
    for (const auto& cycle : std::vector<std::vector<uint32_t>>{{0}, {1}, {5}, {184}, {1000, 3, 77}}) {
      SCOPED_TRACE(testing::Message() << "cut " << cycle[0]);
      for (int inPlace = 0; inPlace < 2; ++inPlace) {
        std::unique_ptr<SPL::ParserProcessor<AESParser, AESParserConsumer, AESStream>> p;
        if (inPlace) {
          p = std::make_unique<SPL::ParserProcessorInPlace<AESParser, AESParserConsumer, AESStream>>();
        } else {
          p = std::make_unique<SPL::ParserProcessor<AESParser, AESParserConsumer, AESStream>>();
        }
        vqtest::UnitRecorder recorder(FrameSizeOf);
        p->GetStream().AddListener(&recorder);
        const auto cuts = vqtest::CutSizes(static_cast<uint32_t>(input.size()), cycle);
        inPlace ? vqtest::DriveInPlace(*p, input, cuts) : vqtest::DriveTopLevel(*p, input, cuts);
        // ffprobe leaves out the info frame and what precedes the first audio frame.
        auto& units = recorder.units;
        units.erase(units.begin(), std::find_if(units.begin(), units.end(), [&](const auto& u) {
                      return u.position == packets.front().pos;
                    }));
        ASSERT_EQ(units.size(), packets.size()) << "in place " << inPlace;
        for (size_t i = 0; i < units.size(); ++i) {
          EXPECT_EQ(units[i].position, packets[i].pos) << i;
          EXPECT_EQ(units[i].size, packets[i].size) << i;
        }
      }
    }
  }
}

TEST(MpegAudioProbe, SevenAgreeingFramesInARow) {
  AESStreamDescriptor d;
  EXPECT_TRUE(Detect(d, Frames(kLayer3, 7), true));
  EXPECT_FALSE(Detect(d, Frames(kLayer3, 6), true));  // six frames are not enough

  // One frame with another protection bit breaks every run that contains it.
  auto mixed = vqtest::Concat({Frames(kLayer3, 3), Frames(0xFFFA9064, 1), Frames(kLayer3, 3)});
  EXPECT_FALSE(Detect(d, mixed, true));
  EXPECT_FALSE(Detect(d, mixed, false));
  // With more good frames behind it, the probe goes on to the first run of seven.
  mixed = vqtest::Concat({mixed, Frames(kLayer3, 4)});
  EXPECT_TRUE(Detect(d, mixed, true));
  EXPECT_EQ(d.resumePosition, mixed.data() + 4 * 417);

  // A byte of garbage between two frames: strict refuses, the PES probe passes over it.
  auto gap = vqtest::Concat({Frames(kLayer3, 3), {0x00}, Frames(kLayer3, 4)});
  EXPECT_FALSE(Detect(d, gap, true));
  EXPECT_TRUE(Detect(d, gap, false));

  // Six good frames, then bytes that hold no sync word: refused, and everything is kept for later.
  const auto six = vqtest::Concat({Frames(kLayer3, 6), std::vector<uint8_t>(500, 0x11)});
  EXPECT_FALSE(Detect(d, six, false));
  EXPECT_EQ(d.resumePosition, six.data());

  // No frame header at all.
  EXPECT_FALSE(Detect(d, std::vector<uint8_t>(3000, 0xFF), false));
  EXPECT_EQ(d.resumePosition, nullptr);
}

TEST(MpegAudioProbe, ACandidateThatBreaksGivesWayToTheNext) {
  // An info frame in front of the stream whose original/copy flag differs (as FFmpeg writes it), then a
  // false sync word in a tag.
  auto info = vqtest::MpegAudioFrame(0xFFFB9060);
  const std::vector<uint8_t> tag = {'I', 'D', '3', 0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0, 0};
  const auto stream = vqtest::Concat({tag, info, Frames(kLayer3, 7)});
  AESStreamDescriptor d;
  ASSERT_TRUE(Detect(d, stream, true));
  EXPECT_EQ(d.resumePosition, stream.data() + tag.size() + info.size());
  EXPECT_EQ(d.header.original, 1);

  AESStreamDescriptor copy(d);
  EXPECT_TRUE(copy.IsDetected());
  EXPECT_EQ(copy.header.frameSize, 417u);
  EXPECT_EQ(copy.resumePosition, nullptr);
}

}  // namespace

namespace {

TEST(MpegAudioProbe, RefusesOtherFormats) {
  for (const char* file :
       {"es_ac3_48k.ac3", "es_ac3_44k.ac3", "es_mpeg2.m2v", "es_mpeg1.m1v", "es_cover.jpg"}) {
    const auto bytes = vqtest::ReadFile(vqtest::Media(file));
    SPL_AES::AESStreamDescriptor d;
    EXPECT_FALSE(d.Detect(bytes.data(), static_cast<uint32_t>(bytes.size()), true)) << file;
  }
}

}  // namespace
