// The picture header of MPEG-1/2 video (ISO/IEC 13818-2, 6.2.3): the picture's coding type and temporal
// reference, by which the video sample cutter finds picture boundaries and navigation builds its GOPs. A
// plain value; navigation's picture records derive from it.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL_VES {

// picture_coding_type (13818-2, table 6-12); 0 when none was recognised.
enum class PictureType : uint32_t { kNone = 0, kI = 1, kP = 2, kB = 3, kD = 4 };

class VESPictureHdr : public SPL::BaseHeaderSimple {
 public:
  virtual bool Parse(const uint8_t* data, uint32_t size);

  uint32_t pictureType = 0;  // a PictureType
  uint16_t temporal_reference = 0;
  uint16_t vbv_delay = 0;
  uint8_t full_pel_forward_vector = 0;
  uint8_t full_pel_backward_vector = 0;
  uint8_t backward_f_code = 0;
  uint8_t forward_f_code = 0;
};

}  // namespace SPL_VES
