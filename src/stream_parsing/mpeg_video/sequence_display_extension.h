// The sequence display extension of MPEG-2 video (ISO/IEC 13818-2, 6.2.2.4): video format, colour
// description and the display size. A plain value, owned by the header stage.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL_VES {

class VESHdrSeqDisplayExt : public SPL::BaseHeaderSimple {
 public:
  // With strict, the marker bit between the two display sizes must be 1.
  virtual bool Parse(const uint8_t* data, uint32_t size, bool strict);

  uint8_t video_format = 0;
  uint8_t colour_description = 0;
  uint8_t colour_primaries = 0;
  uint8_t transfer_characteristics = 0;
  uint8_t matrix_coefficients = 0;
  uint16_t display_horizontal_size = 0;
  uint16_t display_vertical_size = 0;
  uint8_t marker_bit = 0;
};

}  // namespace SPL_VES
