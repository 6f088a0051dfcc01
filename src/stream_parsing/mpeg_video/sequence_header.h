// The sequence header of MPEG-1/2 video (ISO/IEC 13818-2, 6.2.2.1) with the picture size, frame rate, pel
// aspect ratio and bit rate that media types, the registry and navigation take from it. A plain value: its
// owners (the header stage, the probe, the engine and navigation) copy it member by member.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL_VES {

class VESSeqExt;

class VESSeqHdr : public SPL::BaseHeaderSimple {
 public:
  // With strict, the marker bit after bit_rate_value must be 1.
  virtual bool Parse(const uint8_t* data, uint32_t size, bool strict);

  // Applies what a following sequence extension adds (13818-2, 6.3.5): the upper size and bit-rate bits
  // and the frame-rate factor (frame_rate_extension_n + 1) / (frame_rate_extension_d + 1). The time-code
  // frame duration stays that of frame_rate_code: GOP time codes count at the unscaled rate.
  void ApplyExtension(const VESSeqExt& extension);

  uint16_t horizontal_size_value = 0;
  uint16_t vertical_size_value = 0;
  uint8_t aspect_ratio_information = 0;
  uint8_t frame_rate_code = 0;
  uint32_t bit_rate_value = 0;
  uint16_t vbv_buffer_size_value = 0;
  uint8_t constrained_parameters_flag = 0;
  uint8_t marker_bit = 0;
  uint8_t load_intra_quantiser_matrix = 0;
  uint8_t load_non_intra_quantiser_matrix = 0;

  uint16_t width = 0;   // horizontal size, written only by a successful parse
  uint16_t height = 0;  // vertical size, likewise
  double frameRate = 0.0;
  double pelAspectRatio = 0.0;
  int64_t frameDuration = 0;          // 100-ns units per frame, the extension's factor applied
  int64_t timeCodeFrameDuration = 0;  // 100-ns units per frame at frame_rate_code alone
  uint32_t bitRate = 0;               // bit/s
};

// Frames per second for frame_rate_code (13818-2, table 6-4), as the decimal values 23.976, 29.97 and
// 59.94 rather than the exact ratios. The reserved codes give 30.
double FrameRateForCode(uint8_t frame_rate_code);

// 10^7 / frameRate truncated to 32 bits, as the platform's media types keep it; never 0.
int64_t FrameDurationForRate(double frameRate);

}  // namespace SPL_VES
