// The big-endian bit reader behind every header parser: fields of 1 to 32 bits, single bits, and the
// Exp-Golomb codes of ISO/IEC 14496-10 (9.1), optionally dropping H.264 emulation-prevention bytes as it
// loads. Lives on the parser's stack; reads only inside the bytes it was given.
#pragma once

#include <cstdint>

namespace SPL {

class BitstreamReader {
 public:
  explicit BitstreamReader(bool removeEmulation = false) : removeEmulation_(removeEmulation) {}
  BitstreamReader(const uint8_t* data, uint32_t size, bool removeEmulation = false)
      : removeEmulation_(removeEmulation) {
    Init(data, size);
  }
  virtual ~BitstreamReader() = default;

  void Init(const uint8_t* data, uint32_t size);

  // n from 0 to 32; 0 gives 0 and does not move. Bits beyond the source read as zero and set Overrun.
  uint32_t Peek(uint32_t n) const {
    if (n == 0) return 0;
    const uint64_t window = (uint64_t{word0_} << 32 | word1_) << bitPos_;
    return static_cast<uint32_t>(window >> (64 - n));
  }
  void Skip(uint32_t n) {
    bitPos_ += n;
    bitsRead_ += n;
    if (bitPos_ >= 32) {
      word0_ = word1_;
      word1_ = LoadWord();
      bitPos_ -= 32;
    }
  }
  uint32_t Read(uint32_t n) {
    const uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  uint32_t ReadBit() { return Read(1); }
  // ue(v) and se(v). A code with more than 31 leading zeros is not H.264 syntax: it yields 0 and Overrun.
  uint32_t ReadUE();
  int32_t ReadSE();

  // Source bytes read so far, a partly read byte counted; dropped emulation bytes count as read.
  uint32_t GetConsumedBytes() const { return (next_ - 4) - (32 - bitPos_) / 8; }
  // Source bytes taken into the 64-bit window so far (8 after Init).
  uint32_t GetLoadedBytes() const { return next_; }

  // True once a read went beyond the end of the source, or a code was longer than its syntax allows.
  // A parse that ends with Overrun() must not be marked valid.
  bool Overrun() const { return bad_ || bitsRead_ > availableBits_; }

 private:
  uint32_t LoadWord();
  uint8_t LoadByte();

  uint32_t word0_ = 0;  // the 32 bits that hold the read position, first byte most significant
  uint32_t word1_ = 0;  // the next 32 bits
  uint32_t bitPos_ = 0;
  uint32_t next_ = 0;  // offset of the next source byte to load; may pass size_ (zeros are loaded then)
  const uint8_t* start_ = nullptr;
  uint32_t size_ = 0;
  const bool removeEmulation_;
  uint32_t zeros_ = 0;          // zero bytes just loaded, for the emulation rule
  uint64_t bitsRead_ = 0;       // bits moved over since Init
  uint64_t availableBits_ = 0;  // bits of real data loaded into the window (after emulation removal)
  bool bad_ = false;
};

// The writer of the MPEG-4 systems descriptors: bytes, 16-bit values, byte runs and bit fields into a
// caller's buffer of capacity bytes. A write that would reach past the buffer is dropped and marks the
// writer overflowed (the position still moves, so lengths stay consistent); the descriptor writers then
// refuse, and no byte outside the buffer is ever touched.
class BitstreamWriter {
 public:
  BitstreamWriter(uint8_t* data, uint32_t capacity) : data_(data), capacity_(data ? capacity : 0) {}

  void WriteByte(uint8_t b) {
    if (Room(1)) data_[bytePos_] = b;
    ++bytePos_;
    bitPos_ = 0;
  }
  void WriteU16(uint16_t v) {
    if (Room(2)) {
      data_[bytePos_] = static_cast<uint8_t>(v >> 8);
      data_[bytePos_ + 1] = static_cast<uint8_t>(v);
    }
    bytePos_ += 2;
    bitPos_ = 0;
  }
  void WriteBytes(const uint8_t* src, uint32_t n);
  void WriteBits(uint64_t value, uint8_t n);
  // Bytes passed over keep what the buffer holds; passing its end counts as an overflow.
  void SkipBytes(uint8_t n) {
    Room(n);
    bytePos_ += n;
  }
  void Seek(uint32_t offset) {
    bytePos_ = offset;
    bitPos_ = 0;
  }
  uint32_t GetPosition() const { return bytePos_; }
  // Some write did not fit the buffer.
  bool Overflowed() const { return overflowed_; }

 private:
  // Whether n bytes from the position lie inside the buffer; marks the overflow when they do not.
  bool Room(uint32_t n) {
    if (bytePos_ <= capacity_ && n <= capacity_ - bytePos_) return true;
    overflowed_ = true;
    return false;
  }

  uint8_t* data_;
  uint32_t capacity_;
  uint32_t bytePos_ = 0;
  uint32_t bitPos_ = 0;
  bool overflowed_ = false;
};

}  // namespace SPL
