#include "stream_parsing/core/bitstream_reader.h"

#include <cstring>

namespace SPL {

void BitstreamReader::Init(const uint8_t* data, uint32_t size) {
  start_ = data;
  size_ = data ? size : 0;
  next_ = 0;
  bitPos_ = 0;
  zeros_ = 0;
  bitsRead_ = 0;
  availableBits_ = 0;
  bad_ = false;
  word0_ = LoadWord();
  word1_ = LoadWord();
}

// ISO/IEC 14496-10, 7.4.1: within a NAL unit, a 0x03 that follows two zero bytes is an
// emulation_prevention_three_byte and not data; the count of zeros starts again after it. The rule is
// applied byte by byte as the window fills, so no alignment of the pattern escapes it.
uint8_t BitstreamReader::LoadByte() {
  while (next_ < size_) {
    const uint8_t b = start_[next_++];
    if (removeEmulation_ && b == 0x03 && zeros_ >= 2) {
      zeros_ = 0;
      continue;
    }
    zeros_ = b == 0 ? zeros_ + 1 : 0;
    availableBits_ += 8;
    return b;
  }
  ++next_;  // past the end: zero bits, counted as loaded so that the byte counts keep their meaning
  return 0;
}

uint32_t BitstreamReader::LoadWord() {
  uint32_t w = 0;
  for (int i = 0; i < 4; ++i) w = w << 8 | LoadByte();
  return w;
}

uint32_t BitstreamReader::ReadUE() {
  uint32_t zeros = 0;
  while (ReadBit() == 0) {
    if (Overrun()) return 0;
    if (++zeros == 32) {
      bad_ = true;
      return 0;
    }
  }
  if (zeros == 0) return 0;
  return Read(zeros) + ((uint32_t{1} << zeros) - 1);
}

int32_t BitstreamReader::ReadSE() {
  const uint32_t k = ReadUE();
  // (k + 1) / 2 is at most 2^31 for every k a 31-zero code yields.
  const int64_t magnitude = (int64_t{k} + 1) / 2;
  return static_cast<int32_t>((k & 1) ? magnitude : -magnitude);
}

void BitstreamWriter::WriteBytes(const uint8_t* src, uint32_t n) {
  if (n != 0 && Room(n)) std::memcpy(data_ + bytePos_, src, n);
  bytePos_ += n;
  bitPos_ = 0;
}

void BitstreamWriter::WriteBits(uint64_t value, uint8_t n) {
  for (int i = n - 1; i >= 0; --i) {
    if (Room(1)) {
      const uint8_t mask = static_cast<uint8_t>(0x80u >> bitPos_);
      if ((value >> i) & 1) {
        data_[bytePos_] |= mask;
      } else {
        data_[bytePos_] &= static_cast<uint8_t>(~mask);
      }
    }
    if (++bitPos_ == 8) {
      bitPos_ = 0;
      ++bytePos_;
    }
  }
}

}  // namespace SPL
