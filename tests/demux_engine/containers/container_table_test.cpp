// Every container road on files that FFmpeg made: program streams (DVD-style, with AC-3 and LPCM
// substreams), MPEG-1 system streams (H.264 in one of them), transport streams of 188-byte packets and an
// m2ts of 192-byte units. Each gives one output per stream with the name and codec of its kind; the bytes of
// each equal the stream that FFmpeg copies out of the same file (less the DVD substream headers), and its
// times follow ffprobe's PTS.
#include <gtest/gtest.h>

#include "support/container_check.h"
#include "support/engine_driver.h"
#include "support/media.h"

namespace {

using namespace vqtest;

// One row of the table: an input file and all that playing it must give. It stays an aggregate,
// since the lists below fill it by position; a new field in the middle would shift the values of
// every row.
struct ContainerCase {
  const char* file;
  // One listing serves all the outputs of a file; the index in each expected output tells their
  // packets apart.
  const char* packets;
  DMX::_eStreamType type;
  // Each entry gives the output's name, its codec, the stream's index and the file with its
  // expected bytes. The index is also the number in that file's name: 1 goes with ps_vob.1.es.
  // Only the LPCM row sets a fifth value; the others leave it at its default.
  std::vector<ExpectedOutput> outputs;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ContainerCase. Without it a failing case would be shown as raw bytes instead of its file.
void PrintTo(const ContainerCase& c, std::ostream* os) { *os << c.file; }

// Holds no state of its own: each case builds its source and driver afresh, so no row depends on
// another.
class ContainerTableTest : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(ContainerTableTest, OutputsCarryTheElementaryStreamsWithTheirTimes) {
  const ContainerCase& c = GetParam();
  // Declared before the driver, so it is destroyed after it; Connect and Play are given this same
  // source.
  MemoryByteSource source(ReadFile(Media(c.file)));
  EngineDriver driver;
  ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
  // Only an EXPECT: with a wrong type the outputs are still played and compared, which shows more
  // of what went wrong.
  EXPECT_EQ(driver.Host().reportedType, c.type);
  ASSERT_TRUE(driver.Play(source));
  ExpectOutputs(driver, c.outputs, c.packets);
}

// IDs in the names are decimal: 224 is 0xE0, and 189/128 is substream 0x80 of private_stream_1
// (0xBD). The indexes of ps_dvd.mpg begin at 1, so an output's index is not its place in this
// list.
INSTANTIATE_TEST_SUITE_P(
    ProgramStreams, ContainerTableTest,
    ::testing::Values(ContainerCase{"ps_vob.mpg",
                                    "ps_vob.packets.csv",
                                    DMX::ST_PROGRAM,
                                    {{"Video (ID 224 @ Prog# 0)", "MPEG video", 0, "ps_vob.0.es"},
                                     {"AC3 (ID 189/128 @ Prog# 0)", "AC3", 1, "ps_vob.1.es"}}},
                      ContainerCase{"ps_dvd.mpg",
                                    "ps_dvd.packets.csv",
                                    DMX::ST_PROGRAM,
                                    {{"Video (ID 224 @ Prog# 0)", "MPEG video", 1, "ps_dvd.1.es"},
                                     {"AC3 (ID 189/128 @ Prog# 0)", "AC3", 2, "ps_dvd.2.es"},
                                     {"Audio (ID 192 @ Prog# 0)", "MPEG audio", 3, "ps_dvd.3.es"}}},
                      ContainerCase{"ps_lpcm.mpg",
                                    "ps_lpcm.packets.csv",
                                    DMX::ST_PROGRAM,
                                    {{"Video (ID 224 @ Prog# 0)", "MPEG video", 0, "ps_lpcm.0.es"},
                                     {"LPCM (ID 189/160 @ Prog# 0)", "LPCM", 1, "ps_lpcm.1.es", 3}}},
                      ContainerCase{"ps_ac3_120.mpg",
                                    "ps_ac3_120.packets.csv",
                                    DMX::ST_PROGRAM,
                                    {{"AC3 (ID 189/128 @ Prog# 0)", "AC3", 0, "ps_ac3_120.0.es"}}}));

// The names have the same form as a program stream's, so only the reported type tells the two
// kinds apart here. ID 226 is 0xE2, a video ID like 224, yet its output must be named H264.
INSTANTIATE_TEST_SUITE_P(
    SystemStreams, ContainerTableTest,
    ::testing::Values(ContainerCase{"ss_mpeg.mpg",
                                    "ss_mpeg.packets.csv",
                                    DMX::ST_SYSTEM,
                                    {{"Video (ID 224 @ Prog# 0)", "MPEG video", 0, "ss_mpeg.0.es"},
                                     {"Audio (ID 192 @ Prog# 0)", "MPEG audio", 1, "ss_mpeg.1.es"}}},
                      ContainerCase{"ss_vcd.mpg",
                                    "ss_vcd.packets.csv",
                                    DMX::ST_SYSTEM,
                                    {{"Video (ID 224 @ Prog# 0)", "MPEG video", 0, "ss_vcd.0.es"},
                                     {"Audio (ID 192 @ Prog# 0)", "MPEG audio", 1, "ss_vcd.1.es"}}},
                      ContainerCase{"ss_h264.mpg",
                                    "ss_h264.packets.csv",
                                    DMX::ST_SYSTEM,
                                    {{"H264 (ID 226 @ Prog# 0)", "H264", 0, "ss_h264.0.es"},
                                     {"Audio (ID 192 @ Prog# 0)", "MPEG audio", 1, "ss_h264.1.es"}}}));

// Names carry the PID and the real program number instead of a stream ID and 0. The m2ts must
// report the same type as the 188-byte files, and LATM goes by the same name and codec as other
// AAC.
INSTANTIATE_TEST_SUITE_P(
    TransportStreams, ContainerTableTest,
    ::testing::Values(ContainerCase{"ts_mpeg2_mp2.ts",
                                    "ts_mpeg2_mp2.packets.csv",
                                    DMX::ST_TRANSPORT,
                                    {{"Video (PID 256 @ Prog# 1)", "MPEG video", 0, "ts_mpeg2_mp2.0.es"},
                                     {"Audio (PID 257 @ Prog# 1)", "MPEG audio", 1, "ts_mpeg2_mp2.1.es"}}},
                      ContainerCase{"ts_h264_aac_ac3.ts",
                                    "ts_h264_aac_ac3.packets.csv",
                                    DMX::ST_TRANSPORT,
                                    {{"H264 (PID 256 @ Prog# 1)", "H264", 0, "ts_h264_aac_ac3.0.es"},
                                     {"AAC (PID 257 @ Prog# 1)", "AAC", 1, "ts_h264_aac_ac3.1.es"},
                                     {"AC3 (PID 258 @ Prog# 1)", "AC3", 2, "ts_h264_aac_ac3.2.es"}}},
                      ContainerCase{"ts_h264_ac3.m2ts",
                                    "ts_h264_ac3.packets.csv",
                                    DMX::ST_TRANSPORT,
                                    {{"H264 (PID 4113 @ Prog# 1)", "H264", 0, "ts_h264_ac3.0.es"},
                                     {"AC3 (PID 4352 @ Prog# 1)", "AC3", 1, "ts_h264_ac3.1.es"}}},
                      ContainerCase{"ts_audio_120.ts",
                                    "ts_audio_120.packets.csv",
                                    DMX::ST_TRANSPORT,
                                    {{"Audio (PID 256 @ Prog# 1)", "MPEG audio", 0, "ts_audio_120.0.es"},
                                     {"AAC (PID 257 @ Prog# 1)", "AAC", 1, "ts_audio_120.1.es"},
                                     {"AC3 (PID 258 @ Prog# 1)", "AC3", 2, "ts_audio_120.2.es"}}},
                      ContainerCase{"ts_latm_120.ts",
                                    "ts_latm_120.packets.csv",
                                    DMX::ST_TRANSPORT,
                                    {{"AAC (PID 256 @ Prog# 1)", "AAC", 0, "ts_latm_120.0.es"}}}));

// Two minutes of audio end two minutes after they begin: the audio clocks step from frame to frame and
// agree with the PTS, and LATM, whose frames the clock cannot follow, gives none.
TEST(AudioClockTest, TwoMinutesOfAudioEndAtTwoMinutes) {
  for (const char* file : {"ts_audio_120.ts", "ts_latm_120.ts", "ps_ac3_120.mpg"}) {
    SCOPED_TRACE(file);
    MemoryByteSource source(ReadFile(Media(file)));
    EngineDriver driver;
    ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
    ASSERT_TRUE(driver.Play(source));
    // Without this, a file that gave no outputs would skip the loop below and pass.
    ASSERT_FALSE(driver.Outputs().empty());
    for (const auto& output : driver.Outputs()) {
      const std::vector<SPL::RefTime> times = OutputTimes(*output);
      // front and back need a non-empty list, and a single time would give a span of 0.
      ASSERT_GE(times.size(), 2u) << output->name;
      // The difference leaves out the time at which the stream starts. Only the two ends count: an
      // uneven step between them goes unnoticed here.
      const SPL::RefTime span = times.back() - times.front();
      // A time marks where a sample begins, so the last one falls short of 120 s by that sample's
      // length: with 32 ms frames the span would be 119.968 s. The second of slack allows for
      // this, while a clock running 1% slow would reach only 118.8 s and fail.
      EXPECT_GT(span, 119 * SPL::kUnitsPerSecond) << output->name;
      // No slack on this side: a clock that runs fast enough to pass two minutes fails.
      EXPECT_LE(span, 120 * SPL::kUnitsPerSecond) << output->name;
    }
  }
}

}  // namespace
