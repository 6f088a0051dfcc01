// The program-stream road on FFmpeg's DVD-style files: one output per stream with the names and codecs of
// its kind, the bytes of each equal to the stream that FFmpeg copies out (less the DVD substream headers),
// the times following the PTS, and whole PES packets for an output connected as MPEG-2 PES.
#include <gtest/gtest.h>

#include "support/container_check.h"
#include "support/engine_driver.h"
#include "support/media.h"

namespace {

using namespace vqtest;

struct PSCase {
  const char* file;
  const char* packets;
  std::vector<ExpectedOutput> outputs;
};

class ProgramStreamTest : public ::testing::TestWithParam<PSCase> {};

TEST_P(ProgramStreamTest, OutputsCarryTheElementaryStreamsWithTheirTimes) {
  const PSCase& c = GetParam();
  MemoryByteSource source(ReadFile(Media(c.file)));
  EngineDriver driver;
  ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
  EXPECT_EQ(driver.Host().reportedType, DMX::ST_PROGRAM);
  ASSERT_TRUE(driver.Play(source));
  ExpectOutputs(driver, c.outputs, c.packets);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProgramStreamTest,
    ::testing::Values(PSCase{"ps_vob.mpg",
                             "ps_vob.packets.csv",
                             {{"Video (ID 224 @ Prog# 0)", "MPEG video", 0, "ps_vob.0.es"},
                              {"AC3 (ID 189/128 @ Prog# 0)", "AC3", 1, "ps_vob.1.es"}}},
                      PSCase{"ps_dvd.mpg",
                             "ps_dvd.packets.csv",
                             {{"Video (ID 224 @ Prog# 0)", "MPEG video", 1, "ps_dvd.1.es"},
                              {"AC3 (ID 189/128 @ Prog# 0)", "AC3", 2, "ps_dvd.2.es"},
                              {"Audio (ID 192 @ Prog# 0)", "MPEG audio", 3, "ps_dvd.3.es"}}}));

}  // namespace
