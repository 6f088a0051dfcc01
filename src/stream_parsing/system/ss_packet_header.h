// The packet header of an MPEG-1 system stream (ISO/IEC 11172-1, 2.4.3.3): stuffing, STD buffer fields and
// the PTS and DTS. One object is reused for every packet; the carriers read its PTS.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL_SS {

class SSHdrPacket : public SPL::BaseHeaderSimple {
 public:
  void Reset() override;
  // Parses the packet header at data; every field, the stuffing included, is read within the size bytes
  // given and within the packet's own length.
  virtual bool Parse(const uint8_t* data, uint32_t size);
  // packet_length + 6, or 0 when the length is 0.
  uint32_t GetPacketLength() const { return packetLength ? packetLength + 6u : 0u; }

  uint8_t streamId = 0;
  uint16_t packetLength = 0;
  uint8_t timeStampIndicator = 0;  // the top four bits of the byte after stuffing and STD fields
  uint64_t pts = 0;
  uint64_t dts = 0;
  uint8_t ptsPresent = 0;
  uint8_t dtsPresent = 0;
  uint32_t headerLength = 0;  // bytes from the start code to the first payload byte
};

}  // namespace SPL_SS
