#include "stream_parsing/mpeg_video/picture_header.h"

#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/mpeg_video/start_codes.h"

namespace SPL_VES {

// ISO/IEC 13818-2, 6.2.3. The extra_information_picture loop is not read.
bool VESPictureHdr::Parse(const uint8_t* data, uint32_t size) {
  *this = VESPictureHdr();  // pictureType 0; the vectors of an I picture read as 0
  if (!HasStartCode(data, size, StartCode::kPicture)) return false;
  SPL::BitstreamReader bits(false);
  bits.Init(data + kStartCodeSize, size - kStartCodeSize);
  temporal_reference = static_cast<uint16_t>(bits.Read(10));
  const uint32_t codingType = bits.Read(3);
  vbv_delay = static_cast<uint16_t>(bits.Read(16));
  if (codingType == static_cast<uint32_t>(PictureType::kP) ||
      codingType == static_cast<uint32_t>(PictureType::kB)) {
    full_pel_forward_vector = static_cast<uint8_t>(bits.ReadBit());
    forward_f_code = static_cast<uint8_t>(bits.Read(3));
  }
  if (codingType == static_cast<uint32_t>(PictureType::kB)) {
    full_pel_backward_vector = static_cast<uint8_t>(bits.ReadBit());
    backward_f_code = static_cast<uint8_t>(bits.Read(3));
  }
  if (bits.Overrun()) return false;
  if (codingType < static_cast<uint32_t>(PictureType::kI) ||
      codingType > static_cast<uint32_t>(PictureType::kD)) {
    return false;
  }
  pictureType = codingType;
  return SetValid(true);
}

}  // namespace SPL_VES
