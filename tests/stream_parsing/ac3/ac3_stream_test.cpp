// The AC-3 probe and pipeline: FFmpeg's 48 kHz and 44.1 kHz files (the latter alternating between two
// frame sizes) give ffprobe's parameters and frames whatever the cuts; built streams show the probe's rules.
#include <gtest/gtest.h>

#include <string>

#include "stream_parsing/ac3/ac3_parser.h"
#include "stream_parsing/ac3/ac3_parser_consumer.h"
#include "stream_parsing/ac3/ac3_stream.h"
#include "stream_parsing/ac3/ac3_stream_descriptor.h"
#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/core/parser_processor_in_place.h"
#include "support/ffprobe_report.h"
#include "support/media.h"
#include "support/mpeg_es_builders.h"
#include "support/mpeg_es_driver.h"

namespace {

using namespace SPL_AC3;

std::vector<uint8_t> Frames(std::initializer_list<uint32_t> frmsizecods, uint32_t fscod = 0) {
  std::vector<uint8_t> out;
  for (uint32_t code : frmsizecods) {
    const auto f = vqtest::Ac3Frame(fscod, code);
    out.insert(out.end(), f.begin(), f.end());
  }
  return out;
}

bool Detect(AC3StreamDescriptor& d, const std::vector<uint8_t>& s, bool strict) {
  return d.Detect(s.data(), static_cast<uint32_t>(s.size()), strict);
}

uint32_t FrameSizeOf(const SPL::StreamStateHelper& s) {
  return s.GetEvent()->As<AC3Hdr>()->header->frameSize;
}

TEST(Ac3Probe, FfmpegFilesMatchFfprobe) {
  for (const char* name : {"es_ac3_48k", "es_ac3_44k"}) {
    SCOPED_TRACE(name);
    const std::string base = name;
    const auto bytes = vqtest::ReadFile(vqtest::Media(base + ".ac3"));
    auto probe = vqtest::ReadKeyValues(vqtest::Media(base + ".streams.txt"));
    const auto packets = vqtest::ReadRawPackets(vqtest::Media(base + ".packets.csv"));
    ASSERT_FALSE(packets.empty());
    for (bool strict : {true, false}) {
      AC3StreamDescriptor d;
      ASSERT_TRUE(Detect(d, bytes, strict));
      EXPECT_EQ(std::to_string(d.header.samplingRate), probe["sample_rate"]);
      EXPECT_EQ(std::to_string(d.header.bitRate), probe["bit_rate"]);
      EXPECT_EQ(std::to_string(d.header.channels), probe["channels"]);
      EXPECT_EQ(d.header.duration, 1536 * 10'000'000LL / d.header.samplingRate);
    }
  }
}

TEST(Ac3Processor, PublishesFfprobesFramesWhateverTheCuts) {
  for (const char* name : {"es_ac3_48k", "es_ac3_44k"}) {
    SCOPED_TRACE(name);
    const std::string base = name;
    const auto input = vqtest::ReadFile(vqtest::Media(base + ".ac3"));
    const auto packets = vqtest::ReadRawPackets(vqtest::Media(base + ".packets.csv"));
    for (const auto& cycle : std::vector<std::vector<uint32_t>>{{0}, {1}, {9}, {184}, {2000, 3, 77}}) {
      SCOPED_TRACE(testing::Message() << "cut " << cycle[0]);
      for (int inPlace = 0; inPlace < 2; ++inPlace) {
        std::unique_ptr<SPL::ParserProcessor<AC3Parser, AC3ParserConsumer, AC3Stream>> p;
        if (inPlace) {
          p = std::make_unique<SPL::ParserProcessorInPlace<AC3Parser, AC3ParserConsumer, AC3Stream>>();
        } else {
          p = std::make_unique<SPL::ParserProcessor<AC3Parser, AC3ParserConsumer, AC3Stream>>();
        }
        vqtest::UnitRecorder recorder(FrameSizeOf);
        p->GetStream().AddListener(&recorder);
        const auto cuts = vqtest::CutSizes(static_cast<uint32_t>(input.size()), cycle);
        inPlace ? vqtest::DriveInPlace(*p, input, cuts) : vqtest::DriveTopLevel(*p, input, cuts);
        ASSERT_EQ(recorder.units.size(), packets.size()) << "in place " << inPlace;
        for (size_t i = 0; i < packets.size(); ++i) {
          EXPECT_EQ(recorder.units[i].position, packets[i].pos) << i;
          EXPECT_EQ(recorder.units[i].size, packets[i].size) << i;
        }
      }
    }
  }
}

TEST(Ac3Probe, AgreementRules) {
  AC3StreamDescriptor d;
  // 44.1 kHz frames of one bit rate alternate between two sizes; each is stepped over by its own size.
  const auto alternating = Frames({20, 21, 20, 20, 21, 20, 21, 20}, 1);
  EXPECT_TRUE(Detect(d, alternating, true));
  EXPECT_EQ(d.header.bitRate, 192000u);

  // Two agreeing frames with less than two more behind them are enough; one frame is not.
  EXPECT_TRUE(Detect(d, Frames({28, 28}), true));
  EXPECT_FALSE(Detect(d, Frames({28}), true));

  // Another bit rate: strict refuses; the PES probe takes the newcomer as its reference.
  const auto changed = Frames({28, 28, 10, 10, 10, 10, 10, 10, 10, 10});
  EXPECT_FALSE(Detect(d, changed, true));
  EXPECT_TRUE(Detect(d, changed, false));
  EXPECT_EQ(d.header.bitRate, 80000u);

  // Bytes between frames (a substream header): strict refuses, the PES probe passes over them.
  auto gap = vqtest::Concat({Frames({10, 10}), {0x80, 1, 0, 1}, Frames({10, 10, 10, 10, 10, 10})});
  EXPECT_FALSE(Detect(d, gap, true));
  EXPECT_TRUE(Detect(d, gap, false));

  // A frame that does not parse, or no sync word, refuses.
  auto broken = Frames({10, 10, 10, 10, 10, 10, 10, 10});
  broken[2 * 320 + 4] |= 0xC0;  // fscod 3 in the third frame
  EXPECT_FALSE(Detect(d, broken, false));
  EXPECT_FALSE(Detect(d, std::vector<uint8_t>(4000, 0x0B), false));

  const auto frames = Frames({10, 10, 10, 10, 10, 10, 10});
  ASSERT_TRUE(Detect(d, frames, true));
  EXPECT_EQ(d.resumePosition, frames.data() + frames.size() - 100);
  AC3StreamDescriptor copy(d);
  EXPECT_TRUE(copy.IsDetected());
  EXPECT_EQ(copy.header.frameSize, 320u);
  EXPECT_EQ(copy.resumePosition, nullptr);
}

}  // namespace

namespace {

TEST(Ac3Probe, RefusesOtherFormats) {
  for (const char* file : {"es_mp2.mp2", "es_mp3_cover.mp3", "es_mpeg2.m2v", "es_mpeg1.m1v"}) {
    const auto bytes = vqtest::ReadFile(vqtest::Media(file));
    for (bool strict : {true, false}) {
      SPL_AC3::AC3StreamDescriptor d;
      EXPECT_FALSE(d.Detect(bytes.data(), static_cast<uint32_t>(bytes.size()), strict)) << file << strict;
    }
  }
}

}  // namespace
