// The pack header of an MPEG-1 system stream (ISO/IEC 11172-1, 2.4.3.2): system clock reference and mux
// rate. The consumer of the system-stream scanner owns one and refills it for every pack.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL_SS {

class SSHdrPack : public SPL::BaseHeaderSimple {
 public:
  void Reset() override { BaseHeaderSimple::Reset(); }
  virtual bool Parse(const uint8_t* data, uint32_t size);

  uint64_t scr = 0;      // system_clock_reference, 33 bits, 90 kHz
  uint32_t muxRate = 0;  // 22 bits, units of 50 bytes per second
};

}  // namespace SPL_SS
