// The small headers of MPEG-4 Part 2 video (ISO/IEC 14496-2, 6.2.2 to 6.2.4): visual object sequence, visual
// object, video object, group of VOPs and user data. Plain values; the header stage owns one of each, and the
// kept visual object gives the video object layer its verid.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL_MPEG4 {

// visual_object_sequence(), 00 00 01 B0.
class MPEG4HdrVisObjSeqStart : public SPL::BaseHeaderSimple {
 public:
  virtual bool Parse(const uint8_t* data, uint32_t size);

  uint32_t profileAndLevelIndication = 0;
};

enum class MPEG4VisualObjectType : uint8_t {
  kVideo = 1,
  kStillTexture = 2,
  kMesh = 3,
  kFba = 4,
  k3dMesh = 5
};

// visual_object(), 00 00 01 B5.
class MPEG4HdrVisObjStart : public SPL::BaseHeaderSimple {
 public:
  virtual bool Parse(const uint8_t* data, uint32_t size);

  uint8_t isVisualObjectIdentifier = 0;
  uint8_t visualObjectVerid = 1;
  uint8_t visualObjectPriority = 0;
  uint8_t visualObjectType = 0;
  uint8_t videoSignalType = 0;
  uint8_t videoFormat = 0;
  uint8_t videoRange = 0;
  uint8_t colourDescription = 0;
  uint8_t colourPrimaries = 0;
  uint8_t transferCharacteristics = 0;
  uint8_t matrixCoefficients = 0;
};

// video_object(), 00 00 01 00 to 00 00 01 1F.
class MPEG4HdrVidObj : public SPL::BaseHeaderSimple {
 public:
  virtual bool Parse(const uint8_t* data, uint32_t size);
};

// group_of_vop(), 00 00 01 B3.
class MPEG4HdrGOV : public SPL::BaseHeaderSimple {
 public:
  virtual bool Parse(const uint8_t* data, uint32_t size);

  uint8_t timeCodeHours = 0;
  uint8_t timeCodeMinutes = 0;
  uint8_t timeCodeSeconds = 0;
  uint8_t closedGov = 0;
  uint8_t brokenLink = 0;
};

// user_data(), 00 00 01 B2.
class MPEG4HdrUD : public SPL::BaseHeaderSimple {
 public:
  virtual bool Parse(const uint8_t* data, uint32_t size);
};

}  // namespace SPL_MPEG4
