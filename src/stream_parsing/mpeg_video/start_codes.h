// Start codes and extension identifiers of MPEG-1 and MPEG-2 video (ISO/IEC 13818-2, table 6-1 and
// table 6-2), shared by the header records, the scanner and the probe.
#pragma once

#include <cstdint>

namespace SPL_VES {

enum class StartCode : uint8_t {
  kPicture = 0x00,
  kSliceFirst = 0x01,
  kSliceLast = 0xAF,
  kUserData = 0xB2,
  kSequenceHeader = 0xB3,
  kSequenceError = 0xB4,
  kExtension = 0xB5,
  kSequenceEnd = 0xB7,
  kGroup = 0xB8,
};

enum class ExtensionId : uint8_t {
  kSequence = 1,
  kSequenceDisplay = 2,
  kPictureCoding = 8,
};

// The three bytes 00 00 01 that open every start code.
inline bool IsStartCodePrefix(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

// True when the unit at data (size bytes readable) opens with 00 00 01 code.
inline bool HasStartCode(const uint8_t* data, uint32_t size, StartCode code) {
  return size >= 4 && IsStartCodePrefix(data) && data[3] == static_cast<uint8_t>(code);
}

// True when the unit is an extension whose extension_start_code_identifier (the upper four bits of the
// fifth byte) is id.
inline bool HasExtensionStart(const uint8_t* data, uint32_t size, ExtensionId id) {
  return size >= 5 && HasStartCode(data, size, StartCode::kExtension) &&
         (data[4] >> 4) == static_cast<uint8_t>(id);
}

// Bytes of a start code; header fields are read from here on.
inline constexpr uint32_t kStartCodeSize = 4;

}  // namespace SPL_VES
