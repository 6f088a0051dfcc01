#include "stream_parsing/vc1/vc1_rbdu_reader.h"

namespace SPL_VC1 {
namespace {

constexpr uint8_t kEmulationPrevention = 0x03;

}  // namespace

void VC1RbduReader::Init(const uint8_t* data, uint32_t size) {
  start_ = current_ = data;
  end_ = data + size;
  cache_ = 0;
  fill_ = 0;
  zeros_ = 0;
  overrun_ = false;
  Refill();
}

int VC1RbduReader::NextByte() {
  while (current_ < end_) {
    const uint8_t byte = *current_++;
    if (zeros_ == 2 && byte == kEmulationPrevention) {
      zeros_ = 0;
      continue;
    }
    zeros_ = byte == 0 ? (zeros_ < 2 ? zeros_ + 1 : 2) : 0;
    return byte;
  }
  return -1;
}

// Tops the cache up by whole bytes while 8 more bits fit. The bits below fill_ are always zero, so a read
// past the end of the data yields zero bits.
void VC1RbduReader::Refill() {
  while (fill_ <= 24) {
    const int byte = NextByte();
    if (byte < 0) return;
    cache_ |= uint32_t(byte) << (24 - fill_);
    fill_ += 8;
  }
}

uint32_t VC1RbduReader::Read16(uint32_t count) {
  if (fill_ < count) Refill();
  if (fill_ < count) {
    overrun_ = true;
    fill_ = count;
  }
  const uint32_t value = cache_ >> (32 - count);
  cache_ <<= count;
  fill_ -= count;
  return value;
}

uint32_t VC1RbduReader::Read(uint32_t count) {
  if (count == 0) return 0;
  if (count > 16) {
    const uint32_t high = Read16(count - 16);
    return (high << 16) | Read16(16);
  }
  return Read16(count);
}

}  // namespace SPL_VC1
