#include "stream_parsing/mpeg_video/sequence_display_extension.h"

#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/mpeg_video/start_codes.h"

namespace SPL_VES {

// ISO/IEC 13818-2, 6.2.2.4.
bool VESHdrSeqDisplayExt::Parse(const uint8_t* data, uint32_t size, bool strict) {
  Reset();
  if (!HasExtensionStart(data, size, ExtensionId::kSequenceDisplay)) return false;
  SPL::BitstreamReader bits(false);
  bits.Init(data + kStartCodeSize, size - kStartCodeSize);
  bits.Skip(4);  // extension_start_code_identifier
  video_format = static_cast<uint8_t>(bits.Read(3));
  colour_description = static_cast<uint8_t>(bits.ReadBit());
  if (colour_description) {
    colour_primaries = static_cast<uint8_t>(bits.Read(8));
    transfer_characteristics = static_cast<uint8_t>(bits.Read(8));
    matrix_coefficients = static_cast<uint8_t>(bits.Read(8));
  }
  display_horizontal_size = static_cast<uint16_t>(bits.Read(14));
  marker_bit = static_cast<uint8_t>(bits.ReadBit());
  if (strict && !marker_bit) return false;
  display_vertical_size = static_cast<uint16_t>(bits.Read(14));
  if (bits.Overrun()) return false;
  return SetValid(true);
}

}  // namespace SPL_VES
