// The MPEG audio probe, and afterwards the record of the stream's first frame header. Owned by
// stream-type detection or the data parser; typed streams, the registry and navigation keep copies.
#pragma once

#include <cstdint>

#include "stream_parsing/detection/base_stream_detector.h"
#include "stream_parsing/mpeg_audio/frame_header.h"

namespace SPL_AES {

class AESStreamDescriptor : public SPL::BaseStreamDetector {
 public:
  AESStreamDescriptor() = default;
  AESStreamDescriptor(const AESStreamDescriptor& other);
  // Copies the base part and the header; not the resume position.
  AESStreamDescriptor& operator=(const AESStreamDescriptor& other);
  ~AESStreamDescriptor() override = default;

  // True after seven frames in a row whose headers agree. A candidate whose run breaks (an info frame
  // whose header differs in a flag, a false sync in cover art) gives way to the next one. With strict
  // (format probing) every frame must follow its predecessor at once; without (payload of a PES stream)
  // bytes that hold no header are passed over.
  bool Detect(const uint8_t* data, uint32_t size, bool strict);

  AESHdr header;
  // Where a later probe must start in the data last given to Detect: the candidate it stopped at, the start
  // of the data when that was the first and the data ran out, null when no frame header was found.
  const uint8_t* resumePosition = nullptr;
};

}  // namespace SPL_AES
