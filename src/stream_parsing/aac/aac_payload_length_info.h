// PayloadLengthInfo of LATM (ISO/IEC 14496-3, 1.7.3.1): the length of each stream's payload in one
// subframe, and for streams that do not share the time framing the chunk order. Read by the LATM probe
// right after the StreamMuxConfig of a frame.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL {
class BitstreamReader;
}

namespace SPL_AAC {

class AACLATMStreamMuxConfig;

class AACPayloadLengthInfo : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kMaxStreams = 256;
  static constexpr uint32_t kMaxChunks = 16;  // numChunk: 4 bits

  void Reset() override;
  virtual bool Parse(SPL::BitstreamReader& bits, const AACLATMStreamMuxConfig& config);
  virtual bool ParseBuffer(const uint8_t* data, uint32_t size, const AACLATMStreamMuxConfig& config);

  uint16_t slotLengthBytes[kMaxStreams] = {};  // MuxSlotLengthBytes, kept in 16 bits
  uint8_t slotLengthCoded[kMaxStreams] = {};   // MuxSlotLengthCoded
  uint8_t auEndFlag[kMaxStreams] = {};
  uint8_t chunkProgram[kMaxChunks] = {};
  uint8_t chunkLayer[kMaxChunks] = {};

 private:
  void ParseStream(SPL::BitstreamReader& bits, uint8_t frameLengthType, uint32_t stream, bool withAuEnd);
};

}  // namespace SPL_AAC
