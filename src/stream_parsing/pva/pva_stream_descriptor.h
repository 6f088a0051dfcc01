// The format probe of PVA streams: a run of "AV" packets, each starting exactly where the one before it
// ends. Run by format probing; the descriptor keeps the header of the last packet it checked.
#pragma once

#include <cstdint>

#include "stream_parsing/detection/base_stream_detector.h"
#include "stream_parsing/pva/pva_header.h"

namespace SPL_PVA {

class PVAStreamDescriptor : public SPL::BaseStreamDetector {
 public:
  bool Detect(const uint8_t* data, uint32_t size);

  PVAHdr header;
};

}  // namespace SPL_PVA
