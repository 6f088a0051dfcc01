// Writes the bit fields of a test fixture, most significant bit first, into a growing byte vector: plain
// fields, Exp-Golomb codes, start codes and the ways the standards pad to a byte boundary.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "support/bytes.h"

namespace vqtest {

class BitWriter {
 public:
  // The low n bits of value (n up to 64), most significant first.
  BitWriter& Put(uint64_t value, uint32_t n);
  BitWriter& Bit(bool b) { return Put(b ? 1 : 0, 1); }
  // ue(v) and se(v), ISO/IEC 14496-10, 9.1.
  BitWriter& UE(uint32_t value);
  BitWriter& SE(int32_t value);
  // Pads with zero bits to the next byte boundary, then appends the bytes.
  BitWriter& Raw(const Bytes& bytes);
  // 00 00 01 code, after padding with zero bits to the byte boundary.
  BitWriter& StartCode(uint8_t code);
  // Pads with the given bit to the next byte boundary (nothing when already there).
  BitWriter& Align(bool with = false);
  // MPEG-4 and VC-1 stuffing: a 0 bit then 1 bits to the boundary (always at least one bit).
  BitWriter& Stuffing();
  // rbsp_trailing_bits(): a 1 bit then 0 bits to the boundary.
  BitWriter& Trailing();

  uint64_t BitCount() const { return count_; }
  // The bytes so far; a last byte that is not full holds zero bits after the written ones.
  const Bytes& Data() const { return bytes_; }
  Bytes Take() { return std::move(bytes_); }

 private:
  Bytes bytes_;
  uint64_t count_ = 0;
};

}  // namespace vqtest
