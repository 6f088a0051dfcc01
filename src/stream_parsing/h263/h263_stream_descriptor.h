// The H.263 probe, and afterwards the record of the stream's first picture header with the bytes of that
// picture. Owned by the data parser; the registry, the media type and navigation keep copies.
#pragma once

#include <cstdint>

#include "stream_parsing/detection/base_stream_detector.h"
#include "stream_parsing/h263/h263_hdr_picture.h"

namespace SPL_H263 {

class H263StreamDescriptor : public SPL::BaseStreamDetector {
 public:
  H263StreamDescriptor() = default;
  H263StreamDescriptor(const H263StreamDescriptor& other);
  // Copies the base part and the picture header, not the resume position.
  H263StreamDescriptor& operator=(const H263StreamDescriptor& other);
  ~H263StreamDescriptor() override = default;

  // True when the data holds three pictures in a row, the first and the third of one source format.
  bool Detect(const uint8_t* data, uint32_t size);

  H263HdrPicture picture;
  // Where a later probe of the same stream must start again: the first picture, or the last 100 bytes.
  const uint8_t* resumePosition = nullptr;
};

}  // namespace SPL_H263
