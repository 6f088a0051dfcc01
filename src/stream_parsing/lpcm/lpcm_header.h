// The private header of a DVD linear PCM substream: the six bytes that follow the substream id at the start
// of each private_stream_1 packet (frame count, first access unit pointer, emphasis, quantisation,
// sampling rate, channels, dynamic range). A plain value, owned by the LPCM stream and its descriptor.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL_LPCM {

class LPCMHdr : public SPL::BaseHeaderSimple {
 public:
  // Bytes of the header after the substream id.
  static constexpr uint32_t kSize = 6;
  // An LPCM audio frame lasts 1/600 s.
  static constexpr uint32_t kFrameDuration = 16'666;

  void Reset() override;
  // data points at the frame header count, the byte after the substream id.
  virtual bool Parse(const uint8_t* data, uint32_t size);
  // 100-ns units of sampleBytes bytes of samples (the packet's payload after the header). Muxers differ in
  // what they count as a frame header, so this, not duration, is the exact time a packet holds.
  int64_t SamplesDuration(uint32_t sampleBytes) const;

  uint8_t frameHeaderCount = 0;  // audio frames that start in this packet
  uint16_t firstAccessUnitPointer = 0;
  uint8_t emphasis = 0;
  uint8_t mute = 0;
  uint8_t frameNumber = 0;
  uint8_t quantization = 0;
  uint8_t samplingCode = 0;
  uint8_t channelCode = 0;  // channels - 1
  uint8_t dynamicRange = 0;
  uint8_t channels = 0;
  uint32_t samplingRate = 0;  // Hz
  uint8_t bitsPerSample = 0;
  uint32_t duration = 0;  // 100-ns units of the frames that start in this packet
};

}  // namespace SPL_LPCM
