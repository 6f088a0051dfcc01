/*
 * Decodes the four-byte SMPTE 302M header and derives the sample count from it. SamplesPerChannel
 * depends on the channel count and sample width that a successful Parse leaves behind.
 */
#include "stream_parsing/aes3/aes3_header.h"

#include "stream_parsing/core/bitstream_reader.h"

namespace SPL_AES3 {
namespace {

constexpr uint8_t kBitsPerSample[3] = {16, 20, 24};

}  // namespace

void AES3Hdr::Reset() { *this = AES3Hdr(); }

// SMPTE 302M, 6.2: audio_packet_size, number_channels, channel_identification, bits_per_sample,
// alignment_bits.
bool AES3Hdr::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (size < kSize) return false;
  SPL::BitstreamReader bits(data, size);
  audioPacketSize = static_cast<uint16_t>(bits.Read(16));
  channelCode = static_cast<uint8_t>(bits.Read(2));
  channelIdentification = static_cast<uint8_t>(bits.Read(8));
  bitsCode = static_cast<uint8_t>(bits.Read(2));
  alignmentBits = static_cast<uint8_t>(bits.Read(4));
  // bitsCode 3 would index past the three sample widths.
  if (alignmentBits != 0 || bitsCode == 3) return false;
  channels = static_cast<uint8_t>(2 * (channelCode + 1));
  bitsPerSample = kBitsPerSample[bitsCode];
  return SetValid(!bits.Overrun());
}

bool AES3Hdr::Differs(const AES3Hdr& other) const {
  return !valid || !other.valid || channelCode != other.channelCode || bitsCode != other.bitsCode;
}

uint32_t AES3Hdr::SamplesPerChannel() const {
  // A header that is not valid may have 0 channels, which would make the divisor below zero.
  if (!valid) return 0;
  const uint32_t bytesPerPairSample = (2 * (bitsPerSample + 4u)) / 8;  // 5, 6 or 7
  // For 20 bits and 4 channels, a pair takes 6 bytes and both pairs 12, so 2880 bytes hold 240
  // samples per channel.
  return audioPacketSize / (bytesPerPairSample * (channels / 2u));
}

}  // namespace SPL_AES3
