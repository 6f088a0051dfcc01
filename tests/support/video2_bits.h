// Bit and unit builders for the MPEG-4 Part 2, VC-1 and H.263 tests: headers written field by field from the
// syntax tables of their standards, SMPTE 421M encapsulation, and cutting a stream into its start-code units.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace vqtest::video2 {

// Appends big-endian bit fields to a byte vector.
class BitBuilder {
 public:
  BitBuilder& Put(uint32_t value, uint32_t bits);
  BitBuilder& Bit(bool b) { return Put(b ? 1 : 0, 1); }
  BitBuilder& Bytes(std::initializer_list<uint8_t> bytes);
  // 00 00 01 code; byte-aligns first.
  BitBuilder& StartCode(uint8_t code);
  // Pads with the given bit to the next byte boundary.
  BitBuilder& Align(bool with = false);
  // MPEG-4 and VC-1 stuffing: a 0 bit then 1 bits to the boundary (always at least one bit).
  BitBuilder& Stuffing();
  uint32_t BitCount() const { return uint32_t(bytes_.size() * 8 - (bitsFree_ == 8 ? 0 : bitsFree_)); }
  const std::vector<uint8_t>& Data() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t bitsFree_ = 8;  // free bits in the last byte (8 = none started)
};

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

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts);

}  // namespace vqtest::video2
