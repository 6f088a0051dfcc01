// The group_of_pictures header (ISO/IEC 13818-2, 6.2.2.6) and its time code, by which navigation finds a
// GOP by time. A plain value, owned by the header stage and copied by navigation.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL_VES {

class VESGop : public SPL::BaseHeaderSimple {
 public:
  // With strict, the marker bit must be 1, the hours at most 23 and minutes, seconds and pictures at most
  // 59.
  virtual bool Parse(const uint8_t* data, uint32_t size, bool strict);

  // The time code in 100-ns units, pictures counted at frameDuration. Drop-frame counting is not applied.
  // The sequence header's FromTimeCodeClock places it on a stream's time line.
  int64_t GetTimeCode(uint32_t frameDuration) const;

  uint8_t drop_frame_flag = 0;
  uint8_t time_code_hours = 0;
  uint8_t time_code_minutes = 0;
  uint8_t time_code_seconds = 0;
  uint8_t time_code_pictures = 0;
  uint8_t closed_gop = 0;
  uint8_t broken_link = 0;
};

}  // namespace SPL_VES
