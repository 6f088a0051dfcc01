// The VC-1 probe, and afterwards the record of the stream's sequence layer, entry point and first picture,
// with the raw bytes from the sequence layer to the unit after the entry point (what a decoder needs first).
// Owned by stream-type detection or the data parser; typed streams, the registry, the media type and
// navigation keep copies.
#pragma once

#include <cstdint>

#include "stream_parsing/detection/base_stream_detector.h"
#include "stream_parsing/vc1/vc1_hdr_entry_point.h"
#include "stream_parsing/vc1/vc1_hdr_picture_layer.h"
#include "stream_parsing/vc1/vc1_hdr_sequence_layer.h"

namespace SPL_VC1 {

class VC1StreamDescriptor : public SPL::BaseStreamDetector {
 public:
  VC1StreamDescriptor() = default;
  VC1StreamDescriptor(const VC1StreamDescriptor& other);
  // Copies the base part and the three records, not the resume position.
  VC1StreamDescriptor& operator=(const VC1StreamDescriptor& other);
  ~VC1StreamDescriptor() override = default;

  // True when the data holds a sequence layer, an entry point and then a coded (not skipped) frame.
  bool Detect(const uint8_t* data, uint32_t size);

  VC1HdrSequenceLayer sequenceLayer;
  VC1HdrEntryPoint entryPoint;
  VC1HdrPictureLayer pictureLayer;
  // Where a later probe of the same stream must start again: the sequence layer, or the last 100 bytes.
  const uint8_t* resumePosition = nullptr;
};

}  // namespace SPL_VC1
