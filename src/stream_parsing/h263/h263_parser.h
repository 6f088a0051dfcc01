// The scanner of H.263 video: a unit starts at every picture start code (22 bits, 0000 0000 0000 0000
// 1000 00). Embedded by value in its processor and made on the stack by the probe.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_parser.h"
#include "stream_parsing/h263/h263_hdr_picture.h"

namespace SPL_H263 {

class H263Parser : public SPL::BaseParserSimple {
 public:
  static constexpr uint32_t kStartCodeLength = 4;
  static constexpr uint32_t kMinRemaining = 10;

  // Candidates are found by the zero second byte of the start code.
  H263Parser() : BaseParserSimple(kStartCodeLength, kMinRemaining, /*syncByte=*/0x00, /*syncOffset=*/1) {}

  bool IsStartCode(const uint8_t* p) const override { return H263HdrPicture::IsStartCode(p); }
};

}  // namespace SPL_H263
