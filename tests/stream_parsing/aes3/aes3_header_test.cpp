// The SMPTE 302M AES3 data header against its syntax and against FFmpeg's s302m in a transport stream.
#include "stream_parsing/aes3/aes3_header.h"

#include <gtest/gtest.h>

#include <string>

#include "support/audio2_media.h"
#include "support/media.h"

namespace {

using SPL_AES3::AES3Hdr;

TEST(Aes3Header, ReadsEveryField) {
  const uint8_t bytes[] = {0x00, 0xC0, 0x20, 0x00};
  AES3Hdr h;
  ASSERT_TRUE(h.Parse(bytes, sizeof bytes));
  EXPECT_EQ(h.audioPacketSize, 192);
  EXPECT_EQ(h.channelCode, 0);
  EXPECT_EQ(h.channels, 2);
  EXPECT_EQ(h.channelIdentification, 0x80);
  EXPECT_EQ(h.bitsCode, 0);
  EXPECT_EQ(h.bitsPerSample, 16);
  EXPECT_EQ(h.alignmentBits, 0);
  EXPECT_EQ(h.SamplesPerChannel(), 192u / 5);
}

TEST(Aes3Header, ChannelAndWidthCodes) {
  // number_channels in the top two bits of byte 2, bits_per_sample in bits 5-4 of byte 3.
  struct Case {
    uint8_t byte2, byte3;
    uint8_t channels, bits;
  };
  const Case cases[] = {{0x40, 0x00, 4, 16}, {0x80, 0x10, 6, 20}, {0xC0, 0x20, 8, 24}, {0x3F, 0xC0, 2, 16}};
  for (const auto& c : cases) {
    const uint8_t bytes[] = {0x10, 0x00, c.byte2, c.byte3};
    AES3Hdr h;
    ASSERT_TRUE(h.Parse(bytes, sizeof bytes)) << int(c.byte2);
    EXPECT_EQ(h.channels, c.channels);
    EXPECT_EQ(h.bitsPerSample, c.bits);
  }
}

TEST(Aes3Header, RefusesWidthCode3AlignmentAndShortData) {
  const uint8_t width3[] = {0x00, 0xC0, 0x20, 0x30};
  const uint8_t aligned[] = {0x00, 0xC0, 0x20, 0x01};
  AES3Hdr h;
  EXPECT_FALSE(h.Parse(width3, 4));
  EXPECT_FALSE(h.Parse(aligned, 4));
  const uint8_t good[] = {0x00, 0xC0, 0x20, 0x00};
  EXPECT_FALSE(h.Parse(good, 3));
  EXPECT_FALSE(h.IsValid());
}

TEST(Aes3Header, DiffersOnChannelsWidthOrValidity) {
  const uint8_t a[] = {0x00, 0xC0, 0x20, 0x00};
  const uint8_t otherSize[] = {0x01, 0x00, 0x21, 0x00};  // another size and identification
  const uint8_t otherChannels[] = {0x00, 0xC0, 0x60, 0x00};
  const uint8_t otherWidth[] = {0x00, 0xC0, 0x20, 0x10};
  AES3Hdr ha, hb, hc, hd, invalid;
  ASSERT_TRUE(ha.Parse(a, 4));
  ASSERT_TRUE(hb.Parse(otherSize, 4));
  ASSERT_TRUE(hc.Parse(otherChannels, 4));
  ASSERT_TRUE(hd.Parse(otherWidth, 4));
  EXPECT_FALSE(ha.Differs(hb));
  EXPECT_TRUE(ha.Differs(hc));
  EXPECT_TRUE(ha.Differs(hd));
  EXPECT_TRUE(ha.Differs(invalid));
}

class Aes3HeaderFfmpeg : public testing::TestWithParam<std::string> {};

// Each PES packet of FFmpeg's s302m PID starts with a header whose size is the rest of the payload, whose
// channels and width are ffprobe's, and whose duration is the step of ffprobe's timestamps.
TEST_P(Aes3HeaderFfmpeg, AgreesWithFfprobe) {
  const std::string name = GetParam();
  const auto file = vqtest::ReadFile(vqtest::Media(name + ".ts"));
  const auto stream = vqtest::ReadCsv(vqtest::Media(name + ".streams.csv"));
  const auto packets = vqtest::ReadCsv(vqtest::Media(name + ".packets.csv"));
  ASSERT_FALSE(stream.empty());
  const uint32_t channels = std::stoul(stream[0][1]);
  const uint32_t bits = std::stoul(stream[0][2]);
  ASSERT_EQ(std::stoul(stream[0][0]), AES3Hdr::kSamplingRate);
  const auto pes = vqtest::TransportStreamPayloads(file, 0x100);
  ASSERT_EQ(pes.size(), packets.size());
  for (size_t i = 0; i < pes.size(); ++i) {
    const auto& p = pes[i];
    EXPECT_EQ(p.position, std::stoll(packets[i][3]));
    AES3Hdr h;
    ASSERT_TRUE(h.Parse(p.data.data(), uint32_t(p.data.size()))) << i;
    EXPECT_EQ(h.audioPacketSize + 4u, p.data.size());
    EXPECT_EQ(h.audioPacketSize + 4u, std::stoul(packets[i][2]));
    EXPECT_EQ(h.channels, channels);
    EXPECT_EQ(h.bitsPerSample, bits);
    if (i + 1 < pes.size()) {
      const int64_t step = std::stoll(packets[i + 1][0]) - std::stoll(packets[i][0]);
      EXPECT_EQ(h.Duration(), step * 1000 / 9) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Aes3HeaderFfmpeg, testing::Values("s302m_2ch_16", "s302m_6ch_24"));

}  // namespace
