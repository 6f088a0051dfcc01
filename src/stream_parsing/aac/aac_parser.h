// The ADTS scanner: finds the next 12-bit syncword (0xFFF) in a byte range. Embedded in the AAC processors
// and used on the stack by the ADTS probe and the engine's audio cutter.
#pragma once

#include "stream_parsing/aac/aac_header.h"
#include "stream_parsing/core/base_parser.h"

namespace SPL_AAC {

class AACParser : public SPL::BaseParserSimple {
 public:
  static constexpr uint32_t kStartCodeLength = 4;
  static constexpr uint32_t kMinRemaining = 10;

  // memchr finds the 0xFF of each candidate; IsStartCode reads two bytes.
  AACParser() : BaseParserSimple(kStartCodeLength, kMinRemaining, 0xFF, 0, 2) {}

  bool IsStartCode(const uint8_t* p) const override { return AACHdr::IsSyncword(p); }
};

}  // namespace SPL_AAC
