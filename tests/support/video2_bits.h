// Unit builders for the MPEG-4 Part 2, VC-1 and H.263 tests: headers written field by field from the
// syntax tables of their standards, SMPTE 421M encapsulation, and cutting a stream into its start-code units.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "support/bit_writer.h"

namespace vqtest::video2 {

// SMPTE 421M Annex E.5: inserts 03 after every two zero bytes that precede a byte of 00 to 03. The first four
// bytes (the start code) are left alone.
std::vector<uint8_t> Encapsulate(const std::vector<uint8_t>& unit);

// One unit of a start-code stream: its offset and length up to the next start (or the end).
struct Unit {
  size_t offset = 0;
  size_t size = 0;
};
// Units of a stream cut at 00 00 01 (MPEG-4, VC-1), or at the 22-bit picture start code of H.263.
std::vector<Unit> SplitAtStartCodes(const std::vector<uint8_t>& data);
std::vector<Unit> SplitH263Pictures(const std::vector<uint8_t>& data);
// The stream without the units for which drop(first bytes of the unit) is true.
std::vector<uint8_t> DropUnits(const std::vector<uint8_t>& data,
                               const std::function<bool(const uint8_t*)>& drop);

}  // namespace vqtest::video2
