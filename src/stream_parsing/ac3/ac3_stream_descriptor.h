// The AC-3 probe, and afterwards the record of the stream's reference sync frame header. Owned by
// stream-type detection or the data parser; typed streams, the registry and navigation keep copies.
#pragma once

#include <cstdint>

#include "stream_parsing/ac3/sync_frame_header.h"
#include "stream_parsing/detection/base_stream_detector.h"

namespace SPL_AC3 {

class AC3StreamDescriptor : public SPL::BaseStreamDetector {
 public:
  AC3StreamDescriptor() = default;
  AC3StreamDescriptor(const AC3StreamDescriptor& other);
  // Copies the base part and the header; not the resume position.
  AC3StreamDescriptor& operator=(const AC3StreamDescriptor& other);
  ~AC3StreamDescriptor() override = default;

  // True after seven agreeing sync frames in a row, or after at least two when less than two more frames
  // fit in the data. Frames agree in sampling rate and bit rate; each is stepped over by its own size. With
  // strict (format probing) every frame must follow its predecessor at once and agree; without (PES
  // payload) bytes between frames are passed over and a change of stream replaces the reference.
  bool Detect(const uint8_t* data, uint32_t size, bool strict);

  AC3Hdr header;
  const uint8_t* resumePosition = nullptr;  // the last 100 bytes of the data last given to Detect
};

}  // namespace SPL_AC3
