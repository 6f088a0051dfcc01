// The application's seek callbacks as the portable side sees them: the filter holds them
// (IMPEGSplitterSeeking), the registry and navigation ask them.
#pragma once

#include <cstdint>

#include "stream_parsing/core/result_codes.h"

namespace DMX {

// The 132-byte entry record the application fills; laid out as the callback interface defines it.
#pragma pack(push, 4)
struct SeekEntryRecord {
  uint32_t set;
  uint32_t index;
  int64_t time;
  uint8_t reserved16[8];
  int64_t position;
  int64_t length;
  uint8_t application[92];
};
#pragma pack(pop)
static_assert(sizeof(SeekEntryRecord) == 132);

class SeekCallbacks {
 public:
  virtual ~SeekCallbacks() = default;
  // Both the time-to-index and the index-to-entry callbacks are installed.
  virtual bool HasPositionCallbacks() const = 0;
  // kOk when the application found the entry for time (100 ns) and filled record; kFalse when not; kFail
  // when a callback is missing.
  virtual SPL::Result LookupEntry(int64_t time, SeekEntryRecord* record) = 0;
  // The application's duration in 100 ns, or INT64_MAX when it gives none.
  virtual int64_t GetDuration() = 0;
};

}  // namespace DMX
