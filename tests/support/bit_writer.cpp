/*
 * Builds a bit string in which Put does the writing and the other calls reduce to it or, in Raw,
 * append whole bytes after aligning. count_ and bytes_ must grow together, because count_ % 8
 * decides when Put opens a new byte.
 */
#include "support/bit_writer.h"

namespace vqtest {

BitWriter& BitWriter::Put(uint64_t value, uint32_t n) {
  for (uint32_t i = n; i-- > 0;) {
    const uint32_t pos = uint32_t(count_ % 8);
    if (pos == 0) bytes_.push_back(0);
    if ((value >> i) & 1) bytes_.back() |= uint8_t(0x80 >> pos);
    ++count_;
  }
  return *this;
}

BitWriter& BitWriter::UE(uint32_t value) {
  // Widened first, so the largest value does not wrap to 0. UE(4) has code 5 and bits 2, and
  // writes 00 then 101.
  const uint64_t code = uint64_t(value) + 1;
  uint32_t bits = 0;
  while ((code >> bits) > 1) ++bits;
  Put(0, bits);
  return Put(code, bits + 1);
}

BitWriter& BitWriter::SE(int32_t value) {
  return UE(value > 0 ? uint32_t(2 * int64_t(value) - 1) : uint32_t(-2 * int64_t(value)));
}

BitWriter& BitWriter::Raw(const Bytes& bytes) {
  Align();
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  count_ += uint64_t(bytes.size()) * 8;
  return *this;
}

BitWriter& BitWriter::StartCode(uint8_t code) { return Raw({0, 0, 1, code}); }

BitWriter& BitWriter::Align(bool with) {
  while (count_ % 8) Bit(with);
  return *this;
}

BitWriter& BitWriter::Stuffing() {
  Bit(false);
  return Align(true);
}

BitWriter& BitWriter::Trailing() {
  Bit(true);
  return Align(false);
}

}  // namespace vqtest
