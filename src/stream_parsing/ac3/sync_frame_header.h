// The header of one AC-3 sync frame (ATSC A/52, 5.3.1 syncinfo and the front of 5.3.2 bsi): sampling
// rate, frame size, bit rate, channel layout. A plain value, owned by the header stage and the descriptor;
// the engine and navigation copy it.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL_AC3 {

// True when p holds the sync word 0x0B77 in stream order (p[0] and p[1] readable).
inline bool IsSyncWord(const uint8_t* p) { return p[0] == 0x0B && p[1] == 0x77; }

class AC3Hdr : public SPL::BaseHeaderSimple {
 public:
  virtual bool Parse(const uint8_t* data, uint32_t size);

  // True when either header is not valid, or the sampling rates or bit rates differ. The frame size is
  // not compared: at 44.1 kHz one bit rate alternates between two sizes (A/52, 5.4.1.4).
  bool Differs(const AC3Hdr& other) const;

  uint8_t byteOrder = 0;  // 1: the sync word was found in stream order
  uint16_t crc1 = 0;
  uint8_t fscod = 0;
  uint8_t frmsizecod = 0;
  uint16_t samplingRate = 0;  // Hz
  uint8_t channels = 0;       // full-bandwidth channels plus the LFE channel
  uint16_t frameSize = 0;     // bytes
  uint32_t bitRate = 0;       // bit/s
  int64_t duration = 0;       // 100-ns units per frame
  uint8_t bsid = 0;
  uint8_t bsmod = 0;
  uint8_t acmod = 0;
  uint8_t cmixlev = 0;
  uint8_t surmixlev = 0;
  uint8_t dsurmod = 0;
  uint8_t lfeon = 0;
  uint8_t dialnorm = 0;
  uint8_t compre = 0;
  uint8_t compr = 0;
  uint8_t langcode = 0;
  uint8_t langcod = 0;
};

}  // namespace SPL_AC3
