// The ADTS header against its syntax and against FFmpeg's reading of the frames it wrote.
#include "stream_parsing/aac/aac_header.h"

#include <gtest/gtest.h>

#include <string>

#include "support/audio2_bits.h"
#include "support/audio2_media.h"
#include "support/media.h"

namespace {

using SPL_AAC::AACHdr;
using vqtest::AdtsFields;
using vqtest::MakeAdtsFrame;

// ADTS headers are parsed from two sources: frames built field by field, which reach the limits of
// the syntax, and files whose frames ffprobe has listed. The built frames check duration, channel
// mapping, refusals, Reset and Differs one at a time. The parameterised test then walks whole
// files, using each parsed frame length to find the next header, so one wrong length derails
// everything after it.
struct DurationCase {
  uint32_t frequencyIndex;
  uint32_t rawDataBlocks;
  uint32_t rate;
  int64_t duration;
};

TEST(AacHeader, DurationFollowsRateAndBlocks) {
  // Duration is 1024 samples per block, with one block more than the field says, in 100 ns units
  // and rounded down. Index 4 gives 1024 * 10^7 / 44100 = 232199.5, so 232199; index 11 with field
  // value 3 gives 4096 samples at 8000 Hz, which is 5120000.
  const DurationCase cases[] = {{4, 0, 44100, 232199},
                                {3, 0, 48000, 213333},
                                {3, 1, 48000, 426666},
                                {11, 3, 8000, 5120000},
                                {0, 0, 96000, 106666}};
  for (const auto& c : cases) {
    AdtsFields f;
    f.samplingFrequencyIndex = c.frequencyIndex;
    f.rawDataBlocks = c.rawDataBlocks;
    const auto frame = MakeAdtsFrame(f);
    AACHdr h;
    ASSERT_TRUE(h.Parse(frame.data(), uint32_t(frame.size()))) << c.frequencyIndex;
    EXPECT_EQ(h.samplingRate, c.rate);
    EXPECT_EQ(h.duration, c.duration);
    // 200 bytes is the length of the built frame when the test does not set one.
    EXPECT_EQ(h.frameLength, 200);
    EXPECT_TRUE(h.IsValid());
  }
}

TEST(AacHeader, ChannelsOfEachConfiguration) {
  // Configuration 7 is 7.1: eight channels (ISO/IEC 14496-3, table 1.19).
  const uint8_t expected[8] = {0, 1, 2, 3, 4, 5, 6, 8};
  for (uint32_t config = 0; config < 8; ++config) {
    AdtsFields f;
    f.channelConfiguration = config;
    const auto frame = MakeAdtsFrame(f);
    AACHdr h;
    ASSERT_TRUE(h.Parse(frame.data(), uint32_t(frame.size())));
    // Configuration 0 states no channel count in the header; it still parses and reports 0
    // channels.
    EXPECT_EQ(h.channels, expected[config]) << config;
    EXPECT_EQ(h.channelConfiguration, config);
  }
}

TEST(AacHeader, RefusesWhatIsNotAFrame) {
  struct Case {
    const char* what = nullptr;
    AdtsFields fields;
  };
  AdtsFields reservedRate;
  reservedRate.samplingFrequencyIndex = 12;  // 7350 Hz exists only in an AudioSpecificConfig
  AdtsFields escapeRate;
  // Index 15 announces an explicit frequency in an AudioSpecificConfig; the ADTS header has no
  // field to hold one.
  escapeRate.samplingFrequencyIndex = 15;
  AdtsFields emptyFrame;
  // A length of 0 would leave a reader that steps by frame length on the same spot for ever.
  emptyFrame.frameLength = 0;
  AdtsFields shorterThanHeader;
  // The header alone takes 7 bytes.
  shorterThanHeader.frameLength = 6;
  AdtsFields shorterThanCrc;
  // protectionAbsent 0 adds a two-byte CRC, which makes the smallest frame 9 bytes, so 8 is one
  // short.
  shorterThanCrc.protectionAbsent = 0;
  shorterThanCrc.frameLength = 8;
  for (const Case& c :
       {Case{"index 12", reservedRate}, Case{"index 15", escapeRate}, Case{"length 0", emptyFrame},
        Case{"length 6", shorterThanHeader}, Case{"CRC cut", shorterThanCrc}}) {
    auto frame = MakeAdtsFrame(c.fields);
    // The short frames are padded to 16 bytes so that the refusal comes from the field's value and
    // not from a lack of input.
    frame.resize(std::max<size_t>(frame.size(), 16));
    AACHdr h;
    EXPECT_FALSE(h.Parse(frame.data(), uint32_t(frame.size()))) << c.what;
    EXPECT_FALSE(h.IsValid()) << c.what;
  }
  auto frame = MakeAdtsFrame({});
  AACHdr h;
  // 6 bytes are one short of the header, although the frame itself is good.
  EXPECT_FALSE(h.Parse(frame.data(), 6)) << "header cut";
  // The syncword is twelve set bits; 0xE1 clears the last of them and leaves the rest of the byte
  // alone.
  frame[1] = 0xE1;
  EXPECT_FALSE(h.Parse(frame.data(), uint32_t(frame.size()))) << "syncword";
}

TEST(AacHeader, ResetAfterAGoodParseClearsEverything) {
  const auto frame = MakeAdtsFrame({});
  AACHdr h;
  ASSERT_TRUE(h.Parse(frame.data(), uint32_t(frame.size())));
  h.Reset();
  EXPECT_FALSE(h.IsValid());
  EXPECT_EQ(h.samplingRate, 0u);
  EXPECT_EQ(h.frameLength, 0);
}

TEST(AacHeader, DiffersOnRateChannelsOrValidity) {
  AdtsFields other;
  other.channelConfiguration = 1;
  const auto a = MakeAdtsFrame({});
  const auto b = MakeAdtsFrame(other);
  AdtsFields longer;
  longer.frameLength = 300;
  const auto c = MakeAdtsFrame(longer);
  // invalid is never parsed and stands for a header without content.
  AACHdr ha, hb, hc, invalid;
  ASSERT_TRUE(ha.Parse(a.data(), uint32_t(a.size())));
  ASSERT_TRUE(hb.Parse(b.data(), uint32_t(b.size())));
  ASSERT_TRUE(hc.Parse(c.data(), uint32_t(c.size())));
  EXPECT_TRUE(ha.Differs(hb));
  EXPECT_FALSE(ha.Differs(hc));  // the frame length is free to vary
  EXPECT_TRUE(ha.Differs(invalid));
  // Checked in both directions, since the comparison must not depend on which side is the valid
  // one.
  EXPECT_TRUE(invalid.Differs(ha));
}

// Every frame FFmpeg wrote, walked by frame length: as many frames as ffprobe reads, each with its rate,
// channels and duration.
class AacHeaderFfmpeg : public testing::TestWithParam<std::string> {};

TEST_P(AacHeaderFfmpeg, AgreesWithFfprobe) {
  const std::string name = GetParam();
  const auto file = vqtest::ReadFile(vqtest::Media(name + ".aac"));
  const auto stream = vqtest::ReadCsv(vqtest::Media(name + ".streams.csv"));
  const auto frames = vqtest::ReadCsv(vqtest::Media(name + ".frames.csv"));
  ASSERT_FALSE(stream.empty());
  const uint32_t rate = std::stoul(stream[0][0]);
  const uint32_t channels = std::stoul(stream[0][1]);
  ASSERT_GT(frames.size(), 10u);
  size_t at = 0;
  size_t count = 0;
  while (at < file.size()) {
    AACHdr h;
    ASSERT_TRUE(h.Parse(file.data() + at, uint32_t(file.size() - at))) << "frame " << count;
    // Must stop the test here, because frames[count] is read next.
    ASSERT_LT(count, frames.size());
    // Columns of the frame list: 1 is the duration, 2 the size, 3 the byte position.
    EXPECT_EQ(std::stoll(frames[count][3]), int64_t(at));
    EXPECT_EQ(h.frameLength, std::stoul(frames[count][2]));
    EXPECT_EQ(h.samplingRate, rate);
    EXPECT_EQ(h.channels, channels);
    // ffprobe counts in 1/28224000 s.
    EXPECT_EQ(h.duration, std::stoll(frames[count][1]) * 10'000'000 / 28'224'000);
    at += h.frameLength;
    ++count;
  }
  // Catches a walk that reaches the end of the file with fewer frames than ffprobe lists.
  EXPECT_EQ(count, frames.size());
}

INSTANTIATE_TEST_SUITE_P(Files, AacHeaderFfmpeg,
                         testing::Values("adts_48k_2ch", "adts_44k_1ch", "adts_48k_8ch"));

}  // namespace
