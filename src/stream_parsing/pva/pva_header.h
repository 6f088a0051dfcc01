// The header of a PVA packet: "AV", the stream id (1 video, 2 audio), a counter, flags, the length and,
// in video packets that carry one, a 32-bit PTS. The PVA consumer owns one and refills it per packet.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL_PVA {

enum class PVAStreamId : uint8_t { kVideo = 1, kAudio = 2 };

class PVAHdr : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kHeaderLength = 8;
  static constexpr uint32_t kPtsLength = 4;

  void Reset() override;
  virtual bool Parse(const uint8_t* data, uint32_t size);

  bool IsVideo() const { return streamId == static_cast<uint32_t>(PVAStreamId::kVideo); }
  bool IsAudio() const { return streamId == static_cast<uint32_t>(PVAStreamId::kAudio); }

  uint32_t streamId = 0;
  uint8_t counter = 0;
  uint16_t length = 0;  // bytes after the 8-byte header, the PTS included
  uint64_t pts = 0;     // 90 kHz, video packets with the PTS flag only
  uint8_t ptsFlag = 0;
  uint8_t preBytes = 0;
  uint8_t postBytes = 0;
  uint32_t payloadLength = 0;
  uint32_t headerLength = 0;
  uint32_t packetLength = 0;
};

}  // namespace SPL_PVA
