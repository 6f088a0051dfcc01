/*
 * Copies a unit byte by byte, counting zeros in a row.
 */
#include "support/emulation_prevention.h"

namespace vqtest {

Bytes InsertEmulationPrevention(const Bytes& unit, size_t from) {
  Bytes out;
  out.reserve(unit.size() + unit.size() / 2);
  uint32_t zeros = 0;
  for (size_t i = 0; i < unit.size(); ++i) {
    const uint8_t b = unit[i];
    if (i >= from && zeros >= 2 && b <= 3) {
      out.push_back(3);
      // The 03 restarts the count: 00 00 00 00 00 becomes 00 00 03 00 00 03 00.
      zeros = 0;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return out;
}

}  // namespace vqtest
