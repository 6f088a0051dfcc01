// The format probe of transport streams: recognises a run of packets at one constant distance (188, 192 or
// 204 bytes) and learns the packet size from it. Used by format probing on the first bytes of the input.
#pragma once

#include <cstdint>

#include "stream_parsing/detection/base_stream_detector.h"
#include "stream_parsing/ts/ts_packet_hdr.h"

namespace SPL_TS {

class TSStreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // Sync bytes in a run, the first counted without a distance.
  static constexpr uint32_t kRunLength = 6;

  bool Detect(const uint8_t* data, uint32_t size);
  uint32_t GetPacketSize() const { return packetSize; }

  TSPacketHdr header;
  uint32_t packetSize = 0;  // 188, 192 or 204 once detected
};

}  // namespace SPL_TS
