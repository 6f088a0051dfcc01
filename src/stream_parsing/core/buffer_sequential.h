// A window over a byte stream in one owned heap block: bytes are appended at the write end, consumed at the
// read end, and the unread bytes can be moved back to the front. Owned by value by whoever reads through it
// (the data parser's detection window, navigation's window, the content detectors' sample buffers).
#pragma once

#include <cstdint>
#include <memory>

namespace SPL {

class BufferSequential {
 public:
  // A failed allocation leaves an empty buffer with capacity 0 (every append then finds no room).
  explicit BufferSequential(uint32_t capacity = 0) { Allocate(capacity); }
  virtual ~BufferSequential() = default;
  BufferSequential(const BufferSequential&) = delete;
  BufferSequential& operator=(const BufferSequential&) = delete;

  // The same capacity keeps content and pointers; another one empties the buffer. False when the block
  // cannot be had (the buffer is then empty, capacity 0).
  bool Allocate(uint32_t size);
  void Free();

  uint32_t GetCapacity() const { return capacity_; }
  uint8_t* GetReadPtr() const { return read_; }
  uint32_t GetDataSize() const { return static_cast<uint32_t>(write_ - read_); }
  // n > 0 consumes up to the data held; n <= 0 makes consumed bytes unread again, never before the block.
  void Skip(int32_t n);
  uint8_t* GetWritePtr() const { return write_; }
  // Room behind the write end; consumed bytes at the front count only after Compact.
  uint32_t GetFreeSpace() const { return capacity_ - static_cast<uint32_t>(write_ - base_); }
  void Commit(uint32_t n);
  void Compact();
  void Clear() { read_ = write_ = base_; }

 private:
  std::unique_ptr<uint8_t[]> block_;
  uint8_t* base_ = nullptr;
  uint8_t* read_ = nullptr;
  uint8_t* write_ = nullptr;
  uint32_t capacity_ = 0;
};

}  // namespace SPL
