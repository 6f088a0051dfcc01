// User data of MPEG-1/2 video (ISO/IEC 13818-2, 6.2.2.2.2): recognised by its start code alone; its bytes
// stay in the event, where closed captions and the like are read by whoever needs them.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL_VES {

class VESHdrUserData : public SPL::BaseHeaderSimple {
 public:
  virtual bool Parse(const uint8_t* data, uint32_t size);
};

}  // namespace SPL_VES
