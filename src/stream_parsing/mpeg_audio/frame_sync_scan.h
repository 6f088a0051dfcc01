// The search for the 11-bit MPEG audio frame sync: memchr for 0xFF, then a test of the next byte's upper
// three bits. Used by the scanner and the probe.
#pragma once

#include <cstdint>
#include <cstring>

#include "stream_parsing/core/byte_scan.h"
#include "stream_parsing/mpeg_audio/frame_header.h"

namespace SPL_AES {

// The scanner moves 2 bytes past a hit and looks only where more than 6 bytes remain.
inline constexpr uint32_t kSyncLength = 2;
inline constexpr uint32_t kMinRemaining = 6;

// The first s in [from, end) that holds a frame sync with more than minRemaining bytes from s to end
// (minRemaining at least 1); null when there is none.
inline const uint8_t* FindFrameSync(const uint8_t* from, const uint8_t* end, uint32_t minRemaining) {
  if (end - from <= static_cast<int64_t>(minRemaining)) return nullptr;
  const uint8_t* stop = end - minRemaining;  // one past the last allowed start
  for (const uint8_t* p = from; p < stop; ++p) {
    p = SPL::FindByte(p, static_cast<size_t>(stop - p), 0xFF);
    if (!p) return nullptr;
    if (IsFrameSync(p)) return p;
  }
  return nullptr;
}

}  // namespace SPL_AES
