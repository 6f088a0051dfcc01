// Emulation prevention for test units: the 03 byte that H.264 (ISO/IEC 14496-10, 7.4.1) and VC-1
// (SMPTE 421M Annex E.5) insert so that a unit's payload never looks like a start code.
#pragma once

#include <cstddef>

#include "support/bytes.h"

namespace vqtest {

// The unit with 03 inserted after every two zero bytes that precede a byte of 00 to 03. The first `from`
// bytes (a start code, a NAL header) count towards the two zeros but get no 03 themselves.
Bytes InsertEmulationPrevention(const Bytes& unit, size_t from);

}  // namespace vqtest
