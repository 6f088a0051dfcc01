// The format probes of MPEG-1 system streams: by pack headers anywhere in the buffer, or by a chain of
// packets that follow each other by their lengths. Run by format probing.
#pragma once

#include <cstdint>

#include "stream_parsing/detection/base_stream_detector.h"

namespace SPL_SS {

class SSSystemStreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // Six MPEG-1 pack headers; they need not follow each other.
  bool DetectPacks(const uint8_t* data, uint32_t size);
  // Five packets, each starting one packet length after the one before it.
  bool DetectPackets(const uint8_t* data, uint32_t size);
};

}  // namespace SPL_SS
