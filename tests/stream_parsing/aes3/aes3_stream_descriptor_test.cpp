// SMPTE 302M confirmation: four agreeing packet starts, a restart on any change or bad header; and
// FFmpeg's s302m PID confirmed from its packet starts.
#include "stream_parsing/aes3/aes3_stream_descriptor.h"

#include <gtest/gtest.h>

#include "support/audio2_media.h"
#include "support/media.h"

namespace {

using SPL_AES3::AES3StreamDescriptor;

// Four bytes hold a 16-bit size, two bits of channel code, eight of identification, two of width
// code and four of alignment. Here 0x00C0 is 192, channel code 0 gives 2 channels and width code 0
// gives 16 bits.
const uint8_t kStereo16[] = {0x00, 0xC0, 0x20, 0x00};
// The size is 0x0140, or 320, but channels and width equal kStereo16, so the two must count as
// agreeing.
const uint8_t kStereo16OtherSize[] = {0x01, 0x40, 0x20, 0x00};
// The top bits of 0xA0 are 10, channel code 2, which gives 6 channels.
const uint8_t kSix16[] = {0x00, 0xC0, 0xA0, 0x00};
// 0x30 sets bits 5-4 of the last byte, width code 3, which the header parser refuses.
const uint8_t kWidth3[] = {0x00, 0xC0, 0x20, 0x30};
const uint8_t kAligned[] = {0x00, 0xC0, 0x20, 0x08};

TEST(Aes3Descriptor, FourAgreeingPacketStartsConfirm) {
  AES3StreamDescriptor d;
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(d.CheckPacket(i == 1 ? kStereo16OtherSize : kStereo16, 4, false));
    EXPECT_FALSE(d.IsConfirmed()) << i;
  }
  // CheckPacket returns false even for the packet that confirms, so confirmation has to be read
  // from IsConfirmed.
  EXPECT_FALSE(d.CheckPacket(kStereo16, 4, false));
  EXPECT_TRUE(d.IsConfirmed());
  EXPECT_TRUE(d.IsDetected());
  EXPECT_EQ(d.GetChannels(), 2);
  EXPECT_EQ(d.GetBitsPerSample(), 16);
  const AES3StreamDescriptor copy(d);
  EXPECT_TRUE(copy.IsDetected());
  EXPECT_EQ(copy.GetChannels(), 2);
}

TEST(Aes3Descriptor, AChangeRestartsTheCountFromThatPacket) {
  AES3StreamDescriptor d;
  d.CheckPacket(kStereo16, 4, false);
  d.CheckPacket(kStereo16, 4, false);
  // The changed packet is itself the first of the new run: the count goes to 1, not 0, and three
  // more six-channel packets are needed.
  d.CheckPacket(kSix16, 4, false);
  EXPECT_EQ(d.GetMatchCount(), 1u);
  EXPECT_EQ(d.GetChannels(), 6);
  for (int i = 0; i < 2; ++i) d.CheckPacket(kSix16, 4, false);
  EXPECT_FALSE(d.IsConfirmed());
  d.CheckPacket(kSix16, 4, false);
  EXPECT_TRUE(d.IsConfirmed());
}

TEST(Aes3Descriptor, ABadHeaderResetsTheDescriptor) {
  for (const uint8_t* bad : {kWidth3, kAligned}) {
    AES3StreamDescriptor d;
    for (int i = 0; i < 3; ++i) d.CheckPacket(kStereo16, 4, false);
    d.CheckPacket(bad, 4, false);
    // Unlike a change of format, a refused header counts for nothing, so three matches fall back
    // to 0.
    EXPECT_EQ(d.GetMatchCount(), 0u);
    EXPECT_FALSE(d.IsDetected());
    d.CheckPacket(kStereo16, 3, false);  // too short to hold a header
    EXPECT_EQ(d.GetMatchCount(), 0u);
  }
}

TEST(Aes3Descriptor, ConfirmsFfmpegStreamsFromTheirPacketStarts) {
  for (const std::string name : {"s302m_2ch_16", "s302m_6ch_24"}) {
    const auto file = vqtest::ReadFile(vqtest::Media(name + ".ts"));
    const auto stream = vqtest::ReadCsv(vqtest::Media(name + ".streams.csv"));
    const auto pes = vqtest::TransportStreamPayloads(file, 0x100);
    ASSERT_GE(pes.size(), 4u);
    AES3StreamDescriptor d;
    for (size_t i = 0; i < 4; ++i) {
      // Asked before each packet, this proves that none of the first three is enough.
      EXPECT_FALSE(d.IsConfirmed());
      // Detection sees a packet start as the first transport packet's payload.
      d.CheckPacket(pes[i].data.data(), 160, false);
    }
    EXPECT_TRUE(d.IsConfirmed()) << name;
    EXPECT_EQ(d.GetChannels(), std::stoul(stream[0][1]));
    EXPECT_EQ(d.GetBitsPerSample(), std::stoul(stream[0][2]));
  }
}

}  // namespace
