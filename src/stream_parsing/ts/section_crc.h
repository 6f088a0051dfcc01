// The CRC-32 of PSI sections (ISO/IEC 13818-1, Annex A): polynomial 0x04C11DB7, initial value all ones,
// most significant bit first, no final inversion.
#pragma once

#include <cstdint>

namespace SPL_TS {

uint32_t SectionCRC(const uint8_t* data, uint32_t size);

// size bytes including the CRC_32 field that ends the section: sound when the register ends at 0.
inline bool CheckSectionCRC(const uint8_t* data, uint32_t size) {
  return size != 0 && SectionCRC(data, size) == 0;
}

}  // namespace SPL_TS
