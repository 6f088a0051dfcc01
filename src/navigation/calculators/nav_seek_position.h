// One seek position held in media time, frames and bytes at once: the request of a search, which every
// seek calculator copies at the start of the search. It is set in one unit and completed into the others
// from the frame duration and the bit rate.
#pragma once

#include <cstdint>

#include "stream_parsing/core/media_time.h"

namespace DMX {

// The unit a position was set in.
enum NavSeekKind : uint32_t { kSeekByTime = 0, kSeekByFrame = 1, kSeekByByte = 2 };

class NavSeekPosition {
 public:
  NavSeekPosition() = default;
  NavSeekPosition(const NavSeekPosition&) = default;
  NavSeekPosition& operator=(const NavSeekPosition&) = default;
  virtual ~NavSeekPosition() = default;

  // Sets the position in one unit; the others keep what they held until Complete.
  void Set(NavSeekKind unit, int64_t value);
  // Derives the units the position was not set in, from frameDuration (100 ns) and bitRate (bit/s); time 0
  // lies at byte origin (past a raw audio input's leading tag), and a byte before it is at time 0.
  void Complete(int32_t frameDuration, int32_t bitRate, int64_t origin = 0);

  uint32_t kind = kSeekByTime;
  int64_t bytePosition = SPL::TIME_NONE;
  SPL::RefTime time = SPL::TIME_NONE;
  int64_t frame = SPL::TIME_NONE;
  int64_t bytesPerFrame = 0;
};

}  // namespace DMX
