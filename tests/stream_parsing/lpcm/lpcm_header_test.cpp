// The DVD LPCM private header against its syntax and against FFmpeg's pcm_dvd in a program stream.
#include "stream_parsing/lpcm/lpcm_header.h"

#include <gtest/gtest.h>

#include <string>

#include "support/audio2_media.h"
#include "support/media.h"

namespace {

using SPL_LPCM::LPCMHdr;

TEST(LpcmHeader, ReadsEveryField) {
  const uint8_t bytes[] = {0x05, 0x00, 0x01, 0x00, 0x10, 0x80};
  LPCMHdr h;
  ASSERT_TRUE(h.Parse(bytes, sizeof bytes));
  EXPECT_EQ(h.frameHeaderCount, 5);
  EXPECT_EQ(h.firstAccessUnitPointer, 1);
  EXPECT_EQ(h.quantization, 0);
  EXPECT_EQ(h.bitsPerSample, 16);
  EXPECT_EQ(h.samplingCode, 1);
  EXPECT_EQ(h.samplingRate, 96000u);
  EXPECT_EQ(h.channelCode, 0);
  EXPECT_EQ(h.channels, 1);
  EXPECT_EQ(h.dynamicRange, 0x80);
  EXPECT_EQ(h.duration, 83330u);
}

TEST(LpcmHeader, TablesOfRateWidthAndChannels) {
  struct Case {
    uint8_t byte3, byte4;
    uint8_t emphasis, mute, frameNumber;
    uint32_t rate;
    uint8_t bits, channels;
  };
  const Case cases[] = {{0x00, 0x20, 0, 0, 0, 44100, 16, 1},  {0x00, 0x30, 0, 0, 0, 32000, 16, 1},
                        {0x00, 0xC1, 0, 0, 0, 48000, 24, 2},  {0x00, 0x47, 0, 0, 0, 48000, 20, 8},
                        {0xDF, 0x85, 1, 1, 31, 48000, 24, 6}, {0x0C, 0x01, 0, 0, 12, 48000, 16, 2}};
  for (const auto& c : cases) {
    const uint8_t bytes[] = {0x07, 0x00, 0x04, c.byte3, c.byte4, 0x80};
    LPCMHdr h;
    ASSERT_TRUE(h.Parse(bytes, sizeof bytes)) << int(c.byte4);
    EXPECT_EQ(h.samplingRate, c.rate) << int(c.byte4);
    EXPECT_EQ(h.bitsPerSample, c.bits) << int(c.byte4);
    EXPECT_EQ(h.channels, c.channels) << int(c.byte4);
    EXPECT_EQ(h.emphasis, c.emphasis);
    EXPECT_EQ(h.mute, c.mute);
    EXPECT_EQ(h.frameNumber, c.frameNumber);
  }
}

TEST(LpcmHeader, RefusesReservedBitAndShortHeaders) {
  const uint8_t reserved[] = {0x05, 0x00, 0x01, 0x20, 0x10, 0x80};
  LPCMHdr h;
  EXPECT_FALSE(h.Parse(reserved, sizeof reserved));
  EXPECT_FALSE(h.IsValid());
  // The header has six bytes: five of them are not a header, even when they look right.
  const uint8_t good[] = {0x05, 0x00, 0x01, 0x00, 0x10, 0x80};
  for (uint32_t size = 0; size < LPCMHdr::kSize; ++size) EXPECT_FALSE(h.Parse(good, size)) << size;
}

// FFmpeg's pcm_dvd packets: every one has a header with the stream's rate, width and channels, and the
// samples behind the headers are as many as ffprobe decodes. (FFmpeg counts its own encoder frames as frame
// headers, not 1/600-s frames, so the header's frame count is not compared.)
class LpcmHeaderFfmpeg : public testing::TestWithParam<std::string> {};

TEST_P(LpcmHeaderFfmpeg, AgreesWithFfprobe) {
  const std::string name = GetParam();
  const auto file = vqtest::ReadFile(vqtest::Media(name + ".vob"));
  const auto stream = vqtest::ReadCsv(vqtest::Media(name + ".streams.csv"));
  const auto packets = vqtest::ReadProbePackets(vqtest::Media(name + ".packets.csv"));
  const auto decoded = vqtest::ReadCsv(vqtest::Media(name + ".samples.csv"));
  ASSERT_FALSE(stream.empty());
  const uint32_t rate = std::stoul(stream[0][0]);
  const uint32_t channels = std::stoul(stream[0][1]);
  const uint32_t bits = std::stoul(stream[0][2]);
  const auto pes = vqtest::ProgramStreamPayloads(file, 0xBD);
  ASSERT_GT(pes.size(), 20u);
  ASSERT_EQ(pes.size(), packets.size());
  uint64_t sampleBytes = 0;
  LPCMHdr last;
  for (size_t i = 0; i < pes.size(); ++i) {
    const auto& p = pes[i];
    EXPECT_EQ(p.position, *packets[i].pos);
    ASSERT_GE(p.data.size(), 7u);
    EXPECT_EQ(p.data[0], 0xA0);  // substream id
    LPCMHdr h;
    ASSERT_TRUE(h.Parse(p.data.data() + 1, uint32_t(p.data.size() - 1))) << i;
    EXPECT_EQ(h.samplingRate, rate);
    EXPECT_EQ(h.channels, channels);
    EXPECT_EQ(h.bitsPerSample, bits);
    EXPECT_EQ(h.duration, h.frameHeaderCount * 16'666u);
    sampleBytes += p.data.size() - 7;
    last = h;
  }
  int64_t samples = 0;
  for (const auto& row : decoded) samples += std::stoll(row[0]);
  ASSERT_GT(samples, 0);
  EXPECT_EQ(last.SamplesDuration(uint32_t(sampleBytes)), samples * 10'000'000 / rate);
}

INSTANTIATE_TEST_SUITE_P(Files, LpcmHeaderFfmpeg, testing::Values("lpcm_48k_2ch", "lpcm_96k_1ch_24"));

}  // namespace
