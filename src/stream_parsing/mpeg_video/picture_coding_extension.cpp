#include "stream_parsing/mpeg_video/picture_coding_extension.h"

#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/mpeg_video/start_codes.h"

namespace SPL_VES {

// ISO/IEC 13818-2, 6.2.3.1.
bool VESPictureCodingExt::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (!HasExtensionStart(data, size, ExtensionId::kPictureCoding)) return false;
  SPL::BitstreamReader bits(false);
  bits.Init(data + kStartCodeSize, size - kStartCodeSize);
  bits.Skip(4);  // extension_start_code_identifier
  for (auto& direction : f_code) {
    for (auto& code : direction) code = static_cast<uint8_t>(bits.Read(4));
  }
  intra_dc_precision = static_cast<uint8_t>(bits.Read(2));
  picture_structure = static_cast<uint8_t>(bits.Read(2));
  top_field_first = static_cast<uint8_t>(bits.ReadBit());
  frame_pred_frame_dct = static_cast<uint8_t>(bits.ReadBit());
  concealment_motion_vectors = static_cast<uint8_t>(bits.ReadBit());
  q_scale_type = static_cast<uint8_t>(bits.ReadBit());
  intra_vlc_format = static_cast<uint8_t>(bits.ReadBit());
  alternate_scan = static_cast<uint8_t>(bits.ReadBit());
  repeat_first_field = static_cast<uint8_t>(bits.ReadBit());
  chroma_420_type = static_cast<uint8_t>(bits.ReadBit());
  progressive_frame = static_cast<uint8_t>(bits.ReadBit());
  composite_display_flag = static_cast<uint8_t>(bits.ReadBit());
  if (composite_display_flag) {
    v_axis = static_cast<uint8_t>(bits.ReadBit());
    field_sequence = static_cast<uint8_t>(bits.Read(3));
    sub_carrier = static_cast<uint8_t>(bits.ReadBit());
    burst_amplitude = static_cast<uint8_t>(bits.Read(7));
    sub_carrier_phase = static_cast<uint8_t>(bits.Read(8));
  }
  if (bits.Overrun()) return false;
  return SetValid(true);
}

}  // namespace SPL_VES
