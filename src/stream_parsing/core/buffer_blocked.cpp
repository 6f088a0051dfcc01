/*
 * Keeps position records beside the inherited byte window: appending extends both at the tail,
 * consuming trims both at the front, and lookups walk the records.
 */
#include "stream_parsing/core/buffer_blocked.h"

#include <cstring>

namespace SPL {

void BufferBlocked::Append(int64_t position, const uint8_t* data, uint32_t size) {
  if (size == 0 || !data) return;
  if (GetFreeSpace() < size) Compact();
  if (GetFreeSpace() < size) return;
  std::memcpy(GetWritePtr(), data, size);
  Commit(size);
  // A chunk that continues the last record merges into it: with 100 bytes recorded from position
  // 1000, an append at 1100 only raises the size.
  if (head_ < blocks_.size()) {
    Block& last = blocks_.back();
    if (last.position + last.size == position) {
      last.size += size;
      return;
    }
  }
  blocks_.push_back({position, size});
}

int64_t BufferBlocked::GetStreamPosition(int32_t offset) const {
  int64_t left = offset;
  for (size_t i = head_; i < blocks_.size(); ++i) {
    if (blocks_[i].size > left) return blocks_[i].position + left;
    left -= blocks_[i].size;
  }
  return 0;
}

void BufferBlocked::Consume(int32_t n) {
  Skip(n);
  if (n <= 0) return;
  uint32_t left = static_cast<uint32_t>(n);
  size_t i = head_;
  while (i < blocks_.size() && left != 0) {
    Block& b = blocks_[i];
    if (b.size <= left) {
      left -= b.size;
      ++i;
    } else {
      b.position += left;
      b.size -= left;
      left = 0;
    }
  }
  DropFront(i - head_);
}

void BufferBlocked::Reset() {
  Clear();
  blocks_.clear();
  head_ = 0;
}

void BufferBlocked::DropFront(size_t count) {
  head_ += count;
  if (head_ == blocks_.size()) {
    blocks_.clear();
    head_ = 0;
  } else if (head_ >= 64 && head_ * 2 >= blocks_.size()) {
    // Spent records are erased only once they number at least 64 and half the vector, so an erase
    // never moves more records than it removes.
    blocks_.erase(blocks_.begin(), blocks_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
}

}  // namespace SPL
