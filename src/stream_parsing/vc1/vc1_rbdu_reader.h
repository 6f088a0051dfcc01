// A bit reader over an encapsulated VC-1 unit (SMPTE 421M, Annex E.5): it yields the raw bits with every
// emulation-prevention byte (03 after two zero bytes) removed, on the fly and without copying the unit. Made
// on the stack by the picture-layer parse; it never reads a byte at or beyond the end of its data.
#pragma once

#include <cstdint>

namespace SPL_VC1 {

class VC1RbduReader {
 public:
  void Init(const uint8_t* data, uint32_t size);
  // The next count bits (1 to 32), first bit most significant; zero bits past the end of the data.
  uint32_t Read(uint32_t count);
  // True once a read asked for more bits than the data holds.
  bool Overrun() const { return overrun_; }

 private:
  uint32_t Read16(uint32_t count);
  void Refill();
  int NextByte();  // the next data byte with emulation prevention removed, or -1 at the end

  const uint8_t* current_ = nullptr;
  uint32_t cache_ = 0;  // next bit in its top
  uint32_t fill_ = 0;   // valid bits in cache_
  uint32_t zeros_ = 0;  // zero bytes just passed, 0 to 2
  const uint8_t* start_ = nullptr;
  const uint8_t* end_ = nullptr;
  bool overrun_ = false;
};

}  // namespace SPL_VC1
