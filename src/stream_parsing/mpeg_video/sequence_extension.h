// The sequence extension of MPEG-2 video (ISO/IEC 13818-2, 6.2.2.3): its presence marks a stream as
// MPEG-2. Besides the syntax elements it keeps profile, level and chroma format in the numbering that the
// platform's MPEG-2 media types use. A plain value, owned by the header stage, the probe and their copies.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL_VES {

// Profile and level as the MPEG-2 video format record of a media type numbers them (Simple 1 ... High 5,
// Low 1 ... High 4), extended by 6 for the escaped profiles (4:2:2, multi-view) and by level 5.
enum class Mpeg2Profile : uint32_t {
  kNone = 0,
  kSimple = 1,
  kMain = 2,
  kSnr = 3,
  kSpatial = 4,
  kHigh = 5,
  kEscape = 6
};
enum class Mpeg2Level : uint32_t { kNone = 0, kLow = 1, kMain = 2, kHigh1440 = 3, kHigh = 4, kEscape = 5 };

class VESSeqExt : public SPL::BaseHeaderSimple {
 public:
  // With strict, the marker bit after bit_rate_extension must be 1.
  virtual bool Parse(const uint8_t* data, uint32_t size, bool strict);

  uint32_t profile = 0;       // an Mpeg2Profile
  uint32_t level = 0;         // an Mpeg2Level
  uint32_t chromaFormat = 0;  // 1 4:2:0, 2 4:2:2, 3 4:4:4
  uint8_t progressive_sequence = 0;
  uint8_t profile_and_level_indication = 0;
  uint8_t chroma_format = 0;
  uint8_t horizontal_size_extension = 0;
  uint8_t vertical_size_extension = 0;
  uint16_t bit_rate_extension = 0;
  uint8_t vbv_buffer_size_extension = 0;
  uint8_t marker_bit = 0;
  uint8_t low_delay = 0;
  uint8_t frame_rate_extension_n = 0;
  uint8_t frame_rate_extension_d = 0;
};

}  // namespace SPL_VES
