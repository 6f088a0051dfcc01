// The VC-1 entry-point header (SMPTE 421M, 6.2), parsed against the sequence layer in force. A plain value;
// the header stage, the probe and the registry keep one each.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"
#include "stream_parsing/vc1/vc1_hdr_sequence_layer.h"

namespace SPL_VC1 {

class VC1HdrEntryPoint : public SPL::BaseHeaderSimple {
 public:
  // An entry point cannot be parsed without its sequence layer.
  virtual bool Parse(const uint8_t* data, uint32_t size);
  virtual bool Parse(const uint8_t* data, uint32_t size, const VC1HdrSequenceLayer& sequence);

  uint8_t BROKEN_LINK = 0;
  uint8_t CLOSED_ENTRY = 0;
  uint8_t PANSCAN_FLAG = 0;
  uint8_t REFDIST_FLAG = 0;
  uint8_t LOOPFILTER = 0;
  uint8_t FASTUVMC = 0;
  uint8_t EXTENDED_MV = 0;
  uint8_t DQUANT = 0;
  uint8_t VSTRANSFORM = 0;
  uint8_t OVERLAP = 0;
  uint8_t QUANTIZER = 0;
  uint8_t HRD_FULL[VC1HdrSequenceLayer::kMaxLeakyBuckets] = {};
  uint8_t CODED_SIZE_FLAG = 0;
  uint16_t CODED_WIDTH = 0;
  uint16_t CODED_HEIGHT = 0;
  uint8_t EXTENDED_DMV = 0;
  uint8_t RANGE_MAPY_FLAG = 0;
  uint8_t RANGE_MAPY = 0;
  uint8_t RANGE_MAPUV_FLAG = 0;
  uint8_t RANGE_MAPUV = 0;
};

}  // namespace SPL_VC1
