// The sync-word scanner of AC-3: finds each 0x0B77. Embedded in its processor; the engine's audio
// adapters and sample cutter run it too.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_parser.h"

namespace SPL_AC3 {

class AC3Parser : public SPL::BaseParserSimple {
 public:
  AC3Parser();
  bool IsStartCode(const uint8_t* p) const override;
};

}  // namespace SPL_AC3
