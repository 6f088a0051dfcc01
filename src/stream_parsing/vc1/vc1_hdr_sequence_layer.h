// The VC-1 sequence layer (SMPTE 421M, 6.1 for the advanced profile; Annex J for the 32-bit simple/main
// form), against which entry points and pictures are parsed, and the frame duration it implies. A plain
// value: the header stage keeps the last good one; probe, registry, picture cutter and navigation keep
// copies.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL_VC1 {

enum class VC1Profile : uint8_t { kSimple = 0, kMain = 1, kReserved = 2, kAdvanced = 3 };

class VC1HdrSequenceLayer : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kMaxLeakyBuckets = 32;

  virtual bool Parse(const uint8_t* data, uint32_t size);
  // 100-ns units per frame.
  uint32_t GetFrameDuration() const;

  // Simple/main form
  uint8_t profileLowBits = 0;  // the 2 bits after PROFILE
  uint8_t LOOPFILTER = 0;
  uint8_t reserved1 = 0;
  uint8_t MULTIRES = 0;
  uint8_t reserved2 = 0;
  uint8_t FASTUVMC = 0;
  uint8_t EXTENDED_MV = 0;
  uint8_t DQUANT = 0;
  uint8_t VSTRANSFORM = 0;
  uint8_t reserved3 = 0;
  uint8_t OVERLAP = 0;
  uint8_t SYNCMARKER = 0;
  uint8_t RANGERED = 0;
  uint8_t MAXBFRAMES = 0;
  uint8_t QUANTIZER = 0;
  uint8_t reserved4 = 0;  // the last reserved bit
  // Both forms
  uint8_t PROFILE = 0;
  uint8_t LEVEL = 0;
  uint8_t COLORDIFF_FORMAT = 0;
  uint8_t FRMRTQ_POSTPROC = 0;
  uint8_t BITRTQ_POSTPROC = 0;
  uint8_t POSTPROCFLAG = 0;
  uint16_t MAX_CODED_WIDTH = 0;
  uint16_t MAX_CODED_HEIGHT = 0;
  uint8_t PULLDOWN = 0;
  uint8_t INTERLACE = 0;
  uint8_t TFCNTRFLAG = 0;
  uint8_t FINTERPFLAG = 0;
  uint8_t PSF = 0;
  uint8_t DISPLAY_EXT = 0;
  uint16_t DISP_HORIZ_SIZE = 0;
  uint16_t DISP_VERT_SIZE = 0;
  uint8_t ASPECT_RATIO_FLAG = 0;
  uint8_t ASPECT_RATIO = 0;
  uint8_t ASPECT_HORIZ_SIZE = 0;
  uint8_t ASPECT_VERT_SIZE = 0;
  uint8_t FRAMERATE_FLAG = 0;
  uint8_t FRAMERATEIND = 0;
  uint8_t FRAMERATENR = 0;
  uint8_t FRAMERATEDR = 0;
  uint16_t FRAMERATEEXP = 0;
  uint8_t COLOR_FORMAT_FLAG = 0;
  uint8_t COLOR_PRIM = 0;
  uint8_t TRANSFER_CHAR = 0;
  uint8_t MATRIX_COEF = 0;
  uint8_t HRD_PARAM_FLAG = 0;
  uint8_t HRD_NUM_LEAKY_BUCKETS = 0;
  uint8_t BIT_RATE_EXPONENT = 0;
  uint8_t BUFFER_SIZE_EXPONENT = 0;
  uint16_t HRD_RATE[kMaxLeakyBuckets] = {};
  uint16_t HRD_BUFFER[kMaxLeakyBuckets] = {};

 private:
  void ClearSimpleMainFields();
};

}  // namespace SPL_VC1
