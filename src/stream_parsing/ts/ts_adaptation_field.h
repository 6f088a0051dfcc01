// The adaptation field of a transport packet (ISO/IEC 13818-1, 2.4.3.4) as far as this system reads it:
// its length, its flags and the program clock reference base. Borrowed by the packet header for every packet.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL_TS {

class TSAdaptationField : public SPL::BaseHeaderSimple {
 public:
  enum Flag : uint8_t {
    kDiscontinuityIndicator = 0x80,
    kRandomAccessIndicator = 0x40,
    kElementaryStreamPriority = 0x20,
    kPCRFlag = 0x10,
    kOPCRFlag = 0x08,
    kSplicingPointFlag = 0x04,
    kTransportPrivateDataFlag = 0x02,
    kExtensionFlag = 0x01,
  };
  // adaptation_field_length can reach 183: the packet's 184 bytes after the header less the length byte.
  static constexpr uint8_t kMaxLength = 183;

  // data at adaptation_field_length; size = the bytes from there to the end of the packet.
  bool Parse(const uint8_t* data, uint32_t size);

  bool HasPCR() const { return (flags & kPCRFlag) != 0; }
  bool IsDiscontinuity() const { return (flags & kDiscontinuityIndicator) != 0; }

  uint8_t adaptation_field_length = 0;
  uint8_t flags = 0;
  uint64_t PCRBase = 0;  // program_clock_reference_base, 90 kHz; meaningful with kPCRFlag
};

}  // namespace SPL_TS
