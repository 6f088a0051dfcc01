// SLConfig-sized fields can be wider than one 32-bit read of the bit reader; internal to this folder.
#pragma once

#include <cstdint>

#include "stream_parsing/core/bitstream_reader.h"

namespace SPL_MPEG4 {

// Consumes a field of `bits` bits whole, high piece first, and yields its low 32 bits.
inline uint32_t ReadLow32(SPL::BitstreamReader& reader, uint32_t bits) {
  uint64_t value = 0;
  while (bits > 0) {
    const uint32_t piece = bits > 32 ? 32 : bits;
    value = (value << piece) | reader.Read(piece);
    bits -= piece;
  }
  return static_cast<uint32_t>(value);
}

// Writes the low 32 bits of value as a field of `bits` bits, zeros above them.
template <class Writer>
void WriteWide(Writer& out, uint64_t value, uint32_t bits) {
  while (bits > 32) {
    out.WriteBits(0, 32);
    bits -= 32;
  }
  out.WriteBits(value & ((bits == 32) ? 0xFFFFFFFFull : ((1ull << bits) - 1)), static_cast<uint8_t>(bits));
}

}  // namespace SPL_MPEG4
