// The input as navigation moves it: a new pull range, and the source's lengths. The filter's input pin
// implements it over its pull worker; the native test driver over memory. Positions cross it as the pull
// worker's sample times (byte offset x 10,000,000); lengths are bytes.
#pragma once

#include <cstdint>

#include "stream_parsing/core/result_codes.h"

namespace DMX {

class NavInput {
 public:
  virtual ~NavInput() = default;

  // flush: the input, if streaming, flushes, stops, takes the new range and restarts; without it the range
  // takes effect for the input's next pass.
  virtual SPL::Result SetPositions(int64_t start, int64_t stop, uint32_t flush) = 0;
  // 0 when the input is not connected or the source cannot tell.
  virtual int64_t GetTotalLength() = 0;
  // Less than the total length while the source still grows.
  virtual int64_t GetAvailableLength() = 0;
};

}  // namespace DMX
