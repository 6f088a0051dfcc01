// The start-code suffixes of VC-1 (SMPTE 421M, Annex E, table E.1): the byte after 00 00 01.
#pragma once

#include <cstdint>

namespace SPL_VC1 {

namespace start_code {
inline constexpr uint8_t kEndOfSequence = 0x0A;
inline constexpr uint8_t kSlice = 0x0B;
inline constexpr uint8_t kField = 0x0C;
inline constexpr uint8_t kFrame = 0x0D;
inline constexpr uint8_t kEntryPoint = 0x0E;
inline constexpr uint8_t kSequence = 0x0F;
inline constexpr uint8_t kSliceUserData = 0x1B;
inline constexpr uint8_t kFieldUserData = 0x1C;
inline constexpr uint8_t kFrameUserData = 0x1D;
inline constexpr uint8_t kEntryPointUserData = 0x1E;
inline constexpr uint8_t kSequenceUserData = 0x1F;
}  // namespace start_code

inline bool HasStartCode(const uint8_t* data, uint32_t size, uint8_t code) {
  return size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == code;
}

}  // namespace SPL_VC1
