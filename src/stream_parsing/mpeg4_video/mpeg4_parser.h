// The scanner of MPEG-4 Part 2 video: a unit starts at every 00 00 01. Embedded by value in its processor
// and made on the stack by the probe.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_parser.h"

namespace SPL_MPEG4 {

class MPEG4Parser : public SPL::BaseParserSimple {
 public:
  static constexpr uint32_t kStartCodeLength = 4;
  static constexpr uint32_t kMinRemaining = 16;

  explicit MPEG4Parser(uint32_t startCodeLength = kStartCodeLength, uint32_t minRemaining = kMinRemaining)
      : BaseParserSimple(startCodeLength, minRemaining, /*syncByte=*/0x01, /*syncOffset=*/2) {}

  bool IsStartCode(const uint8_t* p) const override { return p[0] == 0 && p[1] == 0 && p[2] == 1; }
};

}  // namespace SPL_MPEG4
