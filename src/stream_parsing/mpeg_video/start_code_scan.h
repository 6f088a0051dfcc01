// The start-code search of MPEG-1/2 video (and of VC-1, which shares its prefix), bounded as the scanner
// bounds it. Used by the probe.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_parser.h"

namespace SPL_VES {

// The scanner moves 1 byte past a hit and looks only where more than 10 bytes remain.
inline constexpr uint32_t kStartCodeLength = 1;
inline constexpr uint32_t kMinRemaining = 10;

// The first s in [from, end) with 00 00 01 at s and more than minRemaining bytes from s to end; null when
// there is none.
inline const uint8_t* FindStartCodePrefix(const uint8_t* from, const uint8_t* end, uint32_t minRemaining) {
  const int64_t keep = minRemaining < 2 ? 2 : minRemaining;
  if (end - from <= keep) return nullptr;
  return SPL::BaseParser::FindStartCodePrefix(from, end - keep + 2);  // the prefix ends before that
}

}  // namespace SPL_VES
