// GASpecificConfig (ISO/IEC 14496-3, 4.4.1), read only so that the bits behind it (the rest of LATM's
// StreamMuxConfig) are found at their place. Keeps nothing but the valid flag.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL {
class BitstreamReader;
}

namespace SPL_AAC {

class AACGASpecificConfig : public SPL::BaseHeaderSimple {
 public:
  virtual bool Parse(SPL::BitstreamReader& bits, uint8_t channelConfiguration, uint8_t audioObjectType);
  virtual bool ParseBuffer(const uint8_t* data, uint32_t size, uint8_t channelConfiguration,
                           uint8_t audioObjectType);
};

}  // namespace SPL_AAC
