// The system header of ISO/IEC 13818-1, 2.5.3.5 (and of ISO/IEC 11172-1, 2.4.3.2, which has the same
// syntax): rate and stream bounds and the stream_ids it lists. Owned by the consumers of the program-stream
// and system-stream scanners.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL_PS {

class PSHdrSysPack : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kMaxStreams = 32;

  void Reset() override { BaseHeaderSimple::Reset(); }
  // Parses the system header at data (00 00 01 BB first); the stream loop is read within header_length.
  virtual bool Parse(const uint8_t* data, uint32_t size);

  uint16_t headerLength = 0;
  uint32_t rateBound = 0;  // 22 bits, units of 50 bytes per second
  uint32_t rate = 0;       // rateBound * 400: bits per second
  uint8_t audioBound = 0;
  uint8_t fixedFlag = 0;
  uint8_t cspsFlag = 0;
  uint8_t systemAudioLockFlag = 0;
  uint8_t systemVideoLockFlag = 0;
  uint8_t videoBound = 0;
  uint8_t packetRateRestrictionFlag = 0;
  uint16_t streamIds[kMaxStreams] = {};  // the stream_id of each entry, in order; entries past 32 not kept
  uint8_t streamCount = 0;
};

}  // namespace SPL_PS
