#include "stream_parsing/mpeg4_video/mpeg4_stream_descriptor.h"

#include "stream_parsing/mpeg4_video/mpeg4_hdr_vid_obj_plane.h"
#include "stream_parsing/mpeg4_video/mpeg4_parser.h"
#include "stream_parsing/mpeg4_video/mpeg4_small_headers.h"

namespace SPL_MPEG4 {
namespace {

constexpr uint32_t kResumeTail = 100;

}  // namespace

MPEG4StreamDescriptor::MPEG4StreamDescriptor(const MPEG4StreamDescriptor& other) : BaseStreamDetector() {
  *this = other;
}

MPEG4StreamDescriptor& MPEG4StreamDescriptor::operator=(const MPEG4StreamDescriptor& other) {
  if (this == &other) return *this;
  BaseStreamDetector::operator=(other);
  videoObjectLayer = other.videoObjectLayer;
  return *this;
}

bool MPEG4StreamDescriptor::Detect(const uint8_t* data, uint32_t size) {
  resumePosition = size > kResumeTail ? data + size - kResumeTail : data;
  videoObjectLayer.Reset();
  MPEG4Parser parser;
  parser.SetData(data, size);

  // A layer, parsed without a visual object: raw streams may have none.
  const uint8_t* unit = parser.FindNext();
  while (unit && !videoObjectLayer.Parse(unit, parser.GetUnitSize(), nullptr)) unit = parser.FindNext();
  if (!unit) return false;
  resumePosition = unit;
  const uint8_t* layerStart = unit;

  // The layer header runs to the next unit.
  unit = parser.FindNext();
  if (!unit) return false;
  SetHeaderBytes(layerStart, uint32_t(unit - layerStart));

  // Then an I plane, across user data, groups of VOPs and planes of other types.
  MPEG4HdrUD userData;
  MPEG4HdrGOV gov;
  MPEG4HdrVidObjPlane plane;
  for (; unit; unit = parser.FindNext()) {
    const uint32_t unitSize = parser.GetUnitSize();
    if (userData.Parse(unit, unitSize) || gov.Parse(unit, unitSize)) continue;
    if (plane.Parse(unit, unitSize, videoObjectLayer) && MPEG4VopType(plane.vopType) == MPEG4VopType::kI) {
      SetDetected(true);
      return true;
    }
  }
  return false;
}

}  // namespace SPL_MPEG4
