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

  // Applies what the sequence extension that follows the header adds (13818-2, 6.3.5): the upper size and
  // bit-rate bits and the frame-rate factor (frame_rate_extension_n + 1) / (frame_rate_extension_d + 1).
  // The one place where the extension's values join the header's: the header stage, the probe and every
  // reader that keeps a copy of the header apply it when the extension arrives. Applying it again changes
  // nothing; an invalid header or extension is left as it is.
  void ApplyExtension(const VESSeqExt& extension);

  // A time on the clock of the GOP time codes (13818-2, 6.3.8) on the stream's time line. Time codes count
  // pictures at the rate of frame_rate_code (timeCodeFrameDuration each), as encoders write them for a
  // rate that the extension scales; the factor then scales the whole code.
  int64_t FromTimeCodeClock(int64_t timeCodeTime) const;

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
  uint8_t frameRateFactorN = 1;       // frame_rate_extension_n + 1 of the extension applied, else 1
  uint8_t frameRateFactorD = 1;       // frame_rate_extension_d + 1, likewise
};

// Frames per second for frame_rate_code (13818-2, table 6-4), as the decimal values 23.976, 29.97 and
// 59.94 rather than the exact ratios. The reserved codes give 30.
double FrameRateForCode(uint8_t frame_rate_code);

// 10^7 / frameRate truncated to 32 bits, as the platform's media types keep it; never 0.
int64_t FrameDurationForRate(double frameRate);

}  // namespace SPL_VES
