// The start-code search of MPEG-1/2 video (and of VC-1, which shares its prefix): memchr for the 0x01 of
// 00 00 01, then a look back at the two zeros. Used by the scanner, the picture cutter and the probe.
#pragma once

#include <cstdint>
#include <cstring>

namespace SPL_VES {

// The scanner moves 1 byte past a hit and looks only where more than 10 bytes remain.
inline constexpr uint32_t kStartCodeLength = 1;
inline constexpr uint32_t kMinRemaining = 10;

// The first s in [from, end) with 00 00 01 at s and more than minRemaining bytes from s to end; null when
// there is none.
inline const uint8_t* FindStartCodePrefix(const uint8_t* from, const uint8_t* end, uint32_t minRemaining) {
  const int64_t keep = minRemaining < 2 ? 2 : minRemaining;
  if (end - from <= keep) return nullptr;
  const uint8_t* stop = end - keep + 2;  // one past the last byte that may hold the 0x01
  for (const uint8_t* p = from + 2; p < stop;) {
    p = static_cast<const uint8_t*>(std::memchr(p, 0x01, static_cast<size_t>(stop - p)));
    if (!p) return nullptr;
    if (p[-1] == 0 && p[-2] == 0) return p - 2;
    p += 3;  // the 0x01 at p is not zero, so the next prefix ends at p + 3 or later
  }
  return nullptr;
}

}  // namespace SPL_VES
