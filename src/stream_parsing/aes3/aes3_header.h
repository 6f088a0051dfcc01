// The AES3 data header of SMPTE 302M (clause 6.2): the four bytes at the start of each PES payload that
// give the payload size, the channel count and the sample width. A plain value, owned by the SMPTE 302M
// descriptor and read by the engine for the media type.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL_AES3 {

class AES3Hdr : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kSize = 4;
  // SMPTE 302M audio is always sampled at 48 kHz.
  static constexpr uint32_t kSamplingRate = 48000;

  void Reset() override;
  virtual bool Parse(const uint8_t* data, uint32_t size);
  // True when either header is not valid or they differ in channel code or bits code.
  bool Differs(const AES3Hdr& other) const;

  // Samples per channel that audio_packet_size bytes hold: each pair of channels packs two samples of
  // bitsPerSample plus four AES3 flag bits each.
  uint32_t SamplesPerChannel() const;
  // 100-ns units of those samples at 48 kHz.
  int64_t Duration() const { return int64_t{SamplesPerChannel()} * 10'000'000 / kSamplingRate; }

  uint16_t audioPacketSize = 0;  // bytes of audio data that follow the header
  uint8_t channelCode = 0;
  uint8_t channelIdentification = 0;
  uint8_t bitsCode = 0;
  uint8_t alignmentBits = 0;
  uint8_t channels = 0;
  uint8_t bitsPerSample = 0;
};

}  // namespace SPL_AES3
