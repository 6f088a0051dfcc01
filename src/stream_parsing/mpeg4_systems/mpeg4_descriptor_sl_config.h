// The SLConfigDescriptor of ISO/IEC 14496-1 (10.2.3): how the SL packet headers of one elementary stream are
// laid out. A plain value; ES_Descriptors and the SL-packetised PES streams hold copies.
#pragma once

#include <cstdint>

#include "stream_parsing/core/media_time.h"

namespace SPL {
class BitstreamWriter;
}

namespace SPL_MPEG4 {

class MPEG4DescriptorSLConfig {
 public:
  MPEG4DescriptorSLConfig() = default;
  MPEG4DescriptorSLConfig(const MPEG4DescriptorSLConfig&) = default;
  MPEG4DescriptorSLConfig& operator=(const MPEG4DescriptorSLConfig&) = default;
  virtual ~MPEG4DescriptorSLConfig() = default;

  virtual void Reset() { *this = MPEG4DescriptorSLConfig(); }
  virtual bool IsValid() const { return valid; }

  // data at the tag; consumed = the descriptor's whole length once the tag matched.
  bool Parse(const uint8_t* data, int32_t size, uint32_t* consumed);
  bool Write(SPL::BitstreamWriter& out) const;
  // A time stamp of this configuration, in timeStampResolution ticks per second (0 read as the 90 kHz of
  // the MPEG-2 systems clock), as 100-ns time, truncated. Every reader of SL time stamps converts here.
  SPL::RefTime StampToTime(uint64_t stamp) const;

  uint8_t predefined = 0;
  uint8_t useAccessUnitStartFlag = 0;
  uint8_t useAccessUnitEndFlag = 0;
  uint8_t useRandomAccessPointFlag = 0;
  uint8_t hasRandomAccessUnitsOnlyFlag = 0;
  uint8_t usePaddingFlag = 0;
  uint8_t useTimeStampsFlag = 0;
  uint8_t useIdleFlag = 0;
  uint8_t durationFlag = 0;
  uint32_t timeStampResolution = 0;
  uint32_t OCRResolution = 0;
  uint8_t timeStampLength = 0;
  uint8_t OCRLength = 0;
  uint8_t AU_Length = 0;
  uint8_t instantBitrateLength = 0;
  uint8_t degradationPriorityLength = 0;
  uint8_t AU_seqNumLength = 0;
  uint8_t packetSeqNumLength = 0;
  uint32_t timeScale = 0;
  uint16_t accessUnitDuration = 0;
  uint16_t compositionUnitDuration = 0;
  uint64_t startDecodingTimeStamp = 0;     // low 32 bits of the field
  uint64_t startCompositionTimeStamp = 0;  // low 32 bits of the field
  bool valid = false;
};

}  // namespace SPL_MPEG4
