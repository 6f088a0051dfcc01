// The start codes of MPEG-4 Part 2 video (ISO/IEC 14496-2, table 6-3): the byte after 00 00 01.
#pragma once

#include <cstdint>

namespace SPL_MPEG4 {

namespace start_code {
inline constexpr uint8_t kVideoObjectFirst = 0x00;
inline constexpr uint8_t kVideoObjectLast = 0x1F;
inline constexpr uint8_t kVideoObjectLayerFirst = 0x20;
inline constexpr uint8_t kVideoObjectLayerLast = 0x2F;
inline constexpr uint8_t kVisualObjectSequence = 0xB0;
inline constexpr uint8_t kUserData = 0xB2;
inline constexpr uint8_t kGroupOfVop = 0xB3;
inline constexpr uint8_t kVisualObject = 0xB5;
inline constexpr uint8_t kVideoObjectPlane = 0xB6;
}  // namespace start_code

// True when data holds at least four bytes and they are 00 00 01 followed by a code in [first, last].
inline bool HasStartCode(const uint8_t* data, uint32_t size, uint8_t first, uint8_t last) {
  return size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] >= first && data[3] <= last;
}
inline bool HasStartCode(const uint8_t* data, uint32_t size, uint8_t code) {
  return HasStartCode(data, size, code, code);
}

}  // namespace SPL_MPEG4
