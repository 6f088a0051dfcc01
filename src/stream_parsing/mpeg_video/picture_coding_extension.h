// The picture coding extension of MPEG-2 video (ISO/IEC 13818-2, 6.2.3.1): picture structure, field order
// and the repeat and progressive flags, from which the video sample cutter and navigation derive field
// timing. A plain value, owned by the header stage, the probe and their copies.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL_VES {

// picture_structure (13818-2, table 6-14).
enum class PictureStructure : uint8_t { kReserved = 0, kTopField = 1, kBottomField = 2, kFrame = 3 };

class VESPictureCodingExt : public SPL::BaseHeaderSimple {
 public:
  virtual bool Parse(const uint8_t* data, uint32_t size);

  uint8_t f_code[2][2] = {};  // [forward, backward][horizontal, vertical]
  uint8_t intra_dc_precision = 0;
  uint8_t picture_structure = 0;
  uint8_t top_field_first = 0;
  uint8_t frame_pred_frame_dct = 0;
  uint8_t concealment_motion_vectors = 0;
  uint8_t q_scale_type = 0;
  uint8_t intra_vlc_format = 0;
  uint8_t alternate_scan = 0;
  uint8_t repeat_first_field = 0;
  uint8_t chroma_420_type = 0;
  uint8_t progressive_frame = 0;
  uint8_t composite_display_flag = 0;
  uint8_t v_axis = 0;
  uint8_t field_sequence = 0;
  uint8_t sub_carrier = 0;
  uint8_t burst_amplitude = 0;
  uint8_t sub_carrier_phase = 0;
};

}  // namespace SPL_VES
