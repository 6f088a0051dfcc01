// The MPEG-2 pack header of ISO/IEC 13818-1, 2.5.3.3: the system clock reference and the mux rate. The
// consumer of the program-stream scanner owns one and refills it for every pack; the engine keeps the
// first and last SCR of a file from it.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL_PS {

class PSPackHeader : public SPL::BaseHeaderSimple {
 public:
  void Reset() override { BaseHeaderSimple::Reset(); }
  // Parses the pack header at data (00 00 01 BA first). Stuffing is not read: it stays inside the unit.
  virtual bool Parse(const uint8_t* data, uint32_t size);

  uint64_t scrBase = 0;         // system_clock_reference_base, 33 bits, 90 kHz
  uint16_t scrExtension = 0;    // system_clock_reference_extension, 9 bits, 27 MHz
  uint32_t programMuxRate = 0;  // 22 bits, units of 50 bytes per second
};

}  // namespace SPL_PS
