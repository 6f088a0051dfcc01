// One MPEG audio frame header (ISO/IEC 11172-3, 2.4.2.3; ISO/IEC 13818-3, 2.4.2.3, with the lower
// sampling frequencies of MPEG-2.5) and what follows from it: bit rate, sampling rate, frame size and
// duration. A plain value, owned by the header stage and the descriptor; the engine and navigation copy it.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL_AES {

// The 2-bit ID fields as coded.
enum class AudioVersion : uint32_t { kMpeg25 = 0, kReserved = 1, kMpeg2 = 2, kMpeg1 = 3 };
enum class AudioLayer : uint32_t { kReserved = 0, kLayer3 = 1, kLayer2 = 2, kLayer1 = 3 };

// True when p holds the 11-bit frame sync (p[0] and p[1] readable).
inline bool IsFrameSync(const uint8_t* p) { return p[0] == 0xFF && (p[1] & 0xE0) == 0xE0; }

class AESHdr : public SPL::BaseHeaderSimple {
 public:
  virtual bool Parse(const uint8_t* data, uint32_t size);

  // True when either header is not valid, or the two belong to different streams: the copyright flag,
  // original/copy flag, sampling frequency, protection or layer differ.
  bool Differs(const AESHdr& other) const;

  uint32_t version = 0;  // an AudioVersion
  uint32_t layer = 0;    // an AudioLayer
  uint32_t mode = 0;     // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  uint8_t modeExtension = 0;
  uint8_t protectionBit = 0;  // 1: no CRC follows
  uint8_t paddingBit = 0;
  uint8_t copyright = 0;
  uint8_t original = 0;  // 0 marks a copy
  uint8_t bitRateIndex = 0;
  uint8_t samplingFrequencyIndex = 0;
  uint32_t bitRate = 0;       // bit/s
  uint32_t samplingRate = 0;  // Hz
  uint32_t frameSize = 0;     // bytes, header included
  int64_t duration = 0;       // 100-ns units per frame
};

}  // namespace SPL_AES
