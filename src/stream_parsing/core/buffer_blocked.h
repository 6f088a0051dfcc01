// A BufferSequential that remembers the stream position of every appended chunk, so that any offset in the
// window maps back to a stream position. The reassembly buffer of the in-place processors and the
// transport-stream PID streams, owned by value by them.
#pragma once

#include <cstdint>
#include <vector>

#include "stream_parsing/core/buffer_sequential.h"

namespace SPL {

class BufferBlocked : public BufferSequential {
 public:
  explicit BufferBlocked(uint32_t capacity = 0) : BufferSequential(capacity) {}
  ~BufferBlocked() override = default;

  // Compacts when needed; a chunk that still finds no room is dropped and no record added.
  void Append(int64_t position, const uint8_t* data, uint32_t size);
  // The stream position of the byte `offset` bytes behind the read end; 0 past the recorded bytes.
  int64_t GetStreamPosition(int32_t offset) const;
  // Consumes n bytes and their share of the records.
  void Consume(int32_t n);
  // Empties the window and the records (the block is kept).
  void Reset();

  // Number of chunk records (chunks that continue one another are held as one).
  uint32_t GetBlockCount() const { return static_cast<uint32_t>(blocks_.size() - head_); }

 private:
  struct Block {
    int64_t position;  // stream position of the chunk's first unread byte
    uint32_t size;     // its unread bytes in the window
  };
  void DropFront(size_t count);

  // Oldest first from head_; the vector keeps its room, so the streaming path does not allocate once it has
  // grown to the number of chunks a window holds.
  std::vector<Block> blocks_;
  size_t head_ = 0;
};

}  // namespace SPL
