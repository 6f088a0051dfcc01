// The start-code scanner of MPEG-1/2 video (also that of VC-1): finds each 00 00 01 prefix. Embedded in
// its processor; the MPEG video sample cutter drives FindStartCode directly to find picture boundaries.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_parser.h"

namespace SPL_VES {

class VESParser : public SPL::BaseParserSimple {
 public:
  // Every unit begins with a zero byte; the scanner keeps no state beyond its range and reads nothing
  // before a candidate, so that a reassembling processor scans chunks in place.
  static constexpr uint8_t kUnitLeadByte = 0x00;
  // The prefix search for MPEG video, whose zeros often come in pairs.
  static const uint8_t* FindPrefix(const uint8_t* from, const uint8_t* end) {
    return FindStartCodePrefix(from, end);
  }

  VESParser();

  bool IsStartCode(const uint8_t* p) const override;

  // From the current position, the next start code with at least four bytes from it to the end; the
  // position then lies four bytes past it. Without one, the position moves to four bytes before the end
  // (it stays where it is when fewer remain), so that those bytes are scanned again with more data, and
  // *endFlag tells that no start code can begin in the tail: the last byte is not 00 and the last three
  // are not 00 00 01.
  const uint8_t* FindStartCode(bool* endFlag);
};

}  // namespace SPL_VES
