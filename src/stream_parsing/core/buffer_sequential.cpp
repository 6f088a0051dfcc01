/*
 * Manages one heap block through three pointers kept in the order base_, read_, write_; moves are
 * clamped, so neither end leaves the block.
 */
#include "stream_parsing/core/buffer_sequential.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace SPL {

bool BufferSequential::Allocate(uint32_t size) {
  if (size == capacity_) return true;
  Free();
  if (size == 0) return true;
  block_.reset(new (std::nothrow) uint8_t[size]);
  if (!block_) return false;
  base_ = read_ = write_ = block_.get();
  capacity_ = size;
  return true;
}

void BufferSequential::Free() {
  block_.reset();
  base_ = read_ = write_ = nullptr;
  capacity_ = 0;
}

void BufferSequential::Skip(int32_t n) {
  if (n > 0) {
    read_ += std::min<uint32_t>(static_cast<uint32_t>(n), GetDataSize());
  } else {
    // Widened before the negation, since negating the lowest int32_t value would overflow.
    const uint32_t back = static_cast<uint32_t>(-static_cast<int64_t>(n));
    read_ -= std::min<uint32_t>(back, static_cast<uint32_t>(read_ - base_));
  }
}

void BufferSequential::Commit(uint32_t n) { write_ += std::min(n, GetFreeSpace()); }

void BufferSequential::Compact() {
  const uint32_t held = GetDataSize();
  // The two ranges may overlap, which memcpy does not allow: 60 bytes held at offset 20 move to
  // offset 0.
  if (read_ != base_ && held != 0) std::memmove(base_, read_, held);
  read_ = base_;
  write_ = base_ + held;
}

}  // namespace SPL
