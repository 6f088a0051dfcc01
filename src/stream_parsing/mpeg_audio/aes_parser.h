// The frame-sync scanner of MPEG audio: finds each 11-bit sync word. Embedded in its processor; the
// engine's audio adapters and sample cutter run it too.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_parser.h"

namespace SPL_AES {

class AESParser : public SPL::BaseParserSimple {
 public:
  AESParser();
  bool IsStartCode(const uint8_t* p) const override;
};

}  // namespace SPL_AES
