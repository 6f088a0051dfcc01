// One entry of an index stream: an audio frame or a video picture with its time on the stream's own time
// line, its presentation time, its ordinal since the stream was reset, the byte position from which it can
// be decoded and its picture type. The index stream owns its entries.
#pragma once

#include <cstdint>

#include "stream_parsing/core/media_time.h"

namespace DMX {

// Entry types. A picture type without a code of its own is kAudioFrame too.
enum UnitEntryType : uint32_t {
  kEntryAudioFrame = 0,
  kEntryIntra = 1,
  kEntryPredicted = 2,
  kEntryBidirectional = 3,
  kEntryIdr = 4,  // H.264 instantaneous decoding refresh
};

class UnitEntry {
 public:
  UnitEntry(SPL::RefTime time, SPL::RefTime pts, uint32_t index, int64_t position,
            uint32_t type = kEntryAudioFrame)
      : time(time), pts(pts), index(index), position(position), type(type) {}
  UnitEntry(const UnitEntry&) = default;
  UnitEntry& operator=(const UnitEntry&) = default;
  virtual ~UnitEntry() = default;

  SPL::RefTime time;
  SPL::RefTime pts;
  uint32_t index;
  int64_t position;
  uint32_t type;
};

}  // namespace DMX
