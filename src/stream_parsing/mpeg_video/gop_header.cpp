#include "stream_parsing/mpeg_video/gop_header.h"

#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/mpeg_video/start_codes.h"

namespace SPL_VES {

// ISO/IEC 13818-2, 6.2.2.6; the time code's layout is that of table 6-11.
bool VESGop::Parse(const uint8_t* data, uint32_t size, bool strict) {
  Reset();
  if (!HasStartCode(data, size, StartCode::kGroup)) return false;
  SPL::BitstreamReader bits(false);
  bits.Init(data + kStartCodeSize, size - kStartCodeSize);
  drop_frame_flag = static_cast<uint8_t>(bits.ReadBit());
  time_code_hours = static_cast<uint8_t>(bits.Read(5));
  time_code_minutes = static_cast<uint8_t>(bits.Read(6));
  const bool marker = bits.ReadBit() != 0;
  if (strict && !marker) return false;
  time_code_seconds = static_cast<uint8_t>(bits.Read(6));
  time_code_pictures = static_cast<uint8_t>(bits.Read(6));
  closed_gop = static_cast<uint8_t>(bits.ReadBit());
  broken_link = static_cast<uint8_t>(bits.ReadBit());
  if (bits.Overrun()) return false;
  if (strict &&
      (time_code_hours > 23 || time_code_minutes > 59 || time_code_seconds > 59 || time_code_pictures > 59)) {
    return false;
  }
  return SetValid(true);
}

int64_t VESGop::GetTimeCode(uint32_t frameDuration) const {
  const int64_t seconds = (int64_t{time_code_hours} * 60 + time_code_minutes) * 60 + time_code_seconds;
  return seconds * 10'000'000 + static_cast<uint32_t>(time_code_pictures * frameDuration);
}

}  // namespace SPL_VES
