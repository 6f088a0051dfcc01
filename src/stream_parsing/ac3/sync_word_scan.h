// The search for the AC-3 sync word 0x0B77: memchr for 0x0B, then a test of the next byte. Used by the
// scanner and the probe. The byte-swapped form 77 0B is not searched: no header parse accepts it.
#pragma once

#include <cstdint>
#include <cstring>

#include "stream_parsing/ac3/sync_frame_header.h"
#include "stream_parsing/core/byte_scan.h"

namespace SPL_AC3 {

// The scanner moves 4 bytes past a hit and looks only where more than 10 bytes remain.
inline constexpr uint32_t kSyncLength = 4;
inline constexpr uint32_t kMinRemaining = 10;

// The first s in [from, end) that holds the sync word with more than minRemaining bytes from s to end
// (minRemaining at least 1); null when there is none.
inline const uint8_t* FindSyncWord(const uint8_t* from, const uint8_t* end, uint32_t minRemaining) {
  if (end - from <= static_cast<int64_t>(minRemaining)) return nullptr;
  const uint8_t* stop = end - minRemaining;
  for (const uint8_t* p = from; p < stop; ++p) {
    p = SPL::FindByte(p, static_cast<size_t>(stop - p), 0x0B);
    if (!p) return nullptr;
    if (IsSyncWord(p)) return p;
  }
  return nullptr;
}

}  // namespace SPL_AC3
