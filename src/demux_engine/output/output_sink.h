// What an output hands to the platform: one sample per byte range of the input (no copy), new segments and
// end of stream, in order. The filter's output pin implements it over its sub-allocator and output queue;
// the native test driver records what it is given. Every decision about which bytes go out with which time
// is taken before this seam, in OutputStream and its cutter.
#pragma once

#include <cstdint>

#include "stream_parsing/core/media_time.h"
#include "stream_parsing/core/result_codes.h"

namespace DMX {

// A range that a cutter holds back across payloads; the platform keeps the input bytes behind it alive.
class RetainedRange;

struct RetainedLag {
  uint64_t behind = 0;
  uint64_t ring = 0;
};

class OutputSink {
 public:
  virtual ~OutputSink() = default;

  virtual bool IsConnected() const = 0;
  // One sample over [data, data + len): media times (bytePos, bytePos); when time is not TIME_NONE, times
  // (time, time + 1) and a sync point; the discontinuity mark as given. kFalse when no sample could be made
  // (the range is dropped).
  virtual SPL::Result SendRange(int64_t bytePos, const uint8_t* data, uint32_t len, SPL::RefTime time,
                                bool discontinuity) = 0;
  virtual void SendNewSegment(SPL::RefTime start, SPL::RefTime stop, double rate) = 0;
  virtual void SendEndOfStream() = 0;

  // Holds [data, data + len) as one untimed sample; null when it cannot.
  virtual RetainedRange* Retain(int64_t bytePos, const uint8_t* data, uint32_t len) = 0;
  virtual const uint8_t* RetainedData(const RetainedRange* range, uint32_t* len) const = 0;
  // Queues a held range as it is, or drops it; either way the handle is gone.
  virtual void SendRetained(RetainedRange* range) = 0;
  virtual void DropRetained(RetainedRange* range) = 0;
  // How far the reader has moved on since the input bytes of a held range: the bytes it has read into the
  // input ring after the buffer that holds the range's first byte, and the ring's size ({0, 0} when the
  // platform keeps no ring). A held range keeps its buffer from being refilled, so a cutter lets go of it
  // once it is half a ring behind, before the reader would wait for that buffer.
  virtual RetainedLag LagOf(const RetainedRange* range) const = 0;
};

}  // namespace DMX
