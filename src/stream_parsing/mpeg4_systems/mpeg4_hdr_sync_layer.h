// The SL packet header of ISO/IEC 14496-1 (10.2.4), whose layout its stream's SLConfigDescriptor defines.
// Parsed in place by the SL-packetised PES streams for every packet start.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_sl_config.h"

namespace SPL_MPEG4 {

class MPEG4HdrSyncLayer : public SPL::BaseHeaderSimple {
 public:
  void Reset() override;

  // An SL header cannot be read without its SLConfig: always false.
  bool Parse(const uint8_t* data, uint32_t size);
  // Never fails. Reads no byte outside [data, data + size); a header that the configuration makes longer
  // than size still gets its full length, and callers compare it with what they hold.
  bool Parse(const uint8_t* data, uint32_t size, const MPEG4DescriptorSLConfig& sl);

  uint8_t accessUnitStartFlag = 0;
  uint8_t accessUnitEndFlag = 0;
  uint8_t OCRflag = 0;
  uint8_t idleFlag = 0;
  uint8_t paddingFlag = 0;
  uint8_t paddingBits = 0;
  uint16_t packetSequenceNumber = 0;
  uint8_t DegPrioflag = 0;
  uint16_t degradationPriority = 0;
  uint64_t objectClockReference = 0;
  uint8_t randomAccessPointFlag = 0;
  uint16_t AU_sequenceNumber = 0;
  uint8_t decodingTimeStampFlag = 0;
  uint8_t compositionTimeStampFlag = 0;
  uint8_t instantBitrateFlag = 0;
  uint64_t decodingTimeStamp = 0;     // in timeStampResolution units, low 32 bits
  uint64_t compositionTimeStamp = 0;  // in timeStampResolution units, low 32 bits
  uint32_t accessUnitLength = 0;
  uint32_t instantBitrate = 0;
  uint32_t headerLength = 0;  // in whole bytes
};

}  // namespace SPL_MPEG4
