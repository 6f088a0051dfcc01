/*
 * Cuts byte streams into units at byte-aligned start patterns and can rebuild a stream without
 * chosen units. Both splitters share one scan and differ only in the pattern they test.
 */
#include "support/video2_bits.h"

#include "support/emulation_prevention.h"

namespace vqtest::video2 {

std::vector<uint8_t> Encapsulate(const std::vector<uint8_t>& unit) {
  return InsertEmulationPrevention(unit, 4);
}

namespace {

std::vector<Unit> Split(const std::vector<uint8_t>& data, bool (*is_start)(const uint8_t*)) {
  std::vector<Unit> units;
  for (size_t i = 0; i + 3 <= data.size(); ++i) {
    if (!is_start(&data[i])) continue;
    // A unit's size is known only once the next start is found; the last unit runs to the end of
    // the data.
    if (!units.empty()) units.back().size = i - units.back().offset;
    units.push_back({i, 0});
    // Together with the loop's increment this steps over the three matched bytes.
    i += 2;
  }
  if (!units.empty()) units.back().size = data.size() - units.back().offset;
  return units;
}

}  // namespace

std::vector<Unit> SplitAtStartCodes(const std::vector<uint8_t>& data) {
  return Split(data, [](const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; });
}

std::vector<Unit> SplitH263Pictures(const std::vector<uint8_t>& data) {
  // The mask leaves out the low two bits of the third byte, which lie beyond the 22-bit code.
  return Split(data, [](const uint8_t* p) { return p[0] == 0 && p[1] == 0 && (p[2] & 0xFC) == 0x80; });
}

std::vector<uint8_t> DropUnits(const std::vector<uint8_t>& data,
                               const std::function<bool(const uint8_t*)>& drop) {
  const auto units = SplitAtStartCodes(data);
  // Bytes before the first start code belong to no unit and are always kept; without any unit the
  // whole input is returned.
  std::vector<uint8_t> out(data.begin(), data.begin() + (units.empty() ? data.size() : units[0].offset));
  for (const Unit& u : units)
    if (!drop(&data[u.offset]))
      out.insert(out.end(), data.begin() + u.offset, data.begin() + u.offset + u.size);
  return out;
}

}  // namespace vqtest::video2
