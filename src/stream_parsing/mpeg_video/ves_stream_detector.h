// The MPEG-1/2 video probe, and afterwards the record of the stream's main headers (sequence header and
// extension, first picture header and picture coding extension) with the raw sequence-level bytes. Owned
// by stream-type detection or the data parser; typed streams, the registry and navigation keep copies.
#pragma once

#include <cstdint>

#include "stream_parsing/detection/base_stream_detector.h"
#include "stream_parsing/mpeg_video/picture_coding_extension.h"
#include "stream_parsing/mpeg_video/picture_header.h"
#include "stream_parsing/mpeg_video/sequence_extension.h"
#include "stream_parsing/mpeg_video/sequence_header.h"

namespace SPL_VES {

class VESStreamDetector : public SPL::BaseStreamDetector {
 public:
  VESStreamDetector() = default;
  VESStreamDetector(const VESStreamDetector& other);
  // Copies the base part and the four headers, valid flags included; not the resume position.
  VESStreamDetector& operator=(const VESStreamDetector& other);
  ~VESStreamDetector() override = default;

  // True when an MPEG-1/2 video stream starts in the data: a sequence header followed, across
  // sequence-level units only, by an I or P picture. The sequence header then carries the extension's
  // size, bit-rate and frame-rate bits.
  bool Detect(const uint8_t* data, uint32_t size);

  // MPEG-2 when the sequence extension is valid.
  bool IsMpeg2() const { return sequenceExtension.IsValid(); }

  VESSeqHdr sequenceHeader;
  VESSeqExt sequenceExtension;
  VESPictureHdr pictureHeader;
  VESPictureCodingExt pictureCodingExtension;
  // The last sequence header that parsed in the data last given to Detect: what a later probe still needs.
  const uint8_t* resumePosition = nullptr;
};

}  // namespace SPL_VES
