// The video object plane header of MPEG-4 Part 2 video (ISO/IEC 14496-2, 6.2.5), parsed against the video
// object layer it belongs to. A plain value; the navigation engine's picture records derive from it.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL_MPEG4 {

class MPEG4HdrVidObjLayer;

// vop_coding_type (table 6-20).
enum class MPEG4VopType : uint32_t { kI = 0, kP = 1, kB = 2, kS = 3 };

class MPEG4HdrVidObjPlane : public SPL::BaseHeaderSimple {
 public:
  virtual bool Parse(const uint8_t* data, uint32_t size, const MPEG4HdrVidObjLayer& layer);
  // A plane cannot be parsed without its layer.
  virtual bool Parse(const uint8_t* data, uint32_t size);
  // Only the start code and vop_coding_type.
  virtual bool ParseCodingType(const uint8_t* data, uint32_t size);

  static constexpr uint8_t kNotPresent = 0xFF;

  uint8_t vopCodingType = 0;
  uint32_t vopType = 0;
  uint32_t vopTimeIncrement = 0;
  uint32_t moduloTimeBase = 0;
  uint8_t vopCoded = 0;
  uint8_t vopRoundingType = kNotPresent;
  uint8_t intraDcVlcThr = kNotPresent;
  uint16_t vopId = 0;
  uint8_t vopIdForPredictionIndication = 0;
  uint16_t vopIdForPrediction = 0;
  uint8_t vopReducedResolution = 0;
  uint16_t vopWidth = 0;
  uint16_t vopHeight = 0;
  uint16_t vopHorizontalMcSpatialRef = 0;
  uint16_t vopVerticalMcSpatialRef = 0;
  uint8_t backgroundComposition = 0;
  uint8_t changeConvRatioDisable = 0;
  uint8_t vopConstantAlpha = 0;
  uint8_t vopConstantAlphaValue = 0;
};

}  // namespace SPL_MPEG4
