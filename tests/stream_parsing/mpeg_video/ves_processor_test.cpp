// The MPEG-1/2 video pipeline (scanner, header stage, typed stream) over FFmpeg's streams: every header
// unit is published once, at its position, whatever sizes the input is cut into; and the picture cutter's
// start-code scan.
#include <gtest/gtest.h>

#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/core/parser_processor_in_place.h"
#include "stream_parsing/mpeg_video/ves_parser.h"
#include "stream_parsing/mpeg_video/ves_parser_consumer.h"
#include "stream_parsing/mpeg_video/ves_stream.h"
#include "support/media.h"
#include "support/mpeg_es_builders.h"
#include "support/mpeg_es_driver.h"

namespace {

using namespace SPL_VES;
using Processor = SPL::ParserProcessor<VESParser, VESParserConsumer, VESStream>;
using InPlace = SPL::ParserProcessorInPlace<VESParser, VESParserConsumer, VESStream>;

// The header units of a stream by a byte-by-byte walk: (state, position) of every start code that names
// one of the seven kinds.
std::vector<vqtest::PublishedUnit> HeaderUnits(const std::vector<uint8_t>& s) {
  std::vector<vqtest::PublishedUnit> units;
  for (size_t i = 0; i + 5 < s.size(); ++i) {
    if (s[i] || s[i + 1] || s[i + 2] != 1) continue;
    int32_t state = -1;
    switch (s[i + 3]) {
      case 0x00:
        state = 3;
        break;
      case 0xB3:
        state = 0;
        break;
      case 0xB8:
        state = 2;
        break;
      case 0xB2:
        state = 6;
        break;
      case 0xB5:
        state = (s[i + 4] >> 4) == 1 ? 1 : (s[i + 4] >> 4) == 8 ? 4 : (s[i + 4] >> 4) == 2 ? 5 : -1;
    }
    if (state >= 0) units.push_back({state, static_cast<int64_t>(i), 0});
  }
  return units;
}

template <class P>
std::vector<vqtest::PublishedUnit> Drive(const std::vector<uint8_t>& input,
                                         const std::vector<uint32_t>& cycle) {
  P processor;
  vqtest::UnitRecorder recorder([](const SPL::StreamStateHelper&) { return 0u; });
  processor.GetStream().AddListener(&recorder);
  const auto cuts = vqtest::CutSizes(static_cast<uint32_t>(input.size()), cycle);
  if constexpr (std::is_same_v<P, InPlace>) {
    vqtest::DriveInPlace(processor, input, cuts);
  } else {
    vqtest::DriveTopLevel(processor, input, cuts);
  }
  return recorder.units;
}

TEST(VesProcessor, EveryHeaderOnceWhateverTheCuts) {
  for (const char* file : {"es_mpeg1.m1v", "es_mpeg2_interlaced.m2v"}) {
    SCOPED_TRACE(file);
    const auto input = vqtest::ReadFile(vqtest::Media(file));
    const auto truth = HeaderUnits(input);
    ASSERT_GT(truth.size(), 50u);
    for (const auto& cycle :
         std::vector<std::vector<uint32_t>>{{0}, {1}, {7}, {188}, {4096}, {13, 1, 2000, 3}}) {
      SCOPED_TRACE(testing::Message() << "cut " << cycle[0] << " of " << cycle.size());
      EXPECT_EQ(Drive<Processor>(input, cycle), truth);
      EXPECT_EQ(Drive<InPlace>(input, cycle), truth);
    }
  }
}

TEST(VesProcessor, PicturesCountedAsFfmpegWroteThem) {
  const auto input = vqtest::ReadFile(vqtest::Media("es_mpeg2.m2v"));
  const auto units = Drive<Processor>(input, {4096});
  const auto pictures = std::count_if(units.begin(), units.end(), [](const auto& u) { return u.state == 3; });
  EXPECT_EQ(pictures, 50);  // 2 s at 25 frames per second
}

TEST(VesParserScan, FindStartCodeAndTheEndFlag) {
  struct Case {
    std::vector<uint8_t> data;
    bool endFlag;
    uint32_t position;
  };
  for (const Case& c :
       {Case{{9, 9, 9, 9, 9, 0, 0, 1}, false, 4}, Case{{9, 9, 9, 9, 0x12, 0x34, 0x56}, true, 3},
        Case{{9, 9, 9, 9, 9, 9, 0}, false, 3}, Case{{9, 9, 9, 9, 9, 0, 0}, false, 3},
        // Under four bytes: nothing is read outside the data and the position stays.
        Case{{0, 0, 1}, false, 0}, Case{{5, 0}, false, 0}, Case{{5}, true, 0}, Case{{}, true, 0}}) {
    VESParser parser;
    parser.SetData(c.data.data(), static_cast<uint32_t>(c.data.size()));
    bool endFlag = !c.endFlag;
    EXPECT_EQ(parser.FindStartCode(&endFlag), nullptr);
    EXPECT_EQ(endFlag, c.endFlag) << c.data.size();
    EXPECT_EQ(parser.GetPosition(), c.position) << c.data.size();
  }

  const std::vector<uint8_t> data = {0, 0, 1, 0xB3, 5, 0, 0, 1, 0x00, 7, 7};
  VESParser parser;
  parser.SetData(data.data(), static_cast<uint32_t>(data.size()));
  bool endFlag = true;
  EXPECT_EQ(parser.FindStartCode(&endFlag), data.data());
  EXPECT_FALSE(endFlag);
  EXPECT_EQ(parser.GetPosition(), 4u);
  EXPECT_EQ(parser.FindStartCode(&endFlag), data.data() + 5);
  EXPECT_EQ(parser.GetPosition(), 9u);
  EXPECT_EQ(parser.FindStartCode(&endFlag), nullptr);
  EXPECT_TRUE(endFlag);
  EXPECT_EQ(parser.GetPosition(), 9u);  // four before the end would move it back
}

}  // namespace
