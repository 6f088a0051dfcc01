// The engine's view of its input: total and available length, a read position, and a read that fills a
// library buffer at its write end. The filter implements it over the upstream IAsyncReader
// (InputStreamReader), the native test driver over memory. Navigation keeps a copy of its own, so a source
// can be cloned; the copies share the underlying input.
#pragma once

#include <cstdint>
#include <memory>

// <windows.h> still defines GetFreeSpace, a 16-bit relic, as a macro that would rename the buffer's method.
#ifdef GetFreeSpace
#undef GetFreeSpace
#endif
#include "stream_parsing/core/buffer_sequential.h"
#include "stream_parsing/core/result_codes.h"

namespace DMX {

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Both are 0 when the source cannot tell; available is less than the length while the input grows.
  virtual int64_t GetLength() = 0;
  virtual int64_t GetAvailable() = 0;
  // Refuses INT64_MAX (the "no value" of positions); any other position is stored.
  virtual bool SetPosition(int64_t position) = 0;
  virtual int64_t GetPosition() const = 0;
  // Reads up to length bytes (at most the buffer's free space) at the position into the buffer's write end.
  // kOk for a full read; kFalse for a short one, one at or past the end, or a request of 0 bytes; a failure
  // adds nothing and leaves the position. *count (when given) tells the bytes added.
  virtual SPL::Result Read(SPL::BufferSequential* buffer, uint32_t length, uint32_t* count) = 0;

  virtual std::unique_ptr<ByteSource> Clone() const = 0;
};

}  // namespace DMX
