// The start of a VC-1 frame's picture layer (SMPTE 421M, 7.1.1), enough to tell the picture type. Parsed
// against the sequence layer in force; the picture cutter calls it at every unit start to find pictures, and
// navigation derives its picture records from it.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"
#include "stream_parsing/vc1/vc1_hdr_sequence_layer.h"

namespace SPL_VC1 {

enum class VC1PictureType : uint32_t { kUnknown = 0, kI = 1, kP = 2, kB = 3, kBI = 4, kSkipped = 5 };

class VC1HdrPictureLayer : public SPL::BaseHeaderSimple {
 public:
  // A picture cannot be parsed without its sequence layer.
  virtual bool Parse(const uint8_t* data, uint32_t size);
  // False for a skipped picture too, which starts no picture of its own.
  virtual bool Parse(const uint8_t* data, uint32_t size, const VC1HdrSequenceLayer& sequence);

  // I, P and skipped pictures are references (a skipped picture repeats the one before it).
  static bool IsReference(const VC1HdrPictureLayer* picture);

  uint8_t INTERPFRM = 0;
  uint8_t FRMCNT = 0;
  VC1PictureType pictureType = VC1PictureType::kUnknown;
};

}  // namespace SPL_VC1
