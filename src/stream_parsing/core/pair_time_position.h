// One clock reference of a program: the byte position where it was read and its time in 100-ns units.
// A plain value kept by the engine's program records for the first and last SCR or PCR of the input.
#pragma once

#include <cstdint>

#include "stream_parsing/core/media_time.h"

namespace SPL {

class PairTimePosition {
 public:
  PairTimePosition() = default;
  virtual ~PairTimePosition() = default;
  PairTimePosition(const PairTimePosition&) = default;
  PairTimePosition& operator=(const PairTimePosition&) = default;

  void Reset() { position = time = TIME_NONE; }
  bool IsValid() const { return position != TIME_NONE && time != TIME_NONE; }

  int64_t position = TIME_NONE;  // byte position in the input
  int64_t time = TIME_NONE;      // 100-ns units
};

}  // namespace SPL
