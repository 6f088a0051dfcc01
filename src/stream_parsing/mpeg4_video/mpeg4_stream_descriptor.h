// The MPEG-4 Part 2 video probe, and afterwards the record of the stream's video object layer with the raw
// bytes of that layer header. Owned by stream-type detection or the data parser; typed streams, the registry,
// the media type and navigation keep copies.
#pragma once

#include <cstdint>

#include "stream_parsing/detection/base_stream_detector.h"
#include "stream_parsing/mpeg4_video/mpeg4_hdr_vid_obj_layer.h"

namespace SPL_MPEG4 {

class MPEG4StreamDescriptor : public SPL::BaseStreamDetector {
 public:
  MPEG4StreamDescriptor() = default;
  MPEG4StreamDescriptor(const MPEG4StreamDescriptor& other);
  // Copies the base part and the layer, not the resume position.
  MPEG4StreamDescriptor& operator=(const MPEG4StreamDescriptor& other);
  ~MPEG4StreamDescriptor() override = default;

  // True when the data holds a video object layer followed, across user data and groups of VOPs, by
  // planes up to an I plane.
  bool Detect(const uint8_t* data, uint32_t size);

  MPEG4HdrVidObjLayer videoObjectLayer;
  // Where a later probe of the same stream must start again: the layer found, or the last 100 bytes.
  const uint8_t* resumePosition = nullptr;
};

}  // namespace SPL_MPEG4
